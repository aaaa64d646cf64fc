// Inside the kernels: the colour loops of the bilinear scaler over 4-byte
// pixels and of the YUV converter, built twice (for the baseline processor
// and for AVX2) and chosen once at run time. Both builds compute every
// value exactly as the scalar rules do, so their results are identical.
#pragma once

#include <cstdint>

namespace row_kernels {

// The colour pass of the bilinear scaler over 4-byte pixels. Every 32-bit
// layout holds four byte channels and each channel is interpolated on its
// own, so the pass works on bytes whatever the layout. The horizontal step
// of a source row depends on the row alone: it is worked out once per row
// and column strip and kept while destination rows use it.
struct SmoothJob {
    const uint32_t* src;     // first pixel of the source area
    int64_t srcRowLength;    // pixels
    int32_t srcWidth;        // of the area
    int32_t srcHeight;
    const int64_t* tableX;   // 16.16 positions, one per column
    const int64_t* tableY;   // one per row
    int32_t split;           // leading columns whose right neighbour exists
    int32_t width, height;   // destination
    uint32_t* dst;
    int64_t dstRowLength;
};

// Words 0x00RRGGBB from luma and chroma bytes.
struct YUVRowJob {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int32_t count;
    int32_t chromaHalf;  // 1: pixel x takes chroma x >> 1; 0: one chroma byte per pixel
    uint32_t* dst;
};

struct Kernels {
    void (*smooth32)(const SmoothJob& job);
    void (*yuvRow)(const YUVRowJob& row);
};
// The build for this processor.
const Kernels& GetRowKernels();

namespace baseline {
void Smooth32(const row_kernels::SmoothJob& job);
void YUVRow(const row_kernels::YUVRowJob& row);
}  // namespace baseline
namespace avx2 {
void Smooth32(const row_kernels::SmoothJob& job);
void YUVRow(const row_kernels::YUVRowJob& row);
}  // namespace avx2

}  // namespace row_kernels
