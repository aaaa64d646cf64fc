// Inside TransformPixels: the colour of one destination row span over
// 4-byte pixels, nearest or bilinear, built for the baseline, AVX2 and
// AVX-512 and chosen once at run time. Every build evaluates each position
// and blends with the same double operations in the same order, so their
// results are identical. Bilinear blends each of the four bytes on its
// own, which is the channel rule of every 32-bit layout.
#pragma once

#include <cstdint>

namespace transform_spans {

struct Span {
    const uint32_t* src;  // source rectangle's top-left pixel
    int64_t srcRowLength;
    int32_t srcWidth, srcHeight;
    // Source position of destination pixel X of this row:
    // sx = (p * X + qY) + r, sy = (s * X + tY) + u.
    double p, qY, r, s, tY, u;
    int32_t x0, x1;  // columns drawn, inclusive
    uint32_t* dst;   // the destination row
};

struct Kernels {
    void (*nearest32)(const Span& span);
    void (*smooth32)(const Span& span);
};
const Kernels& GetTransformSpanKernels();

// The clamping both builds share: a coordinate limited to [lo, hi] before
// it becomes an integer (no out-of-range conversion).
inline int32_t ClampToInt(double v, double lo, double hi) {
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

namespace baseline {
void Nearest32(const Span& span);
void Smooth32(const Span& span);
}  // namespace baseline
namespace avx2 {
void Nearest32(const Span& span);
void Smooth32(const Span& span);
}  // namespace avx2
namespace avx512 {
void Nearest32(const Span& span);
void Smooth32(const Span& span);
}  // namespace avx512

}  // namespace transform_spans
