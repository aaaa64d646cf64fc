// The clip region record: drawing into a render target is restricted to
// its rectangle and, with a shape, to the shape's set bits. Every render
// target holds a pointer to its current region.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcBitMap;

struct vcClipRegion : vcObjectHeader {
    int32_t x, y;  // in the target, never negative
    int32_t width, height;
    vcBitMap* shape;  // 1-bit mask of width x height owned by the region, or null
    int32_t shapeRowBytes;
    uint32_t deferred;     // freed by the script while layers still use it
    uint32_t locked;
    uint32_t transformed;  // a transformed copy made for a layer (in no list)
};
