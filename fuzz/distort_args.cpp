// Runs DistortBitMap with random methods, argument counts and values
// (NaN, infinities and huge numbers included) on small software bitmaps in
// several pixel formats, with and without mask and alpha channel. The
// driver must give the engine's error or a complete image of the size the
// engine reports, with the output kind its rule says, and free everything
// on every way out (LeakSanitizer). Outputs too large to fill quickly are
// only solved. Input: method, count, flags, width, height, then two bytes
// per argument.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "display/x11/x11_connection.h"
#include "fuzz_check.h"
#include "pixel/distort/distort.h"
#include "surface/bitmap.h"
#include "surface/effects/distort_bitmap.h"

namespace {

// Mostly values in -512..512 in steps of 1/64, some special ones.
double ArgValue(uint8_t hi, uint8_t lo) {
    const int16_t v = int16_t(uint16_t(hi << 8 | lo));
    switch (v) {
    case INT16_MAX: return INFINITY;
    case INT16_MIN: return NAN;
    case INT16_MAX - 1: return 1e300;
    case INT16_MIN + 1: return -1e300;
    case INT16_MAX - 2: return 1e-300;
    default: return v / 64.0;
    }
}

void Fill(vcBitMap* b, uint32_t seed) {
    vcBitMapLock lock;
    if (!LockBitMapPixels(b, 0, &lock)) return;
    auto* p = static_cast<uint8_t*>(lock.pixels);
    for (int64_t i = 0; i < int64_t(lock.rowLength) * lock.height * lock.bytesPerPixel; ++i)
        p[i] = uint8_t((seed += 0x9E3779B9u) >> 24);
    UnlockBitMapPixels(&lock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int32_t methods[5] = {DISTORT_PERSPECTIVE, DISTORT_ARC, DISTORT_POLAR, DISTORT_BARREL, 7};
    const int32_t method = methods[data[0] % 5];
    const int32_t count = std::min<int32_t>(data[1] % 18, int32_t((size - 5) / 2));
    const uint8_t flags = data[2];
    const int32_t width = 1 + data[3] % 16, height = 1 + data[4] % 16;
    std::vector<double> args(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) args[size_t(i)] = ArgValue(data[5 + 2 * i], data[6 + 2 * i]);
    const int32_t flag = flags & 1;
    const vcPixelFormat formats[4] = {PIXFMT_NATIVE32, PIXFMT_NATIVE16, PIXFMT_RGB24, PIXFMT_RGBA32};
    GetX11ConnectionState()->displayPixelFormat = int32_t(formats[(flags >> 3) & 3]);

    // The engine's answer decides whether filling is affordable.
    vcDistortImage source{width, height, nullptr, 0};
    vcDistortJob job{};
    job.method = method;
    job.argCount = count;
    job.args = args.data();
    job.source = &source;
    SolveDistortion(&job);
    FreeHostMem(job.coefficients);
    const int64_t area = job.error ? 0 : int64_t(job.outWidth) * job.outHeight;
    if (area > (flag ? 4096 : 65536)) {
        GetX11ConnectionState()->displayPixelFormat = -1;
        return 0;
    }

    vcBitMap* bitmap = AllocColorBitMap(width, height, 0, nullptr);
    vcBitMap* mask = (flags & 2) ? AllocMask(bitmap, width, height, 1, nullptr, 0) : nullptr;
    vcBitMap* alpha = (flags & 4) ? AllocAlphaChannel(width, height, 1, nullptr, 0) : nullptr;
    Check(bitmap && (mask || !(flags & 2)) && (alpha || !(flags & 4)));
    Fill(bitmap, flags);
    if (mask) std::memset(reinterpret_cast<void*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS)), 0xA5,
                          size_t(QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES) * height));
    if (alpha) std::memset(reinterpret_cast<void*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)), 0x7F,
                           size_t(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) * height));

    vcBitMap *outBitMap = nullptr, *outMask = nullptr, *outAlpha = nullptr;
    int32_t outWidth = 0, outHeight = 0;
    const int32_t error = DistortBitMap(bitmap, mask, alpha, width, height, method, count, args.data(), flag,
                                        &outBitMap, &outMask, &outAlpha, &outWidth, &outHeight);
    Check(error == job.error);
    if (error) {
        Check(!outBitMap && !outMask && !outAlpha && outWidth == 0);
    } else {
        Check(outWidth == job.outWidth && outHeight == job.outHeight);
        Check(outBitMap && outBitMap->width == outWidth && outBitMap->height == outHeight);
        const bool wantMask = mask || (!alpha && !flag);
        Check(wantMask == (outMask != nullptr) && wantMask == (outAlpha == nullptr));
        if (outMask) {
            // Bits beyond the width stay clear.
            const auto* bits = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(outMask, BITMAPATTR_MASKPIXELS));
            const int64_t row = QueryBitMapAttr(outMask, BITMAPATTR_MASKROWBYTES);
            for (int32_t y = 0; y < outHeight; ++y)
                for (int64_t x = outWidth; x < row * 8; ++x) Check(!((bits[y * row + (x >> 3)] << (x & 7)) & 0x80));
        }
        FreeMask(outMask);
        FreeAlphaChannel(outAlpha);
        FreeColorBitMap(outBitMap);
    }
    FreeMask(mask);
    FreeAlphaChannel(alpha);
    FreeColorBitMap(bitmap);
    GetX11ConnectionState()->displayPixelFormat = -1;
    return 0;
}
