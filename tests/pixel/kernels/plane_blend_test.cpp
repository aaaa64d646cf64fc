/*
 * Checks the kernels that put source pixels onto a destination under 8-bit alpha planes. Each case
 * is a job of one pixel: the kernel changes the destination word in place, and the result is
 * compared as channels. The first plane holds the source alpha and the second, which the plain
 * copy does without, the destination alpha.
 */
#include "pixel/kernels/plane_blend.h"

#include <gtest/gtest.h>

#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

// The job keeps pointers to the caller's variables, which must outlive the kernel call. Fields not
// set here are zero.
vcPixelRoutineJob OnePixel(const void* src, void* dst, const uint8_t* a, const uint8_t* d, vcPixelFormat format) {
    vcPixelRoutineJob job{};
    job.srcPixels = src;
    job.srcRowLength = job.dstRowLength = 1;
    job.dstPixels = dst;
    job.width = job.height = 1;
    job.firstPlane = a;
    job.secondPlane = d;
    job.firstPlaneRowSize = job.secondPlaneRowSize = 1;
    job.format = format;
    return job;
}

}  // namespace

TEST(PlaneBlend, CopyThroughPlaneUsesTheAlphaAsAHardMask) {
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        const Rgb src{1, 2, 3, 4}, dst{9, 9, 9, 9};
        for (int a : {0, 1, 255}) {
            uint32_t s = Word32(format, src), d = Word32(format, dst);
            uint8_t plane = uint8_t(a);
            auto job = OnePixel(&s, &d, &plane, nullptr, format);
            CopyThroughPlane32(&job);
            // Alpha 1 already copies the whole pixel, with no scaling. Rgb equality includes
            // alpha, so the source's own alpha byte 4 must arrive too.
            EXPECT_EQ(Channels32(format, d), a ? src : dst) << format << " a " << a;
        }
    }
    uint16_t s = 0x1234, d = 0;
    uint8_t plane = 7;
    auto job = OnePixel(&s, &d, &plane, nullptr, PIXFMT_RGB15);
    CopyThroughPlane16(&job);
    EXPECT_EQ(d, 0x1234);
}

TEST(PlaneBlend, AlphaOverAlpha) {
    // In the second case the destination weighs 100 * (255 - 200) / 255, rounded to 22, and the
    // total alpha is 222. Red is 200 * 200 / 222 = 180, green (50 * 200 + 100 * 22) / 222 = 55 and
    // blue 200 * 22 / 222 = 20.
    struct Case {
        int a, D;
        Rgb src, dst, want;
    } cases[] = {
        {128, 255, {255, 0, 0}, {0, 0, 255}, {128, 0, 127}},
        {200, 100, {200, 50, 0}, {0, 100, 200}, {180, 55, 20}},
        {128, 0, {200, 50, 10}, {0, 100, 200}, {200, 50, 10}},  // transparent destination keeps the source
        {10, 0, {100, 100, 100}, {0, 0, 0}, {112, 112, 112}},
        {0, 255, {200, 50, 0}, {0, 100, 200, 0x66}, {0, 100, 200, 0x66}},
        {255, 0, {200, 50, 0, 0x77}, {0, 100, 200}, {200, 50, 0, 0x77}},  // raw source, alpha byte included
    };
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ABGR32}) {
        for (const auto& c : cases) {
            // The words are built anew for each case because the kernel overwrites d.
            uint32_t s = Word32(format, c.src), d = Word32(format, c.dst);
            uint8_t a = uint8_t(c.a), D = uint8_t(c.D);
            auto job = OnePixel(&s, &d, &a, &D, format);
            BlendAlphaOver32(&job);
            EXPECT_EQ(Channels32(format, d), c.want) << format << " a " << c.a << " D " << c.D;
            EXPECT_EQ(D, c.D);  // the destination alpha is only read
        }
    }
}

TEST(PlaneBlend, AlphaOverAlphaSixteenBit) {
    // (248, 0, 0) at a 128 over (0, 0, 248) with D 255: Ao 255, W 127.
    for (vcPixelFormat format : {PIXFMT_RGB16_SWAPPED, PIXFMT_BGR16}) {
        uint16_t s = Word16(format, {248, 0, 0}), d = Word16(format, {0, 0, 248});
        uint8_t a = 128, D = 255;
        auto job = OnePixel(&s, &d, &a, &D, format);
        BlendAlphaOver16(&job);
        // Adding 127 before dividing by 255 rounds to the nearest value; both channels come to
        // 124.
        const int red = (248 * 128 + 127) / 255, blue = (248 * 127 + 127) / 255;
        // The expected colour goes through Word16 so that it loses the same low bits as a stored
        // pixel: 124 becomes 120.
        EXPECT_EQ(Channels16(format, d), Channels16(format, Word16(format, {red, 0, blue}))) << format;
    }
}
