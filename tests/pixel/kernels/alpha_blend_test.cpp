/*
 * Runs the blending kernels on small hand-built jobs and compares the pixels they leave with a
 * rule worked out here channel by channel. The usual path is to pack colours into a pixel format,
 * point a job at local buffers, call the kernel, then unpack the result and compare. The kernels
 * write in place, so inputs needed for a second run are copied or set again first. In the plain
 * coverage blend, alpha 0 keeps the pixel, 255 copies the source whole, and values between go
 * through the rule.
 */
#include "pixel/kernels/alpha_blend.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <vector>

#include "pixel/kernels/pixel_bytes.h"

using namespace pixel_bytes;

namespace {

// d + ((s - d) * a >> 8) per channel, alpha 0.
Rgb BlendRule(Rgb d, Rgb s, int a) {
    // The shift rounds down, also for negative differences, so falling channels can move one step
    // further than rising ones: at 254, 0 towards 200 gives 198, while 200 towards 0 gives 200 -
    // 199 = 1. At 255 the rule stops short of the source (0 towards 200 gives 199), so full
    // coverage has to be expected as a plain set.
    auto ch = [a](int dc, int sc) { return dc + (((sc - dc) * a) >> 8); };
    return {ch(d.r, s.r), ch(d.g, s.g), ch(d.b, s.b), 0};
}

// From kDst to kColor red rises while green and blue fall, which covers both signs of the
// difference. The fourth values differ, so a pixel copied whole expects its source's own alpha
// where a blended one expects 0.
const Rgb kDst{0, 100, 200, 0x44};
const Rgb kColor{200, 52, 0, 0x99};
const Rgb kTexture{10, 220, 130, 0x33};

struct BlitCase {
    const char* name;
    int mode;
    int srcAlpha;   // A (mode 3: the 16-bit coverage element)
    int dstAlpha;   // D before
    bool texture;
    Rgb want;       // 32-bit result channels
    int wantD;      // D after
};

// One pixel through BltAlphaPixels32 in `format`; returns the channels and D.
Rgb Blit32(vcPixelFormat format, const BlitCase& c, int* dOut) {
    uint32_t dst = Word32(format, kDst), tex = Word32(format, kTexture);
    // Both alpha inputs come from the same number, but A keeps only its low byte: for 0x100 A is 0
    // and coverage is 256. The mode 3 cases with 0x100 can therefore pass only if the 16-bit
    // element is read.
    uint8_t A = uint8_t(c.srcAlpha), D = uint8_t(c.dstAlpha);
    uint16_t coverage = uint16_t(c.srcAlpha);
    vcBltAlphaJob job{};
    job.dstPixels = &dst;
    job.dstRowLength = 1;
    job.width = job.height = 1;
    job.srcAlpha = &A;
    job.dstAlpha = &D;
    job.srcAlphaRowSize = job.dstAlphaRowSize = 1;
    job.format = format;
    job.color = Word32(format, kColor);
    job.mode = c.mode;
    job.level = 255;
    job.coverage = &coverage;
    job.coverageRowSize = 1;
    // A null texture makes the kernel draw with job.color. The colour is filled in either way,
    // because the mode 3 cases expect it even when a texture is given.
    job.texture = c.texture ? &tex : nullptr;
    job.textureRowLength = 1;
    // The kernel writes through the pointers to dst and D, so both are read only after this call.
    BltAlphaPixels32(&job);
    *dOut = D;
    return Channels32(format, dst);
}

}  // namespace

