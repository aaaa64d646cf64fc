/*
 * Runs the byte-plane and bit-mask kernels on small hand-made buffers and compares the bytes they
 * leave with worked-out values. A mask holds one bit per pixel, the leftmost pixel in a byte's
 * highest bit, while a plane holds one byte per pixel. Buffers are preset with recognisable
 * values, so a write outside the requested area shows up as well as a wrong result. The job
 * structs are filled by position, so these tests depend on the order of their fields.
 */
#include "pixel/kernels/plane_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "pixel/kernels/pixel_bytes.h"
#include "pixel/kernels/pixel_convert.h"

using namespace pixel_bytes;

TEST(PlaneKernels, ColorKeyToMask) {
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_RGBA32}) {
        // Black with alpha 0xFF is the key under the format's colour mask,
        // not under a full mask. Bits beyond the width keep their values.
        const std::vector<uint32_t> px = {Word32(format, {0, 0, 0, 0xFF}), Word32(format, {1, 0, 0}),
                                          Word32(format, {0, 0, 0})};
        uint8_t mask[2] = {0x00, 0xAA};
        // A pixel equal to the key clears its mask bit and a different one sets it. Pixels 0 and 2
        // both count as black here, so the three bits are 0 1 0, or 0x40.
        ColorKeyToMask32(px.data(), mask, 3, 1, 2, Word32(format, {0, 0, 0}), 3, ColorChannelMask32(format));
        EXPECT_EQ(mask[0], 0x40) << format;
        EXPECT_EQ(mask[1], 0xAA);
        // Under a full mask the 0xFF alpha makes pixel 0 differ from the key, so the bits become 1
        // 1 0. The five low bits preset here lie past the width of 3 and survive: 0xC0 | 0x1F =
        // 0xDF.
        mask[0] = 0x1F;
        ColorKeyToMask32(px.data(), mask, 3, 1, 2, Word32(format, {0, 0, 0}), 3, 0xFFFFFFFF);
        EXPECT_EQ(mask[0], 0xDF) << format;
    }
    const std::vector<uint16_t> px16 = {0x1234, 0x0000, 0x1234, 0x1235};
    uint8_t mask16[2 * 2] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Pixel 0 of both rows matches 0x1234 and clears only the top bit, turning 0xFF into 0x7F.
    // 0x1235 is one bit off the key, so its bit stays set.
    ColorKeyToMask16(px16.data(), mask16, 2, 2, 2, 0xABCD1234, 2);  // key's low 16 bits
    EXPECT_EQ(mask16[0], 0x7F);
    EXPECT_EQ(mask16[2], 0x7F);
    EXPECT_EQ(mask16[1], 0xFF);
}

