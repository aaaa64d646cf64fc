/*
 * Checks the reading of pixels into 32-bit ARGB numbers and the copying of their alpha into a byte
 * plane. Sources are given as memory bytes or numbered pixels, so the expected output shows both
 * the channel order and which pixels were picked. Outputs are prefilled where untouched places
 * matter.
 */
#include "pixel/kernels/argb_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

TEST(ArgbRead, ReadPixelsByFormat) {
    struct Case {
        vcPixelFormat format;
        std::vector<uint8_t> bytes;
        uint32_t argb;
    } cases[] = {
        {PIXFMT_BGRA32, {0x11, 0x22, 0x33, 0x44}, 0x44332211},
        {PIXFMT_ARGB32, {0x44, 0x33, 0x22, 0x11}, 0x44332211},
        {PIXFMT_RGBA32, {0x11, 0x22, 0x33, 0x44}, 0x00112233},
        {PIXFMT_ABGR32, {0x44, 0x33, 0x22, 0x11}, 0x00112233},
        {PIXFMT_RGB16_SWAPPED, {0xFF, 0xFF}, 0x00F8FCF8},
        {PIXFMT_RGB16_SWAPPED, {0x00, 0xF8}, 0x00F80000},
    };
    for (const auto& c : cases) {
        uint32_t out = 0xEEEEEEEE;
        const int32_t rect[4] = {0, 0, 1, 1};
        // The byte count of a case doubles as its pixel size, 4 or 2. Five- and six-bit channels
        // are only shifted up, so white reads as F8FCF8.
        ReadPixelsARGB(c.bytes.data(), &out, rect, 1, int32_t(c.bytes.size()), c.format);
        EXPECT_EQ(out, c.argb) << c.format;
    }
    // Other formats write nothing.
    for (vcPixelFormat f : {PIXFMT_RGB16, PIXFMT_RGB15, PIXFMT_RGB24, PIXFMT_ALPHA8}) {
        uint8_t px[4] = {1, 2, 3, 4};
        uint32_t out = 0xEEEEEEEE;
        const int32_t rect[4] = {0, 0, 1, 1};
        // Both pixel sizes are tried, so neither lets an unsupported format through.
        ReadPixelsARGB(px, &out, rect, 1, 2, f);
        ReadPixelsARGB(px, &out, rect, 1, 4, f);
        EXPECT_EQ(out, 0xEEEEEEEEu) << f;
    }
}

TEST(ArgbRead, ReadsTheRectangleRowAfterRow) {
    // 16-bit buffer, row length 5; the rect at (2, 3) starts at pixel 3 * 5 + 2.
    std::vector<uint16_t> px(5 * 5);
    // Indices up to 24 fit the five-bit red field, so each pixel names its own place.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t(i << 11);  // red field = index
    const int32_t rect[4] = {2, 3, 2, 2};
    std::vector<uint32_t> out(4);
    ReadPixelsARGB(px.data(), out.data(), rect, 5, 2, PIXFMT_RGB16_SWAPPED);
    EXPECT_EQ(out, (std::vector<uint32_t>{17u << 19, 18u << 19, 22u << 19, 23u << 19}));
}

TEST(ArgbRead, ExtractAlphaPlane) {
    const std::vector<uint32_t> px = {0x80FFFFFF, 0x00000000, 0x12345678, 0xFF000000, 0x7F000001, 0xFFFFFFFF};
    std::vector<uint8_t> plane(4 * 2, 9);
    // Starting at element 1 with rows of 3, the 2 x 2 area takes elements 1, 2, 4 and 5. Plane
    // rows are 4 bytes long, and their last two keep the 9.
    ExtractAlphaPlane(px.data() + 1, 2, 2, 3, plane.data(), 4);
    EXPECT_EQ(plane, (std::vector<uint8_t>{0x00, 0x12, 9, 9, 0x7F, 0xFF, 9, 9}));
}
