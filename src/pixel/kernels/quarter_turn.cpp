#include "pixel/kernels/pixel_work.h"
#include "pixel/kernels/transform_pixels.h"

namespace {

using pixel_work::ByteAt;

// Destination tiles of this many rows and columns keep the source lines
// they read in the cache while the tile is written.
constexpr int64_t kTile = 32;

// Destination (dx, dy) from source (w - 1 - dy, dx) (code 1) or
// (dy, h - 1 - dx) (code 2); rows in bytes, T one element.
template <typename T>
void TurnPlane(const uint8_t* src, int64_t srcRowBytes, uint8_t* dst, int64_t dstRowBytes, int64_t w, int64_t h,
               int32_t code) {
    const int64_t W = h, H = w;
    for (int64_t ty = 0; ty < H; ty += kTile)
        for (int64_t tx = 0; tx < W; tx += kTile) {
            const int64_t yEnd = ty + kTile < H ? ty + kTile : H, xEnd = tx + kTile < W ? tx + kTile : W;
            for (int64_t dy = ty; dy < yEnd; ++dy) {
                T* out = reinterpret_cast<T*>(dst + dy * dstRowBytes);
                if (code == 1) {
                    const uint8_t* column = src + (w - 1 - dy) * int64_t(sizeof(T));
                    for (int64_t dx = tx; dx < xEnd; ++dx)
                        out[dx] = *reinterpret_cast<const T*>(column + dx * srcRowBytes);
                } else {
                    const uint8_t* column = src + dy * int64_t(sizeof(T));
                    for (int64_t dx = tx; dx < xEnd; ++dx)
                        out[dx] = *reinterpret_cast<const T*>(column + (h - 1 - dx) * srcRowBytes);
                }
            }
        }
}

void TurnMask(const vcTransformJob* job, int64_t w, int64_t h, int32_t code) {
    for (int64_t dy = 0; dy < w; ++dy) {
        const int64_t col = (code == 1 ? w - 1 - dy : dy) + job->srcX;
        uint8_t* out = ByteAt(job->dstMask, job->dstMaskRowSize, 0, dy);
        for (int64_t dx = 0; dx < h; ++dx) {
            const int64_t row = code == 1 ? dx : h - 1 - dx;
            if (pixel_work::MaskBit(ByteAt(job->srcMask, job->srcMaskRowSize, 0, row), col))
                pixel_work::SetMaskBit(out, dx, true);
        }
    }
}

}  // namespace

void QuarterTurnPixels(const vcTransformJob* job) {
    const int64_t w = job->srcWidth, h = job->srcHeight;
    const int32_t code = job->quarterTurn;
    if (w < 1 || h < 1 || (code != 1 && code != 2)) return;
    const int64_t bpp = job->bytesPerPixel;
    if (job->srcPixels && job->dstPixels) {
        const auto* src = static_cast<const uint8_t*>(job->srcPixels);
        auto* dst = static_cast<uint8_t*>(job->dstPixels);
        if (bpp == 4)
            TurnPlane<uint32_t>(src, job->srcRowLength * bpp, dst, job->dstRowLength * bpp, w, h, code);
        else if (bpp == 2)
            TurnPlane<uint16_t>(src, job->srcRowLength * bpp, dst, job->dstRowLength * bpp, w, h, code);
    }
    if (job->srcMask && job->dstMask) TurnMask(job, w, h, code);
    if (job->srcAlpha && job->dstAlpha)
        TurnPlane<uint8_t>(job->srcAlpha, job->srcAlphaRowSize, job->dstAlpha, job->dstAlphaRowSize, w, h, code);
}
