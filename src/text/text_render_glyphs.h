// The glyph operations the run renderer builds its image with. Every one
// clips its rectangle against the source and the destination size before
// it blits; coordinates are pixels.
#pragma once

#include <cstdint>

struct vcBitMap;

// ORs a rectangle of a glyph mask into another mask at (dx, dy).
void BltGlyphMaskClipped(vcBitMap* src, int32_t sx, int32_t sy, vcBitMap* dst, int32_t dx, int32_t dy, int32_t w,
                         int32_t h);
// Copies a colour glyph through its mask into the image, then ORs the
// mask into the image's mask, or sets the image's alpha under it to the
// colour's opacity (255 - top byte).
void BltGlyphColorClipped(vcBitMap* glyph, vcBitMap* glyphMask, int32_t sx, int32_t sy, vcBitMap* image,
                          vcBitMap* imageMask, vcBitMap* imageAlpha, int32_t dx, int32_t dy, int32_t w, int32_t h,
                          uint32_t colour);
// Paints the colour's RGB through the glyph mask into the image, then the
// mask into the image's mask or its alpha (as above).
void StampGlyph(vcBitMap* glyphMask, int32_t sx, int32_t sy, vcBitMap* image, vcBitMap* imageMask,
                vcBitMap* imageAlpha, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t colour);

// A 16-bit sum buffer of width x height entries.
struct vcAlphaSums {
    uint16_t* entries;
    int32_t width, height;
};
// Adds the glyph alpha rectangle into the sums at (dx, dy); sums stop at
// 65535 instead of wrapping.
void AccumulateGlyphAlpha(vcBitMap* glyphAlpha, int32_t sx, int32_t sy, int32_t w, int32_t h, vcAlphaSums* sums,
                          int32_t dx, int32_t dy);
// Writes every nonzero entry into the alpha channel at (dx, dy); with a
// transparency byte t the value is (255 - t) * entry / 255.
void StoreAccumulatedAlpha(const vcAlphaSums* sums, vcBitMap* alpha, int32_t dx, int32_t dy, uint32_t transparency);
// The soft border of a w x h glyph alpha rectangle with border b: the
// colour painted at every offset of the (2b + 1) square around (dx, dy)
// into the image, the coverage summed, divided by 2b + 1, capped at 255
// and stored into the image alpha with the colour's transparency. The sums
// stay in the buffer (sized (w + 2b + 1) x (h + 2b + 1) or more).
void DrawEdgeAlpha(vcBitMap* glyphAlpha, int32_t w, int32_t h, int32_t b, vcBitMap* image, vcBitMap* imageAlpha,
                   int32_t dx, int32_t dy, uint32_t colour, vcAlphaSums* sums);