// Modes 1 and 4 blend and leave D alone; mode 4 counts to 64, so 63 is weighted as 63 * 4 = 252.
// Modes 2 and 3 also move D towards the incoming alpha by the same rule: from 100 at alpha 200 it
// becomes 100 + (100 * 200 >> 8) = 178. Over D 0 they set the pixel instead of blending it. Mode 0
// and the unknown mode 9 set the pixel even at a small alpha such as 1 or 3.
TEST(AlphaBlend, BltAlphaPixelsModes) {
    const Rgb colorKept = kColor, texKept = kTexture;
    const BlitCase cases[] = {
        {"coverage 255 sets the colour", 1, 255, 7, false, colorKept, 7},
        {"coverage 254 blends", 1, 254, 7, false, BlendRule(kDst, kColor, 254), 7},
        {"coverage 0 keeps", 1, 0, 7, false, kDst, 7},
        {"coverage 255 sets the texture", 1, 255, 7, true, texKept, 7},
        {"coverage 128 blends the texture", 1, 128, 7, true, BlendRule(kDst, kTexture, 128), 7},
        {"65 levels: 64 sets", 4, 64, 7, false, colorKept, 7},
        {"65 levels: 63 blends by 252", 4, 63, 7, false, BlendRule(kDst, kColor, 252), 7},
        {"65 levels: 0 keeps", 4, 0, 7, false, kDst, 7},
        {"destination alpha 0: set, D = A", 2, 200, 0, false, colorKept, 200},
        {"destination alpha 100: blend, D = 178", 2, 200, 100, false, BlendRule(kDst, kColor, 200), 178},
        {"with destination alpha, A 0 keeps", 2, 0, 100, false, kDst, 100},
        {"16-bit coverage 0x80, D 0: colour, D = t", 3, 0x80, 0, true, colorKept, 0x80},
        {"16-bit coverage 0x80, D 100: the colour blends", 3, 0x80, 100, true, BlendRule(kDst, kColor, 0x80),
         ((((0x80 - 100) * 0x80) >> 8) + 100)},
        // Summed coverage above 255 is full coverage (the wrapped low byte would be 0).
        {"16-bit coverage 0x100, D 0", 3, 0x100, 0, false, colorKept, 255},
        // Full coverage is opaque over any destination alpha: nothing below shows through.
        {"16-bit coverage 0x100, D 100: the colour is set", 3, 0x100, 100, false, colorKept, 255},
        {"16-bit coverage 255, D 100: the colour is set, not the texture", 3, 255, 100, true, colorKept, 255},
        {"destination alpha 100, A 255: set, D = 255", 2, 255, 100, false, colorKept, 255},
        {"destination alpha 100, A 255: the texture is set", 2, 255, 100, true, texKept, 255},
        {"16-bit coverage 0 keeps", 3, 0, 100, false, kDst, 100},
        {"set through alpha", 0, 1, 7, false, colorKept, 7},
        {"set through alpha, A 0 keeps", 0, 0, 7, false, kDst, 7},
        {"unknown modes set through alpha", 9, 3, 7, true, texKept, 7},
    };
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        for (const auto& c : cases) {
            int d = -1;
            // Blit32 fills d, so this check has to come before the one on D.
            EXPECT_EQ(Blit32(format, c, &d), c.want) << c.name << " in " << format;
            EXPECT_EQ(d, c.wantD) << c.name << " in " << format;
        }
    }
}

TEST(AlphaBlend, LevelScalesWhatModesTwoAndThreeWriteIntoTheDestinationAlpha) {
    for (int mode : {2, 3}) {
        uint32_t dst = 0;
        uint8_t A = 200, D = 0;
        uint16_t coverage = 200;
        vcBltAlphaJob job{};
        job.dstPixels = &dst;
        job.dstRowLength = job.width = job.height = 1;
        job.srcAlpha = &A;
        job.dstAlpha = &D;
        job.srcAlphaRowSize = job.dstAlphaRowSize = job.coverageRowSize = 1;
        job.format = PIXFMT_BGRA32;
        job.mode = mode;
        job.level = 128;
        job.coverage = &coverage;
        BltAlphaPixels32(&job);
        // Over D 0 the incoming alpha is taken as it is and then scaled: 200 * 128 / 255 = 100,
        // rounded down.
        EXPECT_EQ(D, 200 * 128 / 255) << mode;
        D = 100;
        BltAlphaPixels32(&job);
        // The blend comes first and the scaling second: 100 + 78 = 178, then 178 * 128 / 255 = 89.
        // Scaling 200 down to 100 before the blend would leave D at 100.
        EXPECT_EQ(D, ((((200 - 100) * 200) >> 8) + 100) * 128 / 255) << mode;
        // Mode 2 reads A and mode 3 reads coverage, so both are raised to 255. D is set again
        // because the run before left its scaled result there.
        A = 255, coverage = 255, D = 100;
        BltAlphaPixels32(&job);
        EXPECT_EQ(D, 128) << mode << ": full coverage";
    }
}

