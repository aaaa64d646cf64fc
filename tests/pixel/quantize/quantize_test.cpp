// The colour quantiser: the exact pass, median cut with its inverse map,
// dithering, transparency, every pixel format and running out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/quantize/quantize.h"
#include "pixel/quantize/quantize_work.h"

namespace {

// A native 32-bit picture (bytes B, G, R, A) and what the quantiser made of it.
struct Picture {
    int32_t width, height;
    std::vector<uint32_t> words;  // 0xAARRGGBB
};

struct Result {
    int32_t ok;
    int32_t size;
    int32_t transparentIndex;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> map;
};

Result Quantize(const Picture& p, int32_t wanted, int32_t transparent = -1, int32_t reserve = 0, int32_t dither = 0) {
    Result r{0, wanted, -7, std::vector<uint32_t>(256, 0xABCDEF), std::vector<uint8_t>(p.words.size(), 0xEE)};
    r.ok = QuantizePixels(p.words.data(), PIXFMT_NATIVE32, 4, p.width, p.height, p.width, r.map.data(),
                          r.palette.data(), &r.size, transparent, reserve, dither, &r.transparentIndex);
    return r;
}

// n distinct colours, each in a histogram cell of its own, alpha random.
Picture Distinct(int32_t n, int32_t width) {
    Picture p{width, (n + width - 1) / width, {}};
    std::mt19937 rng(7);
    for (int32_t i = 0; i < p.width * p.height; ++i) {
        const uint32_t k = uint32_t(i % n);
        const uint32_t r = (k & 7) * 32 + 3, g = ((k >> 3) & 7) * 32 + 5, b = ((k >> 6) & 7) * 32 + 1;
        p.words.push_back((rng() & 0xFF000000u) | r << 16 | g << 8 | b);
    }
    return p;
}

TEST(Quantize, ExactPaletteInOrderOfFirstAppearance) {
    Picture p = Distinct(200, 16);  // 208 pixels: the first 8 colours come back
    Result r = Quantize(p, 256);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.size, 200);
    EXPECT_EQ(r.transparentIndex, -1);
    for (int32_t i = 0; i < int32_t(p.words.size()); ++i) {
        EXPECT_EQ(r.map[size_t(i)], i % 200);
        EXPECT_EQ(r.palette[r.map[size_t(i)]], p.words[size_t(i)] & 0xFFFFFF);  // alpha plays no part
    }
    // With the reserve flag one entry more, written black.
    r = Quantize(p, 256, -1, 1);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.size, 201);
    EXPECT_EQ(r.palette[200], 0u);
    // A transparent colour that occurs is found in the palette.
    r = Quantize(p, 256, int32_t(p.words[37] & 0xFFFFFF));
    EXPECT_EQ(r.transparentIndex, 37);
    // A single colour: one entry and a map of zeros.
    Picture one{5, 3, std::vector<uint32_t>(15, 0xFF123456)};
    r = Quantize(one, 256);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.size, 1);
    EXPECT_EQ(r.palette[0], 0x123456u);
    EXPECT_EQ(r.map, std::vector<uint8_t>(15, 0));
}

// Every pixel maps to the candidate nearest (red x 2, green x 3, blue x 1,
// squared) to the centre of its histogram cell; the first of equals wins.
void ExpectNearestToCellCentres(const Picture& p, const Result& r, int32_t colours, uint32_t transparent = ~0u) {
    for (size_t i = 0; i < p.words.size(); ++i) {
        const uint32_t w = p.words[i];
        if ((w & 0xFFFFFF) == transparent) continue;
        const int32_t cr = int32_t((w >> 19 & 31) * 8 + 4), cg = int32_t((w >> 10 & 63) * 4 + 2),
                      cb = int32_t((w >> 3 & 31) * 8 + 4);
        int32_t best = -1, bestDist = INT32_MAX;
        for (int32_t k = 0; k < colours; ++k) {
            const uint32_t c = r.palette[size_t(k)];
            const int32_t dr = (cr - int32_t(c >> 16)) * 2, dg = (cg - int32_t(c >> 8 & 0xFF)) * 3,
                          db = cb - int32_t(c & 0xFF);
            const int32_t d = dr * dr + dg * dg + db * db;
            if (d < bestDist) best = k, bestDist = d;
        }
        ASSERT_EQ(r.map[i], best) << i;
    }
}

