/*
 * Paints glyphs in two steps: the colour goes into the image, then the same clipped rectangle goes
 * into the image's mask or alpha channel, so both agree on the covered pixels. The soft border
 * takes a longer way: shifted copies of one glyph are summed in a 16-bit buffer, scaled back to
 * byte range and only then stored as alpha.
 */
#include "text/text_render_glyphs.h"

#include <algorithm>

#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/plane_blit.h"

namespace {

// A null bitmap gives false before its size is read, so callers need to test only the result.
bool Clip(vcBlitRect* r, const vcBitMap* src, const vcBitMap* dst) {
    return src && dst && ClipBlitRect(r, src->width, src->height, dst->width, dst->height);
}

// With both planes given, only the alpha channel is written. A top byte of 0x40 gives 255 - 64 =
// 191. The rectangle was clipped to the image, so either plane must cover the same area.
void MarkCoverage(vcBitMap* glyphMask, const vcBlitRect& r, vcBitMap* imageMask, vcBitMap* imageAlpha,
                  uint32_t colour) {
    if (imageAlpha)
        BltAlphaChannelMasked(glyphMask, r.srcX, r.srcY, imageAlpha, r.dstX, r.dstY, r.width, r.height,
                              255 - (colour >> 24));
    else if (imageMask)
        BltMaskBits(glyphMask, r.srcX, r.srcY, imageMask, r.dstX, r.dstY, r.width, r.height, 0, nullptr, 0);
}

// Null when the bitmap has no alpha plane, which callers must test before adding an x offset.
uint8_t* AlphaRow(vcBitMap* alpha, int32_t y) {
    auto* plane = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    return plane ? plane + int64_t(y) * QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) : nullptr;
}

}  // namespace

void BltGlyphMaskClipped(vcBitMap* src, int32_t sx, int32_t sy, vcBitMap* dst, int32_t dx, int32_t dy, int32_t w,
                         int32_t h) {
    vcBlitRect r{sx, sy, dx, dy, w, h};
    if (!Clip(&r, src, dst)) return;
    BltMaskBits(src, r.srcX, r.srcY, dst, r.dstX, r.dstY, r.width, r.height, 0, nullptr, 0);
}

void BltGlyphColorClipped(vcBitMap* glyph, vcBitMap* glyphMask, int32_t sx, int32_t sy, vcBitMap* image,
                          vcBitMap* imageMask, vcBitMap* imageAlpha, int32_t dx, int32_t dy, int32_t w, int32_t h,
                          uint32_t colour) {
    vcBlitRect r{sx, sy, dx, dy, w, h};
    if (!Clip(&r, glyph, image)) return;
    BltColorBitMapMasked(glyph, r.srcX, r.srcY, image, r.dstX, r.dstY, r.width, r.height, glyphMask);
    MarkCoverage(glyphMask, r, imageMask, imageAlpha, colour);
}

void StampGlyph(vcBitMap* glyphMask, int32_t sx, int32_t sy, vcBitMap* image, vcBitMap* imageMask,
                vcBitMap* imageAlpha, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t colour) {
    vcBlitRect r{sx, sy, dx, dy, w, h};
    if (!Clip(&r, glyphMask, image)) return;
    FillThroughMask(glyphMask, r.srcX, r.srcY, image, r.dstX, r.dstY, r.width, r.height, colour & 0xFFFFFF, nullptr,
                    0);
    MarkCoverage(glyphMask, r, imageMask, imageAlpha, colour);
}

void AccumulateGlyphAlpha(vcBitMap* glyphAlpha, int32_t sx, int32_t sy, int32_t w, int32_t h, vcAlphaSums* sums,
                          int32_t dx, int32_t dy) {
    vcBlitRect r{sx, sy, dx, dy, w, h};
    if (!glyphAlpha || !ClipBlitRect(&r, glyphAlpha->width, glyphAlpha->height, sums->width, sums->height)) return;
    for (int32_t j = 0; j < r.height; ++j) {
        const uint8_t* src = AlphaRow(glyphAlpha, r.srcY + j);
        if (!src) return;
        src += r.srcX;
        uint16_t* sum = sums->entries + int64_t(r.dstY + j) * sums->width + r.dstX;
        for (int32_t i = 0; i < r.width; ++i) {
            // Added in 32 bits so that the cap sees the true sum: 65500 + 255 is 65755 and becomes
            // 65535.
            const uint32_t v = uint32_t(sum[i]) + src[i];
            sum[i] = uint16_t(std::min<uint32_t>(v, 65535));
        }
    }
}

void StoreAccumulatedAlpha(const vcAlphaSums* sums, vcBitMap* alpha, int32_t dx, int32_t dy, uint32_t transparency) {
    vcBlitRect r{0, 0, dx, dy, sums->width, sums->height};
    if (!alpha || !ClipBlitRect(&r, sums->width, sums->height, alpha->width, alpha->height)) return;
    for (int32_t j = 0; j < r.height; ++j) {
        uint8_t* out = AlphaRow(alpha, r.dstY + j);
        if (!out) return;
        out += r.dstX;
        const uint16_t* sum = sums->entries + int64_t(r.srcY + j) * sums->width + r.srcX;
        for (int32_t i = 0; i < r.width; ++i) {
            // A zero entry keeps the alpha already there, so the empty corners of one glyph's box
            // don't erase its neighbour.
            if (!sum[i]) continue;
            // Replaces the old alpha rather than adding to it. Entries must already be 255 or
            // less, or the cast drops their high bits. Transparency 128 turns 200 into 127 * 200 /
            // 255 = 99.
            out[i] = uint8_t(transparency ? (255 - transparency) * sum[i] / 255 : sum[i]);
        }
    }
}

void DrawEdgeAlpha(vcBitMap* glyphAlpha, int32_t w, int32_t h, int32_t b, vcBitMap* image, vcBitMap* imageAlpha,
                   int32_t dx, int32_t dy, uint32_t colour, vcAlphaSums* sums) {
    // The buffer still holds the previous call's sums.
    std::fill(sums->entries, sums->entries + int64_t(sums->width) * sums->height, uint16_t(0));
    for (int32_t j = 0; j <= 2 * b; ++j)
        for (int32_t i = 0; i <= 2 * b; ++i) {
            BltAlphaChannelToBitMapClipped(glyphAlpha, 0, 0, image, dx + i, dy + j, w, h, glyphAlpha->width,
                                           glyphAlpha->height, image->width, image->height, colour & 0xFFFFFF, 0,
                                           nullptr, 255, nullptr, 0, nullptr);
            // Summed relative to the buffer's own corner; dx and dy come in only when the result
            // is stored.
            AccumulateGlyphAlpha(glyphAlpha, 0, 0, w, h, sums, i, j);
        }
    const uint32_t n = uint32_t(2 * b + 1);
    const int64_t count = int64_t(sums->width) * sums->height;
    // With b = 1, a pixel covered in one of the nine passes gets 255 / 3 = 85, and three passes
    // already give full coverage. Sums that stopped at 65535 still reach 255 here for b up to 128.
    for (int64_t k = 0; k < count; ++k) sums->entries[k] = uint16_t(std::min<uint32_t>(sums->entries[k] / n, 255));
    StoreAccumulatedAlpha(sums, imageAlpha, dx, dy, colour >> 24);
}
