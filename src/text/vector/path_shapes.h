// The draw library's shapes drawn as vector paths while ForcePathUse is on:
// a temporary path with an automatic id is built from the shape, drawn and
// freed.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// kind: SHAPE_BOX (size1 x size2, extra: four corner percentages),
// SHAPE_CIRCLE (radius size1), SHAPE_ELLIPSE (radii size1, size2),
// SHAPE_POLYGON (size1 points, extra: x, y doubles), SHAPE_ARC (radii
// size1, size2 from start to end degrees in the direction); other kinds
// draw an empty path. Drawn at (x, y) in the colour with the options table
// at optionsIndex. DrawPathAt's result, or ERR_MEM.
vcErrorCode DrawShapeAsPath(vcState* L, int32_t kind, int32_t x, int32_t y, uint32_t colour, int optionsIndex,
                            int32_t size1, int32_t size2, int32_t start, int32_t end, int32_t clockwise,
                            const void* extra);
