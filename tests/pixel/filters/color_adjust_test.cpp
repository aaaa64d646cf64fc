// Per-pixel colour adjustments: the numbers a person can check by hand.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "pixel/filters/color_adjust.h"
#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/pixel_work.h"

namespace {

using RGB = std::array<int, 3>;

// Packs to 0x00RRGGBB, so {200, 100, 50} becomes 0xC86432. Channels must lie in 0 to 255, or they
// spill into their neighbours.
uint32_t Word(RGB c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]); }
// The top byte is dropped, so comparisons made through this say nothing about alpha.
RGB Channels(uint32_t w) { return {int(w >> 16 & 0xFF), int(w >> 8 & 0xFF), int(w & 0xFF)}; }

TEST(ColorAdjust, Contrast) {
    // The largest channel moves and the others keep their ratio to it: 200 goes to 213, so 100
    // becomes 106.5, cut to 106. Direction 1 moves away from the middle and -1 towards it; 128
    // drops to 127 because the middle is 127.5.
    struct Case {
        RGB in;
        int direction;
        RGB out;
    } cases[] = {{{200, 100, 50}, 1, {213, 106, 53}}, {{200, 100, 50}, -1, {186, 93, 46}},
                 {{64, 64, 64}, 1, {50, 50, 50}},     {{64, 64, 64}, -1, {77, 77, 77}},
                 {{128, 128, 128}, 1, {128, 128, 128}}, {{128, 128, 128}, -1, {127, 127, 127}},
                 {{0, 0, 0}, 1, {0, 0, 0}},           {{255, 255, 255}, 1, {255, 255, 255}},
                 {{255, 0, 0}, 1, {255, 0, 0}}};
    for (const Case& c : cases) {
        uint8_t r = uint8_t(c.in[0]), g = uint8_t(c.in[1]), b = uint8_t(c.in[2]);
        ContrastColor(c.direction, &r, &g, &b);
        EXPECT_EQ((RGB{r, g, b}), c.out) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " " << c.direction;
    }
    // The 32-bit member writes alpha byte 0.
    uint32_t px[2] = {0xFF000000 | Word({200, 100, 50}), 0xFF000000};
    ContrastPixels32(px, 2, 1, 2, PIXFMT_NATIVE32, 1);
    EXPECT_EQ(px[0], Word({213, 106, 53}));
    // Black stays black, so only the cleared alpha byte accounts for the 0.
    EXPECT_EQ(px[1], 0u);
}

TEST(ColorAdjust, Modulate) {
    // 100 leaves a property as it is. Hue 200 is half a turn, red to cyan; brightness 200 takes
    // 128 to 256, limited to 255; saturation 0 leaves the lightness, (200 + 50) / 2 = 125.
    struct Case {
        RGB in;
        int brightness, saturation, hue;
        RGB out;
    } cases[] = {{{255, 0, 0}, 100, 100, 200, {0, 254, 255}},  // truncated toward zero
                 {{128, 128, 128}, 200, 100, 100, {255, 255, 255}},
                 {{200, 100, 50}, 100, 0, 100, {125, 125, 125}},
                 {{200, 100, 50}, 0, 100, 100, {0, 0, 0}}};
    for (const Case& c : cases) {
        int r = c.in[0], g = c.in[1], b = c.in[2];
        // Hue comes first and brightness last, the reverse of the order in Case.
        ModulatePixel(c.hue, c.saturation, c.brightness, &r, &g, &b);
        EXPECT_EQ((RGB{r, g, b}), c.out) << c.brightness << " " << c.saturation << " " << c.hue;
    }
}

