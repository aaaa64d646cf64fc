// Invert, grey, black and white, colour replacement and palette expansion
// on pixels stated as memory bytes.
#include "pixel/kernels/effect_kernels.h"

#include <gtest/gtest.h>

#include <vector>

#include "pixel/kernels/pixel_bytes.h"

using pixel_bytes::Rgb;
using pixel_bytes::Word32;

TEST(EffectKernels, InvertComplementsEveryBit) {
    // A 2 x 2 area of rows 3 long; the third column stays.
    std::vector<uint32_t> px = {0xFF000000, 0x12345678, 7, 0, 0xFFFFFFFF, 7};
    InvertPixels32(px.data(), 2, 2, 3);
    EXPECT_EQ(px, (std::vector<uint32_t>{0x00FFFFFF, 0xEDCBA987, 7, 0xFFFFFFFF, 0, 7}));
    std::vector<uint16_t> px16 = {0xF800, 0x0000};
    InvertPixels16(px16.data(), 2, 1, 2);
    EXPECT_EQ(px16, (std::vector<uint16_t>{0x07FF, 0xFFFF}));
}

TEST(EffectKernels, GreyAndBlackAndWhite32) {
    struct Case {
        Rgb in;
        int bw;
        Rgb out;
    };
    const Case cases[] = {
        {{255, 255, 255, 9}, 0, {255, 255, 255}},
        {{255, 0, 0, 255}, 0, {76, 76, 76}},
        {{255, 15, 175}, 0, {105, 105, 105}},  // fused multiply-adds round once each
        {{128, 128, 128}, 1, {0, 0, 0}},       // grey 128
        {{129, 129, 129}, 1, {255, 255, 255}}, // grey 129
    };
    for (vcPixelFormat f : {PIXFMT_ARGB32, PIXFMT_BGRA32, PIXFMT_RGBA32, PIXFMT_ABGR32})
        for (const Case& c : cases) {
            uint32_t p = Word32(f, c.in);
            GrayPixels32(&p, 1, 1, f, 1, c.bw);
            EXPECT_EQ(p, Word32(f, c.out)) << "format " << f << " " << c.in.r << "," << c.in.g << "," << c.in.b;
        }
}

TEST(EffectKernels, Grey16) {
    // Native 5-6-5 white: channels 248, 252, 248 give grey 250.
    uint16_t white = 0xFFFF;
    GrayPixels16(&white, 1, 1, PIXFMT_NATIVE16, 1, 0);
    EXPECT_EQ(white, 0xFFDF);
    // The same in the other byte order, and black and white.
    uint16_t swapped = 0xFFFF;
    GrayPixels16(&swapped, 1, 1, PIXFMT_RGB16, 1, 0);
    EXPECT_EQ(swapped, 0xDFFF);
    uint16_t red = 0xF800, bw = 0xFFFF;
    GrayPixels16(&red, 1, 1, PIXFMT_NATIVE16, 1, 1);
    GrayPixels16(&bw, 1, 1, PIXFMT_NATIVE16, 1, 1);
    EXPECT_EQ(red, 0x0000);
    EXPECT_EQ(bw, 0xFFFF);
}

TEST(EffectKernels, ReplacementsChainInListOrder) {
    const uint32_t A = 0x00000A, B = 0x00000B, C = 0x00000C, kEnd = 0xFFFFFFFF;
    struct Case {
        std::vector<uint32_t> pairs;
        uint32_t in, out;
    };
    const Case cases[] = {
        {{A, B, B, C, kEnd}, A, C},
        {{B, C, A, B, kEnd}, A, B},
        {{kEnd, 0, A, B}, A, A},                // an empty list changes nothing
        {{A, B, kEnd}, 0xFF00000A, B},           // alpha never takes part, the new value is whole
        {{A, B, kEnd}, 0x0000000D, 0x0000000D},  // no match keeps the pixel
    };
    for (const Case& c : cases) {
        uint32_t p = c.in;
        ReplaceColors32(1, 1, c.pairs.data(), &p, 1, 0x00FFFFFF);
        EXPECT_EQ(p, c.out) << std::hex << c.in;
    }
    // 16-bit pixels compare whole with the low 16 bits of the list.
    const uint32_t pairs16[] = {0x1000F800, 0x0000001F, 0x1F, 0x07E0, kEnd};
    uint16_t px[] = {0xF800, 0x1234};
    ReplaceColors16(2, 1, pairs16, px, 2);
    EXPECT_EQ(px[0], 0x07E0);
    EXPECT_EQ(px[1], 0x1234);
}

TEST(EffectKernels, PaletteAndHoldAndModify) {
    std::vector<uint32_t> palette(64);
    for (uint32_t i = 0; i < 64; ++i) palette[i] = 0xFF000000 | i * 0x030201;
    palette[0] = 0xFF102030;
    // Plain indices.
    const uint8_t plain[] = {3, 0, 5};
    uint32_t out[3];
    ExpandIndexedPixels(plain, out, palette.data(), 3, 1, 3, 4);
    EXPECT_EQ(out[0], palette[3]);
    EXPECT_EQ(out[1], palette[0]);
    EXPECT_EQ(out[2], palette[5]);
    // Depth 6, two rows: blue 0xA, red 0x5, green 0xF, then load entry 2;
    // the second row starts again from entry 0.
    const uint8_t ham6[] = {0x1A, 0x25, 0x3F, 0x02, 0x00, 0x00, 0x2C, 0, 0, 0};
    uint32_t out6[8];
    ExpandIndexedPixels(ham6, out6, palette.data(), 4, 2, 6, 6);
    EXPECT_EQ(out6[0], 0xFF1020AAu);
    EXPECT_EQ(out6[1], 0xFF5520AAu);
    EXPECT_EQ(out6[2], 0xFF55FFAAu);
    EXPECT_EQ(out6[3], palette[2]);
    EXPECT_EQ(out6[4], 0xFFCC2030u);
    // Depth 8: six bits into the channel's top bits.
    const uint8_t ham8[] = {0x7F, 0xC1};
    uint32_t out8[2];
    ExpandIndexedPixels(ham8, out8, palette.data(), 2, 1, 2, 8);
    EXPECT_EQ(out8[0], 0xFF1020FCu);
    EXPECT_EQ(out8[1], 0xFF1004FCu);
}
