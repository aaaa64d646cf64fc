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

// What to show, and how. Only the fields a caller needs are set; the rest
// stay 0.
struct vcDisplayRequest {
    vcLayer* layer = nullptr;      // DISPLAYF_RERENDER: the layer to render
    int32_t replacePosition = 0;   // LAYERADD_REPLACE: 1-based position of the layer to replace
    int32_t* dirtyRect = nullptr;  // DISPLAYF_RERENDER: the layer's five-word refresh area for UpdateLayer
    int32_t objectType = 0;        // BRUSH, BRUSHPART, BGPICPART, ANIM, VIDEO
    vcObjectId objectId{};         // BGPICPART: number -1 is the current display's bgpic
    vcBitMap* bitmap = nullptr;    // VIDEO: the frame, handed over on every path (to the layer, or freed)
    int32_t frame = 0;             // ANIM: 0-based
    int32_t srcX = 0, srcY = 0;    // the part inside the object
    int32_t x = 0, y = 0;          // where it goes
    int32_t width = 0, height = 0;  // the part's size (a brush's or anim frame's own for whole objects)
    int32_t snapshot = 0;          // BGPICPART: taken from the bgpic with its layers
    int optionsIndex = 0;          // argument position of an options table (0: none)
    vcDisplayTransform* transform = nullptr;  // with layerOptions: wins over optionsIndex
    vcLayerOptions* layerOptions = nullptr;
    vcBitMap** outBitmap = nullptr;  // BGPICPART: the part is handed out instead of drawn
    int32_t* outCopied = nullptr;    // 1: *outBitmap is a copy the caller frees
    vcLayer** outLayer = nullptr;
    uint32_t flags = 0;            // LAYERADD_* (passed on) and DISPLAYF_*
};

// 0 or an error; owned temporaries are always freed.
vcErrorCode DisplayImageObject(vcState* L, const vcDisplayRequest& request);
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
