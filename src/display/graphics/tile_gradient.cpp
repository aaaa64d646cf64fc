/*
 * Covers a rectangle with clipped copies of a source, row by row and left to right, or renders a
 * gradient into a bitmap's pixels while its lock is held. Tiling first brings the phases into
 * range, because the size of the first piece in each direction depends on them; the pieces after
 * it start at the source's edge.
 */
#include "display/graphics/tile_gradient.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/console.h"
#include "pixel/gradient/render_gradient.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"

namespace {

int32_t NormalisePhase(int32_t phase, int32_t size) {
    // A negative multiple of the size needs both steps: with size 10, -3 becomes 7 here, but -10
    // becomes 10 and the next line turns that into 0.
    if (phase < 0) phase = phase % size + size;
    if (phase >= size) phase %= size;
    return phase;
}

}  // namespace

void TileBitMap(void* dst, int32_t x, int32_t y, int32_t w, int32_t h, const void* src, int32_t phaseX,
                int32_t phaseY, int32_t srcW, int32_t srcH, int argbMode, int32_t srcRowLength) {
    if (w < 0 || h < 0 || srcW < 1 || srcH < 1 || !dst || !src) return;
    phaseX = NormalisePhase(phaseX, srcW);
    phaseY = NormalisePhase(phaseY, srcH);
    // 64-bit: positions near the end of the range cannot wrap.
    const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
    int64_t top = y;
    // The first row is what remains of the source below the phase. With srcH 10, phaseY 7 and h 25
    // the rows are 3, 10, 10 and 2 high, which uses up the limit of 25 / 10 + 2 = 4 rows.
    int32_t sourceY = phaseY, rowHeight = srcH - phaseY;
    for (int32_t row = 0; row < h / srcH + 2 && top < bottom; ++row) {
        const auto pieceH = int32_t(std::min<int64_t>(rowHeight, bottom - top));
        int64_t left = x;
        int32_t sourceX = phaseX, columnWidth = srcW - phaseX;
        for (int32_t column = 0; column < w / srcW + 2 && left < right; ++column) {
            const auto pieceW = int32_t(std::min<int64_t>(columnWidth, right - left));
            if (pieceW > 0 && pieceH > 0) {
                if (!argbMode) {
                    BltColorBitMap(static_cast<vcBitMap*>(const_cast<void*>(src)), sourceX, sourceY,
                                   static_cast<vcBitMap*>(dst), int32_t(left), int32_t(top), pieceW, pieceH);
                } else {
                    const auto* from = static_cast<const uint32_t*>(src);
                    auto* to = static_cast<uint32_t*>(dst);
                    // The row offsets are computed in 64 bits, since top is one of the factors,
                    // and each row is copied as 4 bytes a pixel.
                    for (int32_t i = 0; i < pieceH; ++i)
                        std::memcpy(to + (top + i) * w + left, from + int64_t(sourceY + i) * srcRowLength + sourceX,
                                    size_t(pieceW) * 4);
                }
            }
            // Advances by the unclipped width, so a piece cut at the right edge also ends the
            // loop.
            left += columnWidth;
            sourceX = 0;
            columnWidth = srcW;
        }
        top += rowHeight;
        sourceY = 0;
        rowHeight = srcH;
    }
}

void DrawGradient(vcBitMap* dst, int32_t x, int32_t y, int32_t w, int32_t h, const vcGradient* gradient) {
    if (!dst) {
        PrintErrorToConsole("ERROR! DRAWGRADIENT() CALLED WITH DST=NULL!\n");
        return;
    }
    WithBitMapLock(dst, 0, [&](const vcBitMapLock& lock) {
        const vcGradientJob job = {lock.pixels, lock.bytesPerPixel, lock.format, x, y, w, h, lock.rowLength, gradient};
        RenderGradient(&job);
    });
}
