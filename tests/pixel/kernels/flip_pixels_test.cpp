// Mirroring in place: colour, whole mask rows or mask bits within the
// width, and alpha bytes; odd sizes keep their middle.
#include "pixel/kernels/flip_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Image {
    std::vector<uint32_t> px;
    std::vector<uint8_t> mask, alpha, scratch;
    vcFlipJob Job(int32_t w, int32_t h, int32_t rowLength, int32_t direction) {
        return {px.data(), w, h, rowLength, mask.data(), 2, alpha.data(), 4, direction, 4, scratch.data()};
    }
};

}  // namespace

TEST(FlipPixels, UpsideDown) {
    // 3 x 3 in rows of 4; the fourth column, mask padding and the fourth
    // alpha byte belong to the rows too, but only the mask swaps them.
    Image im{{1, 2, 3, 90, 4, 5, 6, 91, 7, 8, 9, 92},
             {0x81, 0x01, 0x40, 0x02, 0x20, 0x03},
             {1, 2, 3, 50, 4, 5, 6, 51, 7, 8, 9, 52},
             {}};
    const vcFlipJob job = im.Job(3, 3, 4, 0);
    FlipPixels(&job);
    EXPECT_EQ(im.px, (std::vector<uint32_t>{7, 8, 9, 90, 4, 5, 6, 91, 1, 2, 3, 92}));
    EXPECT_EQ(im.mask, (std::vector<uint8_t>{0x20, 0x03, 0x40, 0x02, 0x81, 0x01}));
    EXPECT_EQ(im.alpha, (std::vector<uint8_t>{7, 8, 9, 50, 4, 5, 6, 51, 1, 2, 3, 52}));
    // One row, or none, stays as it is.
    Image one{{1, 2}, {0x80, 0}, {5, 6, 0, 0}, {}};
    for (int32_t h : {1, 0}) {
        const vcFlipJob j = one.Job(2, h, 2, 0);
        FlipPixels(&j);
        EXPECT_EQ(one.px, (std::vector<uint32_t>{1, 2}));
    }
}

TEST(FlipPixels, LeftForRight) {
    // A row of 10 pixels (a long one tests the vector path, below).
    Image im;
    for (uint32_t x = 0; x < 10; ++x) im.px.push_back(x);
    // Bits 0-9 are 1100000001, bits 10-15 101011 and stay.
    im.mask = {0xC0, 0x6B};
    im.alpha = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    im.scratch.resize(2);
    vcFlipJob job = im.Job(10, 1, 10, 1);
    job.alphaRowSize = 12;
    FlipPixels(&job);
    EXPECT_EQ(im.px, (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(im.mask, (std::vector<uint8_t>{0x80, 0xEB}));
    EXPECT_EQ(im.alpha, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11}));
}

TEST(FlipPixels, LongRowsOfEitherSize) {
    for (int32_t w : {1, 7, 8, 9, 16, 17, 33, 100}) {
        std::vector<uint32_t> px32(size_t(w) + 1, 0xEEEE);
        std::vector<uint16_t> px16(size_t(w) + 1, 0xEE);
        for (int32_t x = 0; x < w; ++x) px32[size_t(x)] = px16[size_t(x)] = uint16_t(x);
        vcFlipJob job{px32.data(), w, 1, w + 1, nullptr, 0, nullptr, 0, 1, 4, nullptr};
        FlipPixels(&job);
        job.pixels = px16.data();
        job.bytesPerPixel = 2;
        FlipPixels(&job);
        for (int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(px32[size_t(x)], uint32_t(w - 1 - x)) << w;
            EXPECT_EQ(px16[size_t(x)], w - 1 - x) << w;
        }
        EXPECT_EQ(px32[size_t(w)], 0xEEEEu);
        EXPECT_EQ(px16[size_t(w)], 0xEE);
    }
    // Three bytes a pixel: the colour is left alone.
    std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    const vcFlipJob job{rgb.data(), 2, 1, 2, nullptr, 0, nullptr, 0, 1, 3, nullptr};
    FlipPixels(&job);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}
