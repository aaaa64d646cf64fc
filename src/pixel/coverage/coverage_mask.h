// Coverage masks of anti-aliased lines, outlines and filled shapes: one
// byte a pixel from 0 (untouched) to 255 (covered), rows of the width
// rounded up to 4 bytes. OpenCV rasterises into them through the
// rasteriser module (coverage_module.h); its failures stay silent (recorded
// only), so a failed call leaves the mask as it was and never makes a later
// call fail. A module that cannot be loaded draws nothing: callers that
// must say so ask GetCoverageRasterError first.
#pragma once

#include <cstdint>

struct vcCoverageMask {
    uint8_t* pixels;  // row 0; null for a mask without pixels
    int32_t width, height;
    int32_t stride;   // bytes from one row to the next
};

// A new mask with every pixel 0, or *mask = null (negative side, a pixel
// block above 1 GiB, no memory, or a termination signal while a mask of
// many megabytes was made). A side of 0 gives a mask without pixels
// that is never drawn into. pixels and stride, where given, are written
// only on success.
void CreateCoverageMask(int32_t width, int32_t height, vcCoverageMask** mask, uint8_t** pixels, int32_t* stride);
// The segment with value 255: widths 0 and 1 one pixel wide, from 2 up as
// wide as asked with round ends; a width outside 0..255 draws nothing.
// antialias 0 draws 8-connected (only 0 and 255), else anti-aliased.
void DrawCoverageLine(vcCoverageMask* mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t antialias,
                      int32_t width);
// points: count pairs (x, y) in whole pixels, may lie outside the mask.
// Outline 0 fills the polygon; another outline draws it closed, -1 and 1
// one pixel wide; outlines outside -1..255 and counts below 1 draw nothing.
void FillCoverageShape(vcCoverageMask* mask, const int32_t* points, int32_t count, int32_t antialias,
                       int32_t outline);
// Null is ignored.
void FreeCoverageMask(vcCoverageMask* mask);
