/*
 * Blits, fills and combines the 1-bit masks and 8-bit alpha channels that belong to bitmaps. Each
 * function turns its bitmaps into Plane views and does nothing when a plane it needs is absent.
 * BltMaskBits and MaskToAlphaChannel work on the pixels here, while the others pack the views into
 * a job or argument list for a plane kernel. Rectangles are clipped only in
 * BltAlphaChannelClipped, which then goes on to BltAlphaChannelRect; elsewhere the area must
 * already lie inside both planes.
 */
#include "surface/plane_blit.h"

#include <algorithm>

#include "core/runtime/stoppable_rows.h"
#include "pixel/kernels/plane_kernels.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"

namespace {

// A view that owns nothing and is valid only as long as the bitmap it came from. Null pixels mean
// that there is no such plane.
struct Plane {
    uint8_t* pixels;
    int64_t rowBytes;
    uint8_t* Row(int64_t y) const { return pixels + y * rowBytes; }
};
Plane AlphaPlane(const vcBitMap* alpha) {
    if (!alpha) return {nullptr, 0};
    return {reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)),
            QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES)};
}
Plane MaskPlane(const vcBitMap* mask) {
    if (!mask) return {nullptr, 0};
    return {reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS)),
            QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES)};
}

// The n (1..8) mask bits from bit p on, in the top bits of the result;
// only bytes that hold them are read.
uint8_t FetchBits(const uint8_t* row, int64_t p, int n) {
    // With p = 6 and n = 4 the bits span two bytes: b[0] and b[1] form a 16-bit word, and shifting
    // it right by 2 puts bits 6 to 13 into the result. The low four of those are neighbours, which
    // the caller must mask off.
    const uint8_t* b = row + (p >> 3);
    const int shift = int(p & 7);
    unsigned v = unsigned(b[0]) << 8;
    // The second byte is read only when needed, as it may lie beyond the end of the last row.
    if (shift + n > 8) v |= b[1];
    return uint8_t(v >> (8 - shift));
}

// Each mode leaves the bits of d outside m alone. With d 1100, s 1010 and m 0110, mode 2 (replace)
// gives 1010, mode 4 (and) 1000 and mode 0 (or) 1110.
uint8_t CombineBits(uint8_t d, uint8_t s, uint8_t m, int32_t mode) {
    s &= m;
    switch (mode) {
    case 0:
    case 5: return d | s;
    case 1: return d & uint8_t(~s);
    case 2: return uint8_t((d & ~m) | s);
    case 3: return d ^ s;
    default: return d & uint8_t(s | ~m);  // 4
    }
}

