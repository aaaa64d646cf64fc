// Stand-ins for services of the layer library that are being written
// beside the style engine; each goes when its own form lands.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcDrawStyle;
struct vcLayer;
struct vcRectList;
struct vcState;

vcErrorCode PendingLayerStyleGuard(vcState* L);
vcRectList* PendingLayerStyleDirtyList();
void PendingFreeFilterCopies(vcLayer* layer);
void PendingFreeLayerAlphaCaches(vcLayer* layer);
void PendingFreeBorderImages(vcLayer* layer);
int PendingMoveLayerToPosition(vcLayer* layer, int32_t position);
vcErrorCode PendingRebuildLayerObject(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                               vcDisplayTransform* transform, uint32_t flags);
void PendingComputeLayerMatrix(vcDisplayTransform* transform, int32_t width, int32_t height);
vcErrorCode PendingRenderLayerTransform(vcState* L, vcLayer* layer, int mode);
vcErrorCode PendingParseLayerDrawStyle(vcState* L, vcLayer* layer, int table, vcDrawStyle* style, int* styleChanged,
                                int* layerChanged);
void PendingPushDrawStyleFields(vcState* L, const vcDrawStyle* style);
