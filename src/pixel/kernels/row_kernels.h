// Inside the kernels: the row loops of the bilinear scaler over 4-byte
// pixels and of the YUV converter, built twice (for the baseline processor
// and for AVX2) and chosen once at run time. Both builds compute every
// value exactly as the scalar rules do, so their results are identical.
#pragma once

#include <cstdint>

namespace row_kernels {

// One destination row of the bilinear scaler. Every 32-bit layout holds
// four byte channels and each channel is interpolated on its own, so the
// row works on bytes whatever the layout.
struct SmoothRowJob {
    const uint32_t* top;     // source row sy
    const uint32_t* bottom;  // row sy + 1, or row sy again on the last row
    const int64_t* tableX;   // 16.16 source positions, one per column
    int32_t split;           // leading columns whose right neighbour exists
    int32_t count;           // columns
    uint32_t fy;             // fraction of the row position, 0..0xFFFF
    uint32_t* dst;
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
    void (*smoothRow32)(const SmoothRowJob& row);
    void (*yuvRow)(const YUVRowJob& row);
};
// The build for this processor.
const Kernels& GetRowKernels();

namespace baseline {
void SmoothRow32(const row_kernels::SmoothRowJob& row);
void YUVRow(const row_kernels::YUVRowJob& row);
}  // namespace baseline
namespace avx2 {
void SmoothRow32(const row_kernels::SmoothRowJob& row);
void YUVRow(const row_kernels::YUVRowJob& row);
}  // namespace avx2

}  // namespace row_kernels
