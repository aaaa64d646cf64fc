// Inside the distortion pass: the loops of its commonest work, the source
// points of perspective rows and bilinear samples of a native 32-bit
// source, built twice (for the baseline processor and for AVX2) and chosen
// once at run time. Both builds compute every value with the same
// operations in the same order, so their results are identical.
#pragma once

#include <cstdint>

namespace distort_kernels {

constexpr int kBlock = 64;

// The source points of one block of output pixels of a row.
struct Points {
    double sx[kBlock], sy[kBlock];  // in pixel-index coordinates
    // 0 invalid (beyond the horizon, or not finite), 1 valid, 2 near the
    // horizon, where the perspective validity decides. Doubles, so that the
    // loops filling them vectorise.
    double state[kBlock];
    double r[kBlock];  // perspective denominator, for state 2
    // Area sampling: the derivatives and the ellipse's F; the perspective
    // rows only settle whether F is clearly at most 4 (f 0) or leave it
    // open (f infinite), and no derivatives.
    double dux[kBlock], duy[kBlock], dvx[kBlock], dvy[kBlock];
    double f[kBlock];
    // 1: valid, F at most 4 and all four neighbours inside: the bilinear
    // kernel takes the pixel (only where the source allows it).
    double batch[kBlock];
};

struct PerspectiveRow {
    const double* c;  // c0..c8
    double y;         // of the row's pixel centres
    double x0;        // of the block's first pixel centre
    int32_t count;
    double nearLimit;  // |c6| or |c7|, whichever is larger
    int32_t smooth;
    // Area sampling of a source that the bilinear kernel can read: the
    // largest x and y (exclusive) whose neighbours lie inside; else 0.
    double batchX, batchY;
};

// The pixels of a block marked for the bilinear kernel, from a native
// 32-bit source without a mask; each is written with its alpha byte or mask
// bit.
struct BilinearBatch {
    const uint32_t* src;
    int64_t srcRowLength;       // pixels
    const uint8_t* srcAlpha;    // or null: 255
    int64_t srcAlphaRowBytes;
    const Points* points;
    int32_t count;              // pixels of the block
    int32_t firstColumn;        // output column of the block's first pixel
    uint32_t* dstRow;
    uint8_t* dstAlphaRow;       // or null
    uint8_t* dstMaskRow;        // or null
};

// Every pixel of a block sampled nearest, for 4-byte pixels and no mask or
// alpha output: the source pixel at the truncated point where the point is
// valid (state 1, or state 2 with 0.5 - r c8 / nearC above 0) and inside,
// else 0. The source's last pixel lies fewer than 2^31 pixels from its
// first.
struct NearestBatch {
    const uint32_t* src;
    int64_t srcRowLength;  // pixels
    int32_t srcWidth, srcHeight;
    const Points* points;
    int32_t count;
    double c8, nearC;      // the perspective's c8 and larger of c6 and c7
    uint32_t* dst;         // the block's first pixel
};

struct Kernels {
    void (*mapPerspective)(const PerspectiveRow& row, Points* out);
    void (*bilinearNative32)(const BilinearBatch& batch);
    void (*nearest32)(const NearestBatch& batch);
};
// The build for this processor.
const Kernels& GetDistortKernels();

namespace baseline {
void MapPerspective(const PerspectiveRow& row, Points* out);
void BilinearNative32(const BilinearBatch& batch);
void Nearest32(const NearestBatch& batch);
}  // namespace baseline
namespace avx2 {
void MapPerspective(const PerspectiveRow& row, Points* out);
void BilinearNative32(const BilinearBatch& batch);
void Nearest32(const NearestBatch& batch);
}  // namespace avx2
namespace avx512 {
void MapPerspective(const PerspectiveRow& row, Points* out);
void BilinearNative32(const BilinearBatch& batch);
void Nearest32(const NearestBatch& batch);
}  // namespace avx512

}  // namespace distort_kernels