TEST(AlphaBlend, MissingPlanesDrawNothing) {
    for (int mode : {0, 1, 2, 3, 4}) {
        uint32_t dst = 0x01020304;
        uint8_t A = 255;
        vcBltAlphaJob job{};
        job.dstPixels = &dst;
        job.dstRowLength = job.width = job.height = 1;
        job.srcAlpha = mode == 3 ? &A : nullptr;  // mode 3 reads coverage, the others need A
        job.srcAlphaRowSize = 1;
        // White differs from dst in every byte, so anything drawn would show. The destination
        // alpha and coverage pointers stay null from the job's initialisation.
        job.color = 0xFFFFFFFF;
        job.mode = mode;
        job.level = 255;
        job.format = PIXFMT_BGRA32;
        BltAlphaPixels32(&job);
        EXPECT_EQ(dst, 0x01020304u) << mode;
    }
}

TEST(AlphaBlend, SixteenBitBltInWorkingAndByteSwappedLayouts) {
    const Rgb d{0, 100, 200}, s{200, 52, 0};
    for (vcPixelFormat format : {PIXFMT_RGB16_SWAPPED, PIXFMT_RGB16, PIXFMT_RGB15}) {
        // Packing drops low bits, so the expected blend starts from the channels a stored pixel
        // really holds, not from d and s.
        const Rgb dc = Channels16(format, Word16(format, d)), sc = Channels16(format, Word16(format, s));
        // Modes 2 and 3 over a destination alpha that is not 0 follow the
        // same rule: full coverage sets the colour.
        for (int mode : {1, 2, 3})
            for (int a : {0, 1, 128, 254, 255}) {
                uint16_t dst = Word16(format, d);
                uint8_t A = uint8_t(a), D = 100;
                uint16_t coverage = uint16_t(a);
                vcBltAlphaJob job{};
                job.dstPixels = &dst;
                job.dstRowLength = job.width = job.height = 1;
                job.srcAlpha = &A;
                job.dstAlpha = &D;
                job.srcAlphaRowSize = job.dstAlphaRowSize = job.coverageRowSize = 1;
                job.coverage = &coverage;
                job.format = format;
                job.color = Word16(format, s);
                job.mode = mode;
                job.level = 255;
                BltAlphaPixels16(&job);
                // At 128, red goes from 0 to 100, which a five-bit field can only hold as 96. The
                // expected value is therefore packed and unpacked like the result.
                Rgb want = a == 0 ? dc : a == 255 ? sc : BlendRule(dc, sc, a);
                // The result is packed: the working channels keep their top bits.
                want = Channels16(format, Word16(format, want));
                EXPECT_EQ(Channels16(format, dst), want) << format << " mode " << mode << " a " << a;
            }
    }
}

TEST(AlphaBlend, NativeCoverageRowsMatchTheBlendRuleOnEveryPixel) {
    // Random pixels and levels over rows of every length remainder, so the
    // eight- and four-pixel paths and the tail are checked against the rule,
    // from a texture and from one colour.
    std::mt19937 rng(7);
    // The widths reach each step alone and together: 3 is tail only, 8 is one full group, and 15
    // splits into 8 + 4 + 3.
    for (int width : {1, 3, 4, 7, 8, 12, 15, 64, 1031})
    for (bool textured : {true, false}) {
        const int height = 97;
        std::vector<uint32_t> dst(size_t(width) * height), tex(dst.size());
        std::vector<uint8_t> alpha(dst.size());
        const uint32_t color = rng();
        for (size_t i = 0; i < dst.size(); ++i) {
            dst[i] = rng();
            // For the one-colour run tex is filled with that colour, so the expected values below
            // are worked out the same way for both runs.
            tex[i] = textured ? uint32_t(rng()) : color;
            uint32_t r = rng() % 8;  // runs of 0 and 255 as glyph coverage has
            alpha[i] = uint8_t(r == 0 ? 0 : r == 1 ? 255 : rng());
        }
        std::vector<uint32_t> want(dst.size());
        for (size_t i = 0; i < dst.size(); ++i) {
            Rgb d = Channels32(PIXFMT_BGRA32, dst[i]), s = Channels32(PIXFMT_BGRA32, tex[i]);
            // Alpha 0 and 255 keep the whole word, top byte included; a blended pixel gets 0
            // there.
            want[i] = alpha[i] == 0 ? dst[i] : alpha[i] == 255 ? tex[i] : Word32(PIXFMT_BGRA32, BlendRule(d, s, alpha[i]));
        }
        vcBltAlphaJob job{};
        job.dstPixels = dst.data();
        job.dstRowLength = width;
        job.width = width;
        job.height = height;
        job.srcAlpha = alpha.data();
        job.srcAlphaRowSize = width;
        job.format = PIXFMT_BGRA32;
        job.mode = 1;
        job.color = color;
        job.texture = textured ? tex.data() : nullptr;
        job.textureRowLength = width;
        // The blit overwrites dst, so the untouched pixels are saved first as the starting point
        // for the second kernel.
        std::vector<uint32_t> plane = dst;
        BltAlphaPixels32(&job);
        EXPECT_EQ(dst, want) << width << (textured ? " textured" : " one colour");
        if (!textured) continue;
        // The alpha-plane blend runs the same rule.
        vcPixelRoutineJob routine{};
        routine.srcPixels = tex.data();
        routine.srcRowLength = routine.dstRowLength = width;
        routine.dstPixels = plane.data();
        routine.width = width;
        routine.height = height;
        routine.firstPlane = alpha.data();
        routine.firstPlaneRowSize = width;
        routine.format = PIXFMT_BGRA32;
        BlendAlphaPlane32(&routine);
        EXPECT_EQ(plane, want) << width;
    }
}

