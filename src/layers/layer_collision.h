// Whether two pictures placed on a display touch: their rectangles first,
// then their masks, alpha channels and clip-region shapes pixel by pixel.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcClipRegion;

// 1 when the rectangles (x, y, w, h; right and bottom exclusive) overlap
// strictly and, within the overlap, some
// pixel is set in every plane given: each object's mask bit (or, without
// a mask, alpha above 0) at the pixel plus its source offset, and the shape
// bit of each clip region that has one (outside a region's rectangle
// nothing is set).
int TestImageCollision(int32_t x1, int32_t y1, int32_t w1, int32_t h1, vcBitMap* mask1, vcBitMap* alpha1,
                       int32_t sourceX1, int32_t sourceY1, int32_t x2, int32_t y2, int32_t w2, int32_t h2,
                       vcBitMap* mask2, vcBitMap* alpha2, int32_t sourceX2, int32_t sourceY2,
                       const vcClipRegion* clipRegion1, const vcClipRegion* clipRegion2);

struct vcLayer;
struct vcState;
// Two layers as last drawn (their clip regions taking part): 0 with *hit,
// or the error of finding a layer's picture.
vcErrorCode TestLayerCollision(vcState* L, vcLayer* first, vcLayer* second, int* hit);
// Collision(mode, ...): 1 or 0 for two brushes, layers, sprites or boxes.
int CmdCollision(vcState* L);