Picture GradientPicture(int32_t w, int32_t h) {
    Picture p{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.words.push_back(0xFF000000u | uint32_t(x * 255 / (w - 1)) << 16 | uint32_t(y * 255 / (h - 1)) << 8 |
                              uint32_t((x + y) * 127 / (w + h)));
    return p;
}

TEST(Quantize, MedianCutPalettes) {
    // 256 distinct colours with the reserve flag: the exact pass allows 255,
    // so median cut makes 255 boxes and the reserved entry is black.
    Picture p = Distinct(256, 16);
    Result r = Quantize(p, 256, -1, 1);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.size, 256);
    EXPECT_EQ(r.palette[255], 0u);
    EXPECT_EQ(std::set<uint32_t>(r.palette.begin(), r.palette.begin() + 255).size(), 255u);
    ExpectNearestToCellCentres(p, r, 255);
    for (int32_t wanted : {2, 16, 100, 200}) {
        Picture g = GradientPicture(64, 48);
        Result q = Quantize(g, wanted);
        ASSERT_EQ(q.ok, 1);
        EXPECT_EQ(q.size, wanted);
        EXPECT_EQ(q.transparentIndex, -1);
        ExpectNearestToCellCentres(g, q, q.size);
        for (uint8_t index : q.map) ASSERT_LT(index, q.size);
    }
}

TEST(Quantize, TransparentColourGetsAnEntryOfItsOwn) {
    Picture g = GradientPicture(64, 48);
    const uint32_t key = 0x00FF00;
    for (size_t i = 0; i < g.words.size(); i += 7) g.words[i] = 0xFF000000u | key;
    for (int32_t dither = 0; dither <= 1; ++dither) {
        Result r = Quantize(g, 16, int32_t(key), 0, dither);
        ASSERT_EQ(r.ok, 1);
        ASSERT_EQ(r.size, 17);
        EXPECT_EQ(r.transparentIndex, 16);
        EXPECT_EQ(r.palette[16], key);
        for (size_t i = 0; i < g.words.size(); ++i)
            EXPECT_EQ(r.map[i] == 16, (g.words[i] & 0xFFFFFF) == key) << i;
        if (!dither) ExpectNearestToCellCentres(g, r, 16, key);
    }
    // Only the transparent colour, one colour wanted and the reserve flag:
    // the exact pass allows none; the one box is empty and turns white.
    Picture only{4, 4, std::vector<uint32_t>(16, 0x80FF00FF)};
    Result r = Quantize(only, 1, 0xFF00FF, 1);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.size, 2);
    EXPECT_EQ(r.palette[0], 0xFFFFFFu);
    EXPECT_EQ(r.palette[1], 0xFF00FFu);
    EXPECT_EQ(r.transparentIndex, 1);
    EXPECT_EQ(r.map, std::vector<uint8_t>(16, 1));
}

TEST(Quantize, Dithering) {
    // A uniform colour that is a cell centre: the one box has exactly that
    // colour, no error arises, and dithering changes nothing.
    Picture uniform{9, 5, std::vector<uint32_t>(45, 0xFF646624)};  // (100, 102, 36)
    Result plain = Quantize(uniform, 1, -1, 1, 0), dithered = Quantize(uniform, 1, -1, 1, 1);
    ASSERT_EQ(dithered.ok, 1);
    EXPECT_EQ(dithered.palette[0], 0x646624u);
    EXPECT_EQ(dithered.map, plain.map);
    // A grey ramp in four colours (entries 64 apart, so every pixel lies
    // within the damped error's reach of a boundary): between the outer
    // entries, diffusion keeps the mean brightness of each stretch.
    Picture ramp{64, 16, {}};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 64; ++x) ramp.words.push_back(0xFF000000u | 0x010101u * uint32_t(x * 4));
    Result r = Quantize(ramp, 4, -1, 0, 1);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.size, 4);
    const int32_t low = int32_t(*std::min_element(r.palette.begin(), r.palette.begin() + 4) & 0xFF);
    const int32_t high = int32_t(*std::max_element(r.palette.begin(), r.palette.begin() + 4) & 0xFF);
    bool mixed = false;
    for (int32_t x0 = 0; x0 < 64; x0 += 8) {
        if (x0 * 4 < low || (x0 + 8) * 4 > high) continue;
        double want = 0, got = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = x0; x < x0 + 8; ++x) {
                want += x * 4;
                got += r.palette[r.map[size_t(y * 64 + x)]] & 0xFF;
            }
        EXPECT_NEAR(got / 128, want / 128, 4) << x0;
        mixed |= std::set<uint8_t>(r.map.begin() + x0, r.map.begin() + x0 + 8).size() > 1;
    }
    EXPECT_TRUE(mixed);
}