TEST(AlphaBlend, BlendAlphaPlaneThroughTheSourcePlane) {
    struct Case {
        int a;
        Rgb want;
    };
    const Rgb src{255, 0, 0, 0x55}, dst{0, 0, 255, 0x66};
    // At 128 red rises to 255 * 128 >> 8 = 127 and blue falls by 128 to 127, both 0x7F. At 1 red
    // stays 0, but blue already drops to 254 because the negative difference rounds down.
    const Case cases[] = {{128, {0x7F, 0, 0x7F, 0}}, {0, dst}, {255, src}, {1, BlendRule(dst, src, 1)}};
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_RGBA32}) {
        for (const auto& c : cases) {
            // The plane lies over the source at (plane x, plane y) = (1, 0).
            uint32_t s[2] = {0, Word32(format, src)}, d = Word32(format, dst);
            uint8_t plane[2] = {0, uint8_t(c.a)};
            vcPixelRoutineJob job{};
            job.srcPixels = s;
            // Column 0 holds 0 in both the source and the plane, so a kernel that ignored either
            // offset would miss the expected blend.
            job.srcX = job.planeX = 1;
            job.srcRowLength = 2;
            job.dstPixels = &d;
            job.dstRowLength = 1;
            job.width = job.height = 1;
            job.firstPlane = plane;
            job.firstPlaneRowSize = 2;
            job.format = format;
            BlendAlphaPlane32(&job);
            EXPECT_EQ(Channels32(format, d), c.want) << format << " a " << c.a;
        }
    }
}

TEST(AlphaBlend, MixPixelsCrossFadesIntoTheSecondBuffer) {
    const Rgb p{200, 40, 0, 0x11}, q{0, 100, 250, 0x22};
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ABGR32}) {
        // The weight of the second buffer is 255 - level. Level 255 gives the first colour
        // exactly, but level 0 does not quite reach the second: green goes from 40 to 40 + (60 *
        // 255 >> 8) = 99, not 100. A clear mask bit leaves the second buffer's pixel as it was.
        struct Case {
            int level;
            bool maskSet;
            Rgb want;
        } cases[] = {
            {255, true, {200, 40, 0, 0}},
            {0, true, BlendRule(p, q, 255)},
            {100, true, BlendRule(p, q, 155)},
            {100, false, q},
        };
        for (const auto& c : cases) {
            uint32_t first = Word32(format, p), second[2] = {Word32(format, q), Word32(format, q)};
            // Mask bit offset 9: bit 9 of the row is bit 6 of byte 1.
            uint8_t mask[2] = {0xFF, uint8_t(c.maskSet ? 0x40 : 0xBF)};
            vcMixRecord record{&first, &second[0], mask, 9};
            MixPixels32(&record, 1, 1, c.level, format, 1, 1, 2);
            EXPECT_EQ(Channels32(format, second[0]), c.want) << format << " level " << c.level;
            // The area is one pixel wide, so the next pixel must not change.
            EXPECT_EQ(second[1], Word32(format, q));
        }
    }
    // 16-bit, no mask: level 255 copies the first buffer's colour.
    uint16_t first = Word16(PIXFMT_RGB16, {248, 252, 0}), second = Word16(PIXFMT_RGB16, {0, 0, 248});
    vcMixRecord record{&first, &second, nullptr, 0};
    MixPixels16(&record, 1, 1, 255, PIXFMT_RGB16, 1, 1, 0);
    // Whole words can be compared because 248 and 252 fit the five- and six-bit fields without
    // loss.
    EXPECT_EQ(second, first);
}

