// Brushes made from other brushes, tables of colours, the screen and
// pixels handed in by plugins.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

// Flags of vcBrushPixels.
enum : uint32_t { BRUSHPIXELS_ALPHA = 1, BRUSHPIXELS_KEY = 2, BRUSHPIXELS_VECTOR = 4 };

// What a plugin hands to SetBrushFromPixels.
struct vcBrushPixels {
    const uint32_t* argb;  // 0xAARRGGBB, or null for an empty brush
    int32_t rowLength;     // pixels a row
    uint32_t keyColor;     // with BRUSHPIXELS_KEY
    uint32_t flags;        // BRUSHPIXELS_*
    void* source[4];       // with BRUSHPIXELS_VECTOR: handle, get-image, free-image, transform functions
};

// CopyBrush(source, dest[, options]).
int CmdCopyBrush(vcState* L);
// RGBArrayToBrush(id, table, width, height[, type[, invert]]).
int CmdRGBArrayToBrush(vcState* L);
// CreateBorderBrush / CreateShadowBrush(id, source, colour[, size[, sigma]]).
int CmdCreateBorderBrush(vcState* L);
int CmdCreateShadowBrush(vcState* L);
// GrabDesktop(id[, {x, y, width, height}]).
int CmdGrabDesktop(vcState* L);
// A brush of the pixels (or empty) under *id, which gets the automatic id
// written back. 0 or an error; nothing is left on failure.
vcErrorCode SetBrushFromPixels(vcState* L, vcObjectId* id, int32_t width, int32_t height,
                               const vcBrushPixels* pixels);
