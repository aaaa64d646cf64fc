/*
 * Turns planar video frames into pixels, either one to one or resized. Both entry points find the
 * three plane rows for a destination row and pass them to ConvertRow, which runs the selected row
 * kernel and, for formats other than the native 32-bit one, repacks its words through StoreWords.
 * The resizing path first gathers the chosen samples into small stack buffers, so the same kernel
 * serves both. No state outlives a call.
 */
#include "pixel/kernels/yuv_convert.h"

#include <algorithm>
#include <cstring>

#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/row_kernels.h"
#include "pixel/pixel_format.h"

namespace {

// Pixels converted at a time into words 0x00RRGGBB before they are packed
// (even, so that a chunk starts on a chroma sample).
constexpr int32_t kChunk = 256;

// count words 0x00RRGGBB as pixels of `format` at dst.
void StoreWords(const uint32_t* words, int32_t count, vcPixelFormat format, uint8_t* dst) {
    const int32_t bytes = GetPixelFormatBytes(format);
    vcPixelCopyJob copy{words, dst, 0, 0, 0, 0, count, 1, count, count, format};
    if (bytes == 4) return CopyPixels32(&copy);
    if (bytes == 2) return ConvertPixels32To16(&copy);
    // 24-bit formats stay bytes: 8 is R, G, B and 9 is B, G, R.
    const int red = format == PIXFMT_RGB24 ? 0 : 2;
    for (int32_t i = 0; i < count; ++i, dst += 3) {
        dst[red] = uint8_t(words[i] >> 16);
        dst[1] = uint8_t(words[i] >> 8);
        dst[2 - red] = uint8_t(words[i]);
    }
}

// One row of `count` pixels from luma and chroma bytes into dst.
void ConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t count, int32_t chromaHalf,
                vcPixelFormat format, uint8_t* dst) {
    const row_kernels::Kernels& kernels = row_kernels::GetRowKernels();
    // The kernel's words already have this layout, so it can write straight into the destination
    // without the detour through words.
    if (format == PIXFMT_NATIVE32) return kernels.yuvRow({y, u, v, count, chromaHalf, reinterpret_cast<uint32_t*>(dst)});
    const int64_t bytes = GetPixelFormatBytes(format);
    uint32_t words[kChunk];
    for (int32_t x = 0; x < count; x += kChunk) {
        const int32_t n = std::min(kChunk, count - x);
        // With halved chroma the chunk at pixel 256 starts at chroma sample 128. Otherwise u and v
        // hold one byte per pixel and advance like y.
        const int32_t c = chromaHalf ? x >> 1 : x;
        kernels.yuvRow({y + x, u + c, v + c, n, chromaHalf, words});
        StoreWords(words, n, format, dst + x * bytes);
    }
}

bool FitsFormat(vcPixelFormat format, int32_t bytesPerPixel) {
    // The range test matters because GetPixelFormatBytes gives 0 for higher codes, which would
    // match a bytesPerPixel of 0.
    return format <= PIXFMT_ABGR32 && GetPixelFormatBytes(format) == bytesPerPixel;
}

}  // namespace

void YUV420ToRGB32Alt(const vcYUVConvertJob* job) {
    if (job->srcWidth < 1 || job->srcHeight < 1 || !FitsFormat(job->format, job->bytesPerPixel)) return;
    const int64_t rowBytes = int64_t(job->dstRowLength) * job->bytesPerPixel;
    for (int64_t row = 0; row < job->srcHeight; ++row) {
        // The chroma rows move on after every odd row.
        const uint8_t* y = job->planes[0] + row * job->planeRowBytes[0];
        const uint8_t* u = job->planes[1] + (row >> 1) * job->planeRowBytes[1];
        const uint8_t* v = job->planes[2] + (row >> 1) * job->planeRowBytes[2];
        ConvertRow(y, u, v, job->srcWidth, 1, job->format, static_cast<uint8_t*>(job->destination) + row * rowBytes);
    }
}

void YUV420ToRGB32(const vcYUVConvertJob* job) {
    if (job->srcWidth < 1 || job->srcHeight < 1 || job->dstWidth < 1 || job->dstHeight < 1) return;
    if (job->format > PIXFMT_ABGR32) return;
    const int64_t bytes = GetPixelFormatBytes(job->format);
    const int64_t rowBytes = int64_t(job->dstRowLength) * bytes;
    // Source columns per destination column in 16.16: 640 to 320 gives 131072, which is 2.0. The
    // fraction is cut off.
    const int64_t step = static_cast<int64_t>(float(job->srcWidth) / float(job->dstWidth) * 65536.0f);
    const float rowStep = float(job->srcHeight) / float(job->dstHeight);
    const int64_t lastColumn = job->srcWidth - 1, lastRow = job->srcHeight - 1;
    uint8_t ys[kChunk], us[kChunk], vs[kChunk];
    float acc = 0.0f;
    // No source row is -1, so the first row is always converted and the copy below has a finished
    // row to read from.
    int64_t previous = -1;
    for (int64_t row = 0; row < job->dstHeight; ++row) {
        // The single-precision sum can pass the last row on long frames.
        const int64_t sy = std::min(static_cast<int64_t>(acc), lastRow);
        acc = acc + rowStep;
        uint8_t* dst = static_cast<uint8_t*>(job->destination) + row * rowBytes;
        // When enlarging, a source row repeats and the finished row above is copied. The length
        // test ensures that the two rows do not overlap, as memcpy requires; otherwise the row is
        // converted again.
        if (sy == previous && job->dstRowLength >= job->dstWidth) {
            std::memcpy(dst, dst - rowBytes, size_t(job->dstWidth * bytes));
            continue;
        }
        previous = sy;
        const uint8_t* y = job->planes[0] + sy * job->planeRowBytes[0];
        const uint8_t* u = job->planes[1] + (sy >> 1) * job->planeRowBytes[1];
        const uint8_t* v = job->planes[2] + (sy >> 1) * job->planeRowBytes[2];
        // Runs on across the chunks, so their borders leave no trace in the column steps.
        int64_t position = 0;
        for (int32_t x = 0; x < job->dstWidth; x += kChunk) {
            const int32_t n = std::min(kChunk, job->dstWidth - x);
            for (int32_t k = 0; k < n; ++k, position += step) {
                const int64_t column = std::min(position >> 16, lastColumn);
                ys[k] = y[column];
                us[k] = u[column >> 1];
                vs[k] = v[column >> 1];
            }
            // chromaHalf is 0 because us and vs were already spread to one sample per pixel.
            ConvertRow(ys, us, vs, n, 0, job->format, dst + x * bytes);
        }
    }
}