TEST(Quantize, ErrorLimits) {
    quantize_work::Work work;
    ASSERT_TRUE(quantize_work::AllocWork(&work, 8, 4));
    const int32_t* limit = work.errorLimit + 255;
    const int32_t cases[][2] = {{0, 0},   {1, 1},   {15, 15}, {16, 16},  {17, 16},
                                {18, 17}, {46, 31}, {47, 31}, {48, 32},  {255, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(limit[c[0]], c[1]) << c[0];
        EXPECT_EQ(limit[-c[0]], -c[1]) << c[0];
    }
    quantize_work::FreeWork(&work);
}

// The pixels of a picture as memory bytes of `format` (top bits of each channel).
std::vector<uint8_t> Encode(const Picture& p, vcPixelFormat f) {
    std::vector<uint8_t> out;
    for (uint32_t w : p.words) {
        const uint32_t r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF, a = w >> 24;
        uint32_t v = 0;
        switch (f & ~2u) {
        case 0: v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
        case 1: v = (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3); break;
        case 4: v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
        case 5: v = (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3); break;
        default: break;
        }
        std::array<uint8_t, 4> bytes{};
        int n = 4;
        switch (f) {
        case 0: case 1: case 4: case 5: bytes = {uint8_t(v >> 8), uint8_t(v)}, n = 2; break;
        case 2: case 3: case 6: case 7: bytes = {uint8_t(v), uint8_t(v >> 8)}, n = 2; break;
        case PIXFMT_RGB24: bytes = {uint8_t(r), uint8_t(g), uint8_t(b)}, n = 3; break;
        case PIXFMT_BGR24: bytes = {uint8_t(b), uint8_t(g), uint8_t(r)}, n = 3; break;
        case PIXFMT_ARGB32: bytes = {uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)}; break;
        case PIXFMT_BGRA32: bytes = {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)}; break;
        case PIXFMT_RGBA32: bytes = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)}; break;
        default: bytes = {uint8_t(a), uint8_t(b), uint8_t(g), uint8_t(r)}; break;
        }
        out.insert(out.end(), bytes.begin(), bytes.begin() + n);
    }
    return out;
}

TEST(Quantize, EveryPixelFormatReadsTheSameColours) {
    // The same picture in every format: the exact pass and median cut see the
    // colours the format keeps (low bits of 5- and 6-bit fields 0).
    Picture small = Distinct(40, 8);
    Picture large = GradientPicture(32, 24);
    for (vcPixelFormat f = 0; f <= PIXFMT_ABGR32; ++f) {
        const int32_t bytes = f <= 7 ? 2 : f <= 9 ? 3 : 4;
        const uint32_t keep = f <= 3 ? 0xF8F8F8 : f <= 7 ? 0xF8FCF8 : 0xFFFFFF;
        for (const Picture* p : {&small, &large}) {
            std::vector<uint8_t> pixels = Encode(*p, f);
            Picture kept = *p;
            for (uint32_t& w : kept.words) w = 0xFF000000u | (w & keep);
            const int32_t wanted = p == &small ? 256 : 12;
            Result expect = Quantize(kept, wanted, -1, 0, 1);
            Result got{0, wanted, -7, std::vector<uint32_t>(256), std::vector<uint8_t>(p->words.size())};
            got.ok = QuantizePixels(pixels.data(), f, bytes, p->width, p->height, p->width, got.map.data(),
                                    got.palette.data(), &got.size, -1, 0, 1, &got.transparentIndex);
            ASSERT_EQ(got.ok, 1) << f;
            EXPECT_EQ(got.size, expect.size) << f;
            got.palette.resize(size_t(got.size));
            expect.palette.resize(size_t(expect.size));
            EXPECT_EQ(got.palette, expect.palette) << f;
            EXPECT_EQ(got.map, expect.map) << f;
        }
    }
    // Bytes per pixel that do not fit the format are refused.
    int32_t size = 4;
    std::vector<uint8_t> map(4);
    uint32_t palette[256];
    EXPECT_EQ(QuantizePixels(small.words.data(), PIXFMT_NATIVE32, 2, 2, 2, 2, map.data(), palette, &size, -1, 0, 0,
                             nullptr),
              0);
}

TEST(Quantize, OutOfMemoryLeavesThePaletteSize) {
    Picture g = GradientPicture(32, 24);
    int failures = 0;
    for (int64_t n = 1;; ++n) {
        FailHostAllocationAt(n);
        Result r = Quantize(g, 8, 0x00FF00, 0, 1);
        FailHostAllocationAt(0);
        if (r.ok) break;
        ++failures;
        EXPECT_EQ(r.size, 8) << n;
        EXPECT_EQ(r.transparentIndex, -1) << n;
    }
    // Colour map, 32 histogram rows, error table, error row, boxes.
    EXPECT_EQ(failures, 36);
}

}  // namespace