// Rows of 16- and 32-bit pixels in several layouts, rows longer than the
// area, widths with pixels left over after the blocks: every pixel as the
// one-pixel rule has it, those beside the area untouched.
template <typename W, typename Run>
void CheckEveryPixel(vcPixelFormat format, Run&& run, void (*rule)(int32_t& r, int32_t& g, int32_t& b)) {
    using P = typename W::Pixel;
    // A fixed seed per format repeats the same pixels in each run.
    std::mt19937 rng(format + 1);
    for (int32_t w : {1, 4, 7, 9, 16, 21}) {
        // The two extra pixels per row reveal a write past the width.
        const int32_t h = 3, row = w + 2;
        std::vector<P> px(size_t(row) * h);
        for (P& p : px) p = P(rng());
        std::vector<P> out = px;
        run(out.data(), w, h, row, format);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < row; ++x) {
                const P in = px[size_t(y * row + x)];
                P want = in;
                if (x < w) {
                    // The expected pixel is rebuilt from three channels alone, so a routine that
                    // carried over the input's alpha would fail here.
                    const uint32_t word = W::ToWork(format, in);
                    int32_t r = W::Red(word), g = W::Green(word), b = W::Blue(word);
                    rule(r, g, b);
                    want = P(W::FromWork(format, W::Pack(r, g, b)));
                }
                // A mismatch returns from this helper only; the caller goes on to its next check.
                ASSERT_EQ(out[size_t(y * row + x)], want) << "format " << format << " width " << w << " at " << x << "," << y;
            }
    }
}

// These are at namespace scope because a rule is a plain function pointer and cannot capture them.
// They must be filled before GammaRule or a gamma job reads them.
uint8_t bright[256], dark[256];
void ModulateRule(int32_t& r, int32_t& g, int32_t& b) { ModulatePixel(140, 70, 120, &r, &g, &b); }
void GammaRule(int32_t& r, int32_t&, int32_t& b) { r = bright[r], b = dark[b]; }

// W, the layouts and both routines must share one pixel size: the jobs take pixels as void*, so
// the compiler does not catch a mix.
template <typename W>
void CheckModulateAndGamma(std::initializer_list<vcPixelFormat> formats, void (*modulate)(const vcModulateJob*),
                           void (*gamma)(const vcGammaJob*)) {
    for (vcPixelFormat f : formats) {
        CheckEveryPixel<W>(f, [&](void* p, int32_t w, int32_t h, int32_t row, vcPixelFormat format) {
            // Brightness, saturation, hue: the numbers have to match ModulateRule, which passes
            // them in reverse.
            const vcModulateJob job{p, w, h, row, format, 120, 70, 140};
            modulate(&job);
        }, ModulateRule);
        CheckEveryPixel<W>(f, [&](void* p, int32_t w, int32_t h, int32_t row, vcPixelFormat format) {
            // The flags select red (1) and blue (4). Green has a table but no flag, so it must
            // stay unchanged, as in GammaRule.
            const vcGammaJob job{p, w, h, row, format, bright, dark, dark, 1 | 4};
            gamma(&job);
        }, GammaRule);
    }
}

TEST(ColorAdjust, ModulateAndGammaInEveryLayout) {
    BuildGammaTable(1.8, bright);
    BuildGammaTable(0.6, dark);
    CheckModulateAndGamma<pixel_work::Work32>({PIXFMT_NATIVE32, PIXFMT_ARGB32, PIXFMT_RGBA32}, ModulatePixels32,
                                              GammaPixels32);
    CheckModulateAndGamma<pixel_work::Work16>({PIXFMT_NATIVE16, PIXFMT_RGB16, PIXFMT_BGR15}, ModulatePixels16,
                                              GammaPixels16);
    // By hand: 5-6-5 white without brightness, and gamma 2 on red.
    uint16_t white = 0xFFFF;
    const vcModulateJob job{&white, 1, 1, 1, PIXFMT_RGB16, 0, 100, 100};
    ModulatePixels16(&job);
    EXPECT_EQ(white, 0);
    // The top five bits hold 8, and 8 << 3 = 64. The result 128 goes back as 128 >> 3 = 16 in the
    // same bits, which is 0x8000.
    uint16_t red = 0x4000;  // red 64 expanded
    uint8_t half[256];
    BuildGammaTable(2.0, half);
    const vcGammaJob gammaJob{&red, 1, 1, 1, PIXFMT_NATIVE16, half, half, half, 1};
    GammaPixels16(&gammaJob);
    EXPECT_EQ(red, 0x8000);  // 64 -> 128
}

