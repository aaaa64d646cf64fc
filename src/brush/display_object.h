// The shared display routine: puts a brush, a part of a brush or bgpic,
// an anim frame or a video frame on the current output. With layers on it
// makes a layer of the object (and draws a plain new top layer itself);
// with layers off it scales, rotates, filters and fades a private copy as
// the display options ask and blits it into the output.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcLayerPlacement;
struct vcState;

// Flags of the display routine besides the LAYERADD_* ones it passes on.
constexpr uint32_t DISPLAYF_RERENDER = 16;    // render the layer's image anew with the transform
constexpr uint32_t DISPLAYF_DEFERRED = 0x400;  // objects freed while layers show them are found

// layer: with DISPLAYF_RERENDER the layer to render (area: its five-word
// refresh area for UpdateLayer). replacePosition: with LAYERADD_REPLACE the
// 1-based position of the layer to replace. objectType: BRUSH, BRUSHPART,
// BGPICPART, ANIM, VIDEO; objectId -1 with BGPICPART is the current
// display's bgpic. transform (with layerOptions) wins over optionsIndex,
// the argument position of an options table (0: none). outBitmap: a
// BGPICPART part is handed out instead of drawn (*outCopied: the caller
// frees it). A VIDEO bitmap is handed over on every path: it goes to the
// new layer, or is freed on failure. 0 or an error;
// owned temporaries are always freed.
vcErrorCode DisplayImageObject(vcState* L, vcLayer* layer, int32_t replacePosition, int32_t* area,
                               int32_t objectType, const vcObjectId* objectId, vcBitMap* bitmap, int32_t frame,
                               int32_t srcX, int32_t srcY, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t snapshot, int optionsIndex, vcDisplayTransform* transform,
                               vcLayerOptions* layerOptions, vcBitMap** outBitmap, int32_t* outCopied,
                               vcLayer** outLayer, uint32_t flags);
// The brush at (x, y) with the options table at optionsIndex.
vcErrorCode DisplayBrushAt(vcState* L, vcObjectId id, int32_t x, int32_t y, int optionsIndex);
// DisplayBrush(id, x, y[, options]) and
// DisplayBrushPart(id, srcx, srcy, x, y, width, height[, options]).
int CmdDisplayBrush(vcState* L);
int CmdDisplayBrushPart(vcState* L);

// A layer showing the object (or the given pictures, which the layer then
// owns): the placement is made here. 0, ERR_MEM or AddLayer's error.
vcErrorCode CreateImageLayer(vcState* L, int32_t type, const vcObjectId* id, int32_t srcX, int32_t srcY, int32_t x,
                             int32_t y, int32_t width, int32_t height, const vcDisplayTransform* transform,
                             vcLayerOptions* layerOptions, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                             int32_t insertPos, uint32_t flags, vcLayer** outLayer);
// For objects drawn without layers by other libraries: the enabled filters,
// then the transparency, applied to their own image. Nothing with layers
// on or without options.
vcErrorCode ApplyLayerOptionEffects(const vcLayerOptions* layerOptions, vcBitMap* bitmap, vcBitMap** mask,
                                    vcBitMap** alpha, int32_t width, int32_t height);
// Scales an alpha channel by level / 255, or makes one (from the mask,
// which is freed, else flat). 0 or ERR_ALLOCALPHA.
vcErrorCode ApplyGlobalAlpha(vcBitMap** alpha, vcBitMap** mask, int32_t width, int32_t height, int32_t level);