// The top bit of a byte is its leftmost pixel: x = 10 is bit 5 of byte 1.
bool MaskBitAt(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

void BltMaskBits(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                 int32_t width, int32_t height, int32_t mode, const uint8_t* srcBits, int32_t srcRowBytes) {
    // CombineBits treats unknown modes as 4, so they are turned away here.
    if (mode < 0 || mode > 5) return;
    Plane s = MaskPlane(src);
    // A raw bit array and its row size each override what src supplies, so src may be null when
    // both are given. The const_cast only fits the array into Plane; the source is never written.
    if (srcBits) s.pixels = const_cast<uint8_t*>(srcBits);
    if (srcRowBytes) s.rowBytes = srcRowBytes;
    const Plane d = MaskPlane(dst);
    if (!s.pixels || !d.pixels) return;
    // Destination byte by destination byte: the bits of each come from one
    // or two source bytes.
    for (int64_t j = 0; j < height; ++j) {
        const uint8_t* sRow = s.Row(srcY + j);
        uint8_t* dRow = d.Row(dstY + j);
        for (int64_t x = 0; x < width;) {
            const int64_t dx = dstX + x;
            const int offset = int(dx & 7);
            const int n = int(std::min<int64_t>(8 - offset, width - x));
            const uint8_t bits = uint8_t(FetchBits(sRow, srcX + x, n) >> offset);
            // Marks the bits of this destination byte that belong to the area. For dstX 5 and
            // width 6 the first step has offset 5 and n 3, giving 0x07; the second has offset 0
            // and n 3, giving 0xE0.
            const uint8_t affected = uint8_t((0xFF >> offset) & (0xFF << (8 - offset - n)));
            dRow[dx >> 3] = CombineBits(dRow[dx >> 3], bits, affected, mode);
            x += n;
        }
    }
}

void MaskToAlphaChannel(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* alpha, int32_t alphaX,
                        int32_t alphaY, int32_t width, int32_t height, uint32_t value) {
    const Plane m = MaskPlane(mask), a = AlphaPlane(alpha);
    if (!m.pixels || !a.pixels) return;
    for (int64_t j = 0; j < height; ++j) {
        const uint8_t* mRow = m.Row(maskY + j);
        uint8_t* aRow = a.Row(alphaY + j) + alphaX;
        // Writes each pixel of the area: set mask bits give the low eight bits of value, clear
        // ones give 0, so earlier alpha does not survive.
        for (int64_t i = 0; i < width; ++i) aRow[i] = MaskBitAt(mRow, maskX + i) ? uint8_t(value) : 0;
    }
}

void BltAlphaChannelRect(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                         int32_t width, int32_t height, int32_t op, int32_t value) {
    const Plane s = AlphaPlane(src), d = AlphaPlane(dst);
    if (!s.pixels || !d.pixels) return;
    // The rows may be handled in several bands. Each job keeps the plane's base address and adds
    // first to both y positions, so source and destination rows stay paired: band row 64 with srcY
    // 10 reads from row 74.
    RunRowsStoppably(height, width, [&](int64_t first, int64_t count) {
        const vcAlphaBlitJob job{s.pixels, srcX, int32_t(srcY + first), d.pixels, dstX, int32_t(dstY + first),
                                 width, int32_t(count), int32_t(s.rowBytes), int32_t(d.rowBytes), op, value};
        AlphaBlitPixels(&job);
    });
}

void BltAlphaChannelClipped(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                            int32_t width, int32_t height, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                            int32_t op, int32_t value) {
    // Clipping uses the sizes passed in, not those of the bitmaps, and may move both start points
    // as well as shrink the area.
    vcBlitRect r{srcX, srcY, dstX, dstY, width, height};
    if (!ClipBlitRect(&r, srcW, srcH, dstW, dstH)) return;
    BltAlphaChannelRect(src, r.srcX, r.srcY, dst, r.dstX, r.dstY, r.width, r.height, op, value);
}

void BltAlphaChannelMasked(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* alpha, int32_t alphaX,
                           int32_t alphaY, int32_t width, int32_t height, uint32_t value) {
    const Plane m = MaskPlane(mask), a = AlphaPlane(alpha);
    if (!m.pixels || !a.pixels) return;
    const vcPlaneFillJob job{m.pixels, maskX, maskY, int32_t(m.rowBytes), a.pixels, alphaX, alphaY,
                             int32_t(a.rowBytes), width, height, value};
    FillPlane8Masked(&job);
}

void CombineAlphaAndMask(vcBitMap* alpha, int32_t alphaX, int32_t alphaY, vcBitMap* mask, int32_t maskX,
                         int32_t maskY, int32_t width, int32_t height, int32_t mode) {
    const Plane a = AlphaPlane(alpha), m = MaskPlane(mask);
    if (!m.pixels || !a.pixels) return;
    // The alpha channel is the source and the mask the target; the rectangle lists the alpha
    // position first.
    const vcPlaneMaskRect rect{alphaX, alphaY, maskX, maskY, width, height};
    CombinePlaneIntoMask(a.pixels, m.pixels, int32_t(a.rowBytes), int32_t(m.rowBytes), mode, &rect);
}

void CopyAlphaChannelBytes(vcBitMap* src, vcBitMap* dst, int32_t height, int32_t level) {
    const Plane s = AlphaPlane(src), d = AlphaPlane(dst);
    // One run over whole rows: it must fit both channels.
    if (!s.pixels || !d.pixels || s.rowBytes != d.rowBytes || height <= 0) return;
    // The bitmaps can be read here because a null one has null pixels and has already returned.
    if (height > src->height || height > dst->height) return;
    ScalePlane8(s.pixels, d.pixels, level, int32_t(s.rowBytes), height);
}
