// What layers keep of their own: private copies of the objects they show
// (so that a script changing or freeing an object leaves the layer's
// picture alone), copies of text and path records for new renderings, and
// the release of a layer's cached pictures when its style changes.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/layer_objects.h"

struct vcLayer;
struct vcLayerPlacement;
struct vcState;

// Gives the layer its own copy of *object (made by copyFunction under an
// automatic id) and points the layer and *object at it. With onlyIfShared
// nothing happens unless another layer shows the same object. 0 or the
// copy's error.
vcErrorCode MakePrivateCopy(vcState* L, vcLayer* layer, int32_t objectType, void** object, int onlyIfShared,
                            vcCopyMakerFn copyFunction);

// Copies of the records of text-output and path layers, with their own
// text, lines and path items and no pictures; null without memory.
vcLayerPlacement* CopyTextRecord(const vcLayerPlacement* record);
vcLayerPlacement* CopyPathRecord(const vcLayerPlacement* record);
// Forgets, without freeing, a copied record's pictures and clip region:
// they stay with the original and the copy draws its own.
void ForgetPlacementPictures(vcLayerPlacement* copy);
// Frees a text-output record with its pictures, text and lines.
void FreeTextRecord(vcState* L, vcLayerPlacement* record);

// Cached pictures rebuilt by the next redraw: one placement's filtered
// copy or border picture, or those of each distinct placement of a layer,
// or its shadow alpha channels.
void FreeFilterCopy(vcLayerPlacement* placement);
void FreeBorderImage(vcLayerPlacement* placement);
void FreeFilterCopies(vcLayer* layer);
void FreeBorderImages(vcLayer* layer);
void FreeLayerAlphaCaches(vcLayer* layer);