// Whole native rows without a mask take a four-pixel path: the same
// rule, tail pixels included, at every level.
TEST(AlphaBlend, MixPixelsNativeRowsFollowTheRule) {
    // Seven pixels make one group of four and a tail of three.
    uint32_t first[7], second[7];
    for (uint32_t i = 0; i < 7; ++i) {
        // The factors keep each channel within 0 to 255 for i up to 6, so none spills into its
        // neighbour. Both top bytes are nonzero, while the expected result has 0 there.
        first[i] = 0xFF000000u | (i * 37u) << 16 | (255 - i * 30u) << 8 | (i * 11u);
        second[i] = 0x12000000u | (250 - i * 20u) << 16 | (i * 29u) << 8 | (200u - i);
    }
    for (int level : {0, 1, 100, 254, 255}) {
        uint32_t out[7];
        // The second buffer is input and output at once, so each level starts from a fresh copy.
        std::memcpy(out, second, sizeof out);
        vcMixRecord record{first, out, nullptr, 0};
        MixPixels32(&record, 7, 1, level, PIXFMT_NATIVE32, 7, 7, 0);
        for (int i = 0; i < 7; ++i) {
            uint32_t want = 0;
            for (int shift : {16, 8, 0}) {
                const int d = int(first[i] >> shift & 0xFF), s = int(second[i] >> shift & 0xFF);
                want |= uint32_t(d + (((s - d) * (255 - level)) >> 8)) << shift;
            }
            EXPECT_EQ(out[i], want) << "level " << level << " pixel " << i;
        }
    }
}

TEST(AlphaBlend, BlendRectColor) {
    // 16-bit: white at level 128 on black gives 124, 126, 124, i.e. 0x7BEF.
    for (vcPixelFormat format : {PIXFMT_RGB16_SWAPPED, PIXFMT_RGB16}) {
        std::vector<uint16_t> px(3 * 2, 0);
        // The rectangle is 2 x 1 at (1, 1) in rows of 3, so it covers elements 1 * 3 + 1 = 4 and
        // 5; the four before it stay black.
        vcBlendRectJob job{px.data(), 1, 1, 2, 1, 0xFFFF, 128, 3, format};
        BlendRectColor16(&job);
        uint16_t want = 0x7BEF;
        if (format == PIXFMT_RGB16) want = uint16_t(want << 8 | want >> 8);
        EXPECT_EQ(px, (std::vector<uint16_t>{0, 0, 0, 0, want, want})) << format;
    }
    // 32-bit: the colour's alpha is unused; written pixels get alpha 0,
    // also where no channel changed.
    for (vcPixelFormat format : {PIXFMT_BGRA32, PIXFMT_ARGB32}) {
        const Rgb d{10, 200, 0x80, 0xFF};
        uint32_t px[2] = {Word32(format, d), Word32(format, d)};
        // The colour is the same ARGB number for both formats. Red 10 and green 200 equal the
        // destination's, so only blue moves: 128 + (127 * 77 >> 8) = 166.
        vcBlendRectJob job{px, 0, 0, 1, 1, 0xAA0AC8FF, 77, 2, format};
        BlendRectColor32(&job);
        EXPECT_EQ(Channels32(format, px[0]), BlendRule(d, {10, 200, 0xFF}, 77)) << format;
        EXPECT_EQ(px[1], Word32(format, d));
        vcBlendRectJob zero{px, 0, 0, 1, 1, 0, 0, 2, format};
        BlendRectColor32(&zero);
        EXPECT_EQ(Channels32(format, px[0]).a, 0);
    }
}