TEST(PlaneKernels, InvertFillAndScale) {
    std::vector<uint8_t> plane = {0x00, 0x0F, 0xFF, 0x80, 7, 7};
    InvertPlane8(plane.data(), 2, 2);
    EXPECT_EQ(plane, (std::vector<uint8_t>{0xFF, 0xF0, 0x00, 0x7F, 7, 7}));
    // Column 1 of rows 1 and 2, in rows of two bytes, is indexes 3 and 5. Only the low eight bits
    // of 0x1AB are stored.
    FillPlane8(plane.data(), 1, 1, 1, 2, 2, 0x1AB);
    EXPECT_EQ(plane, (std::vector<uint8_t>{0xFF, 0xF0, 0x00, 0xAB, 7, 0xAB}));
    const std::vector<uint8_t> src = {255, 1, 128, 200};
    // The rule is value * level / 255, rounded down: 200 at level 128 is 25600 / 255 = 100. 255 at
    // 128 gives exactly 128, where a shift by 8 would give 127.
    struct Case {
        int level;
        std::vector<uint8_t> want;
    } cases[] = {{255, {255, 1, 128, 200}}, {128, {128, 0, 64, 100}}, {0, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> dst(4, 9);
        ScalePlane8(src.data(), dst.data(), c.level, 2, 2);
        EXPECT_EQ(dst, c.want) << c.level;
    }
    std::vector<uint8_t> same = src;  // in place
    ScalePlane8(same.data(), same.data(), 128, 4, 1);
    EXPECT_EQ(same, (std::vector<uint8_t>{128, 0, 64, 100}));
}

TEST(PlaneKernels, FillPlaneThroughAMask) {
    const uint8_t mask[2 * 2] = {0x00, 0x00, 0x28, 0x00};  // row 1: bits 2 and 4
    std::vector<uint8_t> plane(4 * 2, 1);
    // Reading starts at mask bit (2, 1) and writing at plane position (1, 1), three pixels wide.
    // Mask bits 2 to 4 are 1 0 1, so indexes 5 and 7 take 0xFE, the low byte of 0x3FE, and index 6
    // keeps its 1.
    vcPlaneFillJob job{mask, 2, 1, 2, plane.data(), 1, 1, 4, 3, 1, 0x3FE};
    FillPlane8Masked(&job);
    EXPECT_EQ(plane, (std::vector<uint8_t>{1, 1, 1, 1, 1, 0xFE, 1, 0xFE}));
}

TEST(PlaneKernels, AlphaBlitOperations) {
    // Zero is the special value in many of these rows: operations 1, 2 and 4 keep the destination
    // where the source is 0, while 5 and 7 give 0 where the destination is 0. Operation 8 takes
    // only a source of exactly 255. The results of 9 fit s + d - s * d / 255, so 1 over 1 gives 2
    // and 128 over 255 stays 255. The numbers 0 and 42 both copy the source.
    struct Case {
        int op, s, d, value, want;
    } cases[] = {
        {1, 50, 9, 0, 50},    {1, 0, 9, 0, 9},     {2, 50, 9, 0, 205},   {2, 0, 9, 0, 9},
        {3, 1, 9, 0, 255},    {4, 200, 9, 128, 100}, {4, 0, 9, 128, 9}, {5, 50, 9, 0, 205},
        {5, 50, 0, 0, 0},     {6, 1, 9, 77, 77},   {7, 50, 9, 0, 50},    {7, 0, 9, 0, 0},
        {7, 50, 0, 0, 0},     {8, 255, 9, 0, 255}, {8, 254, 9, 0, 9},    {9, 128, 0, 0, 128},
        {9, 128, 255, 0, 255}, {9, 1, 1, 0, 2},    {9, 0, 9, 0, 9},      {9, 255, 9, 0, 255},
        {0, 0, 9, 0, 0},      {42, 17, 9, 0, 17},
    };
    for (const auto& c : cases) {
        // One pixel at (1, 1) of 2 x 2 planes, the others untouched.
        uint8_t src[4] = {3, 3, 3, uint8_t(c.s)}, dst[4] = {4, 4, 4, uint8_t(c.d)};
        vcAlphaBlitJob job{src, 1, 1, dst, 1, 1, 1, 1, 2, 2, c.op, c.value};
        AlphaBlitPixels(&job);
        EXPECT_EQ(dst[3], c.want) << "op " << c.op << " s " << c.s << " d " << c.d;
        EXPECT_EQ(dst[0] + dst[1] + dst[2], 12);
    }
}

TEST(PlaneKernels, BlitMaskedArea) {
    // Source mask row 0 bits 0..3 = 1 0 1 1, read from mask origin (-2, -1)
    // at source (-2, -1); destination at (1, 0).
    const uint8_t src[2] = {0xB0, 0};
    // Source bits 1 0 1 1 land on destination bits 1 to 4, which is 0x58. The clip mask is
    // addressed by destination position, so its clear bit 3 removes 0x10 and leaves 0x48.
    struct Case {
        const char* name;
        bool clip, alpha;
        uint8_t wantMask;
        std::vector<uint8_t> wantAlpha;
    } cases[] = {
        {"mask mode", false, false, 0x58, {}},
        {"mask mode through a clip mask", true, false, 0x48, {}},
        {"alpha mode ignores the clip and clears unset bits", true, true, 0, {9, 200, 0, 255, 255, 9}},
    };
    for (const auto& c : cases) {
        uint8_t dstMask[2] = {0x81, 0x00};
        const uint8_t clip[2] = {0xEF, 0xFF};  // bit 3 clear
        const uint8_t alpha[6] = {1, 200, 255, 255, 255, 1};
        std::vector<uint8_t> dstAlpha(6, 9);
        vcMaskAreaJob job{src, c.alpha ? dstAlpha.data() : dstMask, c.clip ? clip : nullptr, -2, -1, 1, 0, -2, -1,
                          4, 1, c.alpha ? alpha : nullptr, 6, 2, 2, 6};
        BlitMaskedArea(&job);
        if (c.alpha) {
            EXPECT_EQ(dstAlpha, c.wantAlpha) << c.name;
        } else {
            // Bits 0 and 7, preset by 0x81, lie outside the four destination positions and must
            // survive.
            EXPECT_EQ(dstMask[0], c.wantMask | 0x81) << c.name;
        }
    }
}

TEST(PlaneKernels, BlitMaskedAreaAtEveryBitOffset) {
    // Whole-byte steps must give what the bit-by-bit rule gives, for every
    // alignment of source and destination and widths around a byte, a
    // 64-bit word and up to the row's last bit.
    const int rowBytes = 16;
    std::vector<uint8_t> src(rowBytes), clip(rowBytes), alpha(128);
    for (int i = 0; i < rowBytes; ++i) {
        src[size_t(i)] = uint8_t(0x9D ^ (i * 0x3B));
        clip[size_t(i)] = uint8_t(0xE6 ^ (i * 0x51));
    }
    for (int i = 0; i < 128; ++i) alpha[size_t(i)] = uint8_t(i + 1);
    auto bit = [](const std::vector<uint8_t>& row, int k) { return (row[size_t(k >> 3)] >> (7 - (k & 7))) & 1; };
    // The largest case, offset 8 with width 120, ends exactly at bit 128, the end of the 16-byte
    // row.
    for (int srcBit = 0; srcBit < 9; ++srcBit)
        for (int dstBit = 0; dstBit < 9; ++dstBit)
            for (int width : {1, 7, 8, 9, 16, 17, 30, 64, 65, 71, 119, 120})
                for (int withClip : {0, 1}) {
                    std::vector<uint8_t> mask(rowBytes, 0x5A), plane(128, 0xEE);
                    vcMaskAreaJob job{src.data(), mask.data(), withClip ? clip.data() : nullptr, 0, 0, dstBit, 0,
                                      srcBit, 0, width, 1, nullptr, 128, rowBytes, rowBytes, 128};
                    BlitMaskedArea(&job);
                    // Setting the alpha pointer switches the same job to alpha mode, so the second
                    // run expects the remaining fields to be as they were for the first.
                    job.dstPlane = plane.data();
                    job.alpha = alpha.data();
                    BlitMaskedArea(&job);
                    for (int k = 0; k < rowBytes * 8; ++k) {
                        const bool inside = k >= dstBit && k < dstBit + width;
                        // Inside the area a clear source or clip bit gives 0 even where the preset
                        // 0x5A had a 1; outside it the preset bit stays.
                        const int want = inside ? bit(src, srcBit + k - dstBit) && (!withClip || bit(clip, k))
                                                : bit(std::vector<uint8_t>(rowBytes, 0x5A), k);
                        ASSERT_EQ(bit(mask, k), want) << srcBit << " " << dstBit << " " << width << " " << k;
                    }
                    for (int k = 0; k < 128; ++k) {
                        const bool inside = k >= dstBit && k < dstBit + width;
                        // Alpha is read at the destination position k, not at the source bit, and
                        // the clip mask plays no part.
                        const int want = !inside ? 0xEE : bit(src, srcBit + k - dstBit) ? alpha[size_t(k)] : 0;
                        ASSERT_EQ(plane[size_t(k)], want) << srcBit << " " << dstBit << " " << width << " " << k;
                    }
                }
}

TEST(PlaneKernels, CombinePlaneIntoMask) {
    // Plane bytes 255 (opaque), 254, 0, 255 over mask bits 1 1 0 0.
    const uint8_t plane[4] = {255, 254, 0, 255};
    // Only 255 counts as opaque, so the plane gives 1 0 0 1. Modes 0 and 2 store that, 1 stores
    // its inverse, 3 XORs it with the mask (1100 ^ 1001 = 0101, or 0x50) and 5 ORs it. Modes 4, 6
    // and -1 leave the mask alone.
    struct Case {
        int mode;
        uint8_t want;
    } cases[] = {{0, 0x90}, {2, 0x90}, {1, 0x60}, {3, 0x50}, {5, 0xD0}, {4, 0xC0}, {6, 0xC0}, {-1, 0xC0}};
    for (const auto& c : cases) {
        uint8_t mask[2] = {0xC0, 0x00};
        vcPlaneMaskRect rect{0, 0, 0, 0, 4, 1};
        CombinePlaneIntoMask(plane, mask, 4, 2, c.mode, &rect);
        EXPECT_EQ(mask[0], c.want) << c.mode;
    }
}