TEST(ColorAdjust, GammaSolariseSepia) {
    uint8_t table[256];
    BuildGammaTable(2.0, table);
    EXPECT_EQ(table[64], 128);
    EXPECT_EQ(table[255], 255);
    // The exponent is 1 / gamma, so 0.5 squares the fraction: 255 * (64 / 255)^2 = 16.06, stored
    // as 16.
    BuildGammaTable(0.5, table);
    EXPECT_EQ(table[64], 16);
    BuildGammaTable(0, table);
    EXPECT_EQ(table[200], 0);
    // Red through gamma 2, green untouched, blue to 0.
    uint8_t half[256], zero[256];
    BuildGammaTable(2.0, half);
    BuildGammaTable(0, zero);
    uint32_t px = Word({64, 64, 64});
    const vcGammaJob job{&px, 1, 1, 1, PIXFMT_NATIVE32, half, half, zero, 1 | 4};
    GammaPixels32(&job);
    EXPECT_EQ(Channels(px), (RGB{128, 64, 0}));

    // Channels above the threshold are inverted, the threshold itself is not: 200 becomes 55 and
    // 129 becomes 126, but 128 stays.
    uint32_t sol[2] = {Word({200, 128, 129}), Word({0, 255, 100})};
    SolarizePixels32(sol, 2, 1, 2, PIXFMT_NATIVE32, 128);
    EXPECT_EQ(Channels(sol[0]), (RGB{55, 128, 126}));
    EXPECT_EQ(Channels(sol[1]), (RGB{0, 0, 100}));

    struct Case {
        int threshold;
        RGB out;
    } sepia[] = {{0, {255, 255, 0}}, {255, {0, 36, 36}}};
    for (const Case& c : sepia) {
        uint32_t black = 0;
        SepiaPixels32(&black, 1, 1, 1, PIXFMT_NATIVE32, c.threshold);
        EXPECT_EQ(Channels(black), c.out) << c.threshold;
    }
    // 16-bit pixels work on the expanded channels (248, 252, 248): white
    // solarised is 7, 3, 7, which packs to black.
    uint16_t white = 0xFFFF;
    SolarizePixels16(&white, 1, 1, 1, PIXFMT_RGB16, 128);
    EXPECT_EQ(white, 0);
}

TEST(ColorAdjust, StretchLevels) {
    // 50 pixels of intensity 40 and 50 of 200: the black point is 40 and the
    // white point 200.
    std::vector<uint32_t> px(100);
    for (size_t i = 0; i < px.size(); ++i) px[i] = Word(i < 50 ? RGB{40, 40, 40} : RGB{200, 200, 200}) | 0xFF000000;
    // Two of the 200s become probes. 120 maps to (120 - 40) * 255 / 160 = 127.5, cut to 127. In
    // the next pixel 210 lies above the white point and is limited to 255, while 20 and 40 give 0.
    px[99] = Word({120, 120, 120});
    px[98] = Word({210, 20, 40});
    const vcLevelsJob job{px.data(), 10, 10, 10, 2, 99, PIXFMT_NATIVE32, 4};
    StretchLevelsPixels(&job);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[50], 0xFFFFFFu);
    EXPECT_EQ(Channels(px[99]), (RGB{127, 127, 127}));
    EXPECT_EQ(Channels(px[98]), (RGB{255, 0, 0}));
    // One intensity: colours kept, alpha byte cleared.
    std::vector<uint32_t> flat(9, 0xFF000000 | Word({90, 90, 90}));
    // Black and white point coincide here, which leaves no range to divide by.
    const vcLevelsJob flatJob{flat.data(), 3, 3, 3, 2, 8, PIXFMT_NATIVE32, 4};
    StretchLevelsPixels(&flatJob);
    EXPECT_EQ(flat, std::vector<uint32_t>(9, Word({90, 90, 90})));
}

TEST(ColorAdjust, MonochromeFromIndices) {
    // The old values differ from black and white, so a skipped pixel would show. The index decides
    // the colour: 1 gives black, 0 white.
    uint32_t px[3] = {1, 2, 3};
    const uint8_t index[3] = {1, 0, 1};
    MonochromePixels32(px, 3, 1, 3, PIXFMT_NATIVE32, index, 1);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0xFFFFFFu);
    uint32_t rgba = 5;
    MonochromePixels32(&rgba, 1, 1, 1, PIXFMT_RGBA32, index + 1, 1);
    EXPECT_EQ(FormatToArgb32(PIXFMT_RGBA32, rgba), 0xFFFFFFu);  // white, alpha position 0
    uint16_t s = 5;
    MonochromePixels16(&s, 1, 1, 1, PIXFMT_RGB16, index + 1, 1);
    EXPECT_EQ(s, 0xFFFF);
}

}  // namespace
