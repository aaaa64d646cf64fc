// The distortion driver on software bitmaps (and on bitmaps the test display
// adapter owns, for failing locks): output kinds, exact copies, sampling,
// errors and what stays allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/runtime/memory.h"
#include "pixel/distort/distort.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/distort_bitmap.h"
#include "surface/effects/effect_outputs.h"

namespace {

using namespace bitmap_test;
using effect_test::kUntouched;

struct Distorted {
    int32_t error;
    BitMapPtr bitmap, mask, alpha;
    int32_t width, height;
};

Distorted Distort(const vcBitMap* b, const vcBitMap* m, const vcBitMap* a, int32_t w, int32_t h, int32_t method,
                  const std::vector<double>& args, int32_t flag) {
    vcBitMap *ob = kUntouched, *om = kUntouched, *oa = kUntouched;
    int32_t ow = -5, oh = -5;
    Distorted d{DistortBitMap(b, m, a, w, h, method, int32_t(args.size()), args.data(), flag, &ob, &om, &oa, &ow, &oh),
                nullptr, nullptr, nullptr, ow, oh};
    if (d.error) {
        // Failures leave the outputs alone.
        EXPECT_EQ(ob, kUntouched);
        EXPECT_EQ(om, kUntouched);
        EXPECT_EQ(oa, kUntouched);
        EXPECT_EQ(ow, -5);
        return d;
    }
    d.bitmap.reset(ob);
    d.mask.reset(om);
    d.alpha.reset(oa);
    return d;
}

// Random pixel bytes in every row (padding included), random mask bits and alpha bytes.
void Fill(vcBitMap* b, vcBitMap* m, vcBitMap* a, uint32_t seed) {
    std::mt19937 rng(seed);
    vcBitMapLock lock;
    ASSERT_TRUE(LockBitMapPixels(b, 0, &lock));
    for (int32_t y = 0; y < b->height; ++y)
        for (int32_t i = 0; i < lock.rowLength * lock.bytesPerPixel; ++i)
            PixelAt(lock, 0, y)[i] = uint8_t(rng());
    UnlockBitMapPixels(&lock);
    for (vcBitMap* plane : {m, a})
        if (plane)
            for (int64_t i = 0; i < PlaneRow(plane) * plane->height; ++i) PlaneBytes(plane)[i] = uint8_t(rng());
}

TEST(DistortBitMap, OutputKinds) {
    struct Case {
        bool mask, alpha;
        int32_t flag;
        bool outMask, outAlpha;
    };
    // A source mask gives a mask, an alpha channel alone an alpha channel;
    // without either the flag asks for alpha.
    const Case cases[] = {{true, false, 0, true, false},  {true, false, 1, true, false},
                          {false, true, 0, false, true},  {false, true, 1, false, true},
                          {true, true, 0, true, false},   {true, true, 1, true, false},
                          {false, false, 0, true, false}, {false, false, 1, false, true}};
    BitMapPtr b = NewColour(6, 4), m = NewMask(6, 4), a = NewAlpha(6, 4);
    for (const Case& c : cases) {
        Distorted d = Distort(b.get(), c.mask ? m.get() : nullptr, c.alpha ? a.get() : nullptr, 6, 4, DISTORT_BARREL,
                              {0, 0, 0, 1}, c.flag);
        ASSERT_EQ(d.error, 0);
        EXPECT_EQ(d.mask != nullptr, c.outMask) << c.mask << c.alpha << c.flag;
        EXPECT_EQ(d.alpha != nullptr, c.outAlpha) << c.mask << c.alpha << c.flag;
        EXPECT_EQ(d.width, 6);
        EXPECT_EQ(d.height, 4);
        EXPECT_EQ(d.bitmap->width, 6);
        EXPECT_EQ(d.bitmap->height, 4);
    }
}

TEST(DistortBitMap, BarrelIdentityCopiesExactly) {
    // a0 = 1 and nothing else: every output pixel takes its own source pixel,
    // in every pixel size, with its mask bit or alpha byte.
    const vcPixelFormat formats[] = {PIXFMT_NATIVE32, PIXFMT_ARGB32, PIXFMT_RGBA32, PIXFMT_NATIVE16,
                                     PIXFMT_RGB15,    PIXFMT_RGB24,  PIXFMT_BGR24};
    for (vcPixelFormat format : formats) {
        ScopedPixelFormat scoped{int32_t(format)};
        const int32_t w = 11, h = 7;
        BitMapPtr b = NewColour(w, h), m = NewMask(w, h), a = NewAlpha(w, h);
        Fill(b.get(), m.get(), a.get(), format);
        for (int kind = 0; kind < 3; ++kind) {  // mask, alpha, neither
            const vcBitMap* mask = kind == 0 ? m.get() : nullptr;
            const vcBitMap* alpha = kind == 1 ? a.get() : nullptr;
            Distorted d = Distort(b.get(), mask, alpha, w, h, DISTORT_BARREL, {0, 0, 0, 1}, 0);
            ASSERT_EQ(d.error, 0);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(PixelBytes(d.bitmap.get(), x, y), PixelBytes(b.get(), x, y)) << format << " " << x;
                    if (kind == 0) {
                        EXPECT_EQ(Bit(d.mask.get(), x, y), Bit(m.get(), x, y));
                    } else if (kind == 1) {
                        EXPECT_EQ(PlaneBytes(d.alpha.get())[y * PlaneRow(d.alpha.get()) + x],
                                  PlaneBytes(a.get())[y * PlaneRow(a.get()) + x]);
                    } else {
                        EXPECT_TRUE(Bit(d.mask.get(), x, y));
                    }
                }
        }
    }
}

TEST(DistortBitMap, EvenCentreMapsOntoItself) {
    // 8 x 6: the output pixel (3, 2) has its centre on the distortion centre
    // (3.5, 2.5), where a strong barrel still takes the source pixel (3, 2).
    BitMapPtr b = NewColour(8, 6);
    Fill(b.get(), nullptr, nullptr, 3);
    Distorted d = Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_BARREL, {0.3, -0.2, 0.5, 0.4}, 0);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(PixelBytes(d.bitmap.get(), 3, 2), PixelBytes(b.get(), 3, 2));
}

TEST(DistortBitMap, PerspectiveOntoTheOwnCorners) {
    const int32_t w = 8, h = 6;
    BitMapPtr b = NewColour(w, h);
    Fill(b.get(), nullptr, nullptr, 4);
    const std::vector<double> corners = {0, 0, 0, 0, w, 0, w, 0, w, h, w, h, 0, h, 0, h};
    Distorted d = Distort(b.get(), nullptr, nullptr, w, h, DISTORT_PERSPECTIVE, corners, 0);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.width, w + 2);
    ASSERT_EQ(d.height, h + 2);
    const std::vector<uint8_t> black(4, 0);
    for (int32_t y = 0; y < h + 2; ++y)
        for (int32_t x = 0; x < w + 2; ++x) {
            const bool ring = x == 0 || y == 0 || x == w + 1 || y == h + 1;
            if (ring) {
                EXPECT_EQ(PixelBytes(d.bitmap.get(), x, y), black) << x << "," << y;
                EXPECT_FALSE(Bit(d.mask.get(), x, y)) << x << "," << y;
            } else {
                EXPECT_EQ(PixelBytes(d.bitmap.get(), x, y), PixelBytes(b.get(), x - 1, y - 1)) << x << "," << y;
                EXPECT_TRUE(Bit(d.mask.get(), x, y));
            }
        }
}

// The red byte and the alpha byte of an output pixel (native 32-bit).
int Red(const Distorted& d, int32_t x, int32_t y) { return PixelBytes(d.bitmap.get(), x, y)[2]; }
int DistortedAlphaAt(const Distorted& d, int32_t x, int32_t y) {
    return PlaneBytes(d.alpha.get())[y * PlaneRow(d.alpha.get()) + x];
}

TEST(DistortBitMap, SmoothEnlargingSamplesBilinearlyAndTruncates) {
    // a0 = 0.5 about the centre (1.5, 1.5) of a 4 x 4 image: output pixel 0
    // samples source x = 0.5, half way between columns 0 and 1.
    BitMapPtr b = NewColour(4, 4);
    std::vector<uint32_t> words(16);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) words[size_t(y * 4 + x)] = uint32_t(11 + 9 * x + 40 * y) << 16 | 0xFF000000u;
    SetWords(b.get(), words);
    Distorted d = Distort(b.get(), nullptr, nullptr, 4, 4, DISTORT_BARREL, {0, 0, 0, 0.5}, 1);
    ASSERT_EQ(d.error, 0);
    ASSERT_NE(d.alpha, nullptr);
    // Pixel (0, 0) samples (0.5, 0.5): 11 + 4.5 + 20 = 35.5 -> 35.
    EXPECT_EQ(Red(d, 0, 0), 35);
    // Pixel (3, 0) samples (2.0, 0.5): 11 + 18 + 20 = 49.
    EXPECT_EQ(Red(d, 3, 0), 49);
    // Pixel (2, 1) samples (1.5, 1.0): 11 + 13.5 + 40 = 64.5 -> 64.
    EXPECT_EQ(Red(d, 2, 1), 64);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(DistortedAlphaAt(d, x, y), 255);
            EXPECT_EQ(PixelBytes(d.bitmap.get(), x, y)[3], 0);  // computed pixels get alpha byte 0
        }
}

TEST(DistortBitMap, AreaAverageDarkensAndFadesAtTheBorder) {
    // A uniform white picture shrunk three times about its centre: inside it
    // stays white and opaque; towards the edges the average mixes in
    // transparent black, so colour and alpha fall together; far out nothing.
    const int32_t n = 31;
    BitMapPtr b = NewColour(n, n), full = NewMask(n, n);
    SetWords(b.get(), std::vector<uint32_t>(size_t(n) * n, 0xFFFFFFFFu));
    std::fill(PlaneBytes(full.get()), PlaneBytes(full.get()) + PlaneRow(full.get()) * n, 0xFF);
    Distorted d = Distort(b.get(), nullptr, nullptr, n, n, DISTORT_BARREL, {0, 0, 0, 3}, 1);
    Distorted masked = Distort(b.get(), full.get(), nullptr, n, n, DISTORT_BARREL, {0, 0, 0, 3}, 1);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(masked.error, 0);
    const int32_t mid = n / 2;
    EXPECT_EQ(DistortedAlphaAt(d, mid, mid), 255);
    EXPECT_EQ(Red(d, mid, mid), 255);
    bool partial = false;
    int previous = 255;
    for (int32_t x = mid; x < n; ++x) {
        const int alpha = DistortedAlphaAt(d, x, mid);
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
        partial |= alpha > 0 && alpha < 255;
        EXPECT_EQ(Red(d, x, mid), alpha) << x;  // white weighted exactly like alpha
    }
    EXPECT_TRUE(partial);
    EXPECT_EQ(DistortedAlphaAt(d, n - 1, mid), 0);
    // Into a mask: a bit wherever the average alpha is not 0.
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            EXPECT_EQ(Bit(masked.mask.get(), x, y), DistortedAlphaAt(d, x, y) != 0) << x << "," << y;
            EXPECT_EQ(PixelBytes(masked.bitmap.get(), x, y), PixelBytes(d.bitmap.get(), x, y));
        }
}

TEST(DistortBitMap, OneRowArcIsInvalidNotUndefined) {
    // h = 1: the row scale h / (h - 1) is infinite, so no source point is finite.
    BitMapPtr b = NewColour(20, 1);
    Fill(b.get(), nullptr, nullptr, 5);
    for (int32_t flag = 0; flag <= 1; ++flag) {
        Distorted d = Distort(b.get(), nullptr, nullptr, 20, 1, DISTORT_ARC, {90}, flag);
        ASSERT_EQ(d.error, 0);
        for (int32_t y = 0; y < d.height; ++y)
            for (int32_t x = 0; x < d.width; ++x) EXPECT_EQ(PixelBytes(d.bitmap.get(), x, y), std::vector<uint8_t>(4, 0));
    }
}

TEST(DistortBitMap, Errors) {
    BitMapPtr b = NewColour(8, 6), m = NewMask(8, 6);
    EXPECT_EQ(Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_BARREL, {0, 0, 1}, 0).error, 1055);
    EXPECT_EQ(Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_BARREL, {0, 0, 0, 1, 2}, 0).error, 1055);
    EXPECT_EQ(Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_ARC, {1e-7}, 0).error, 1055);
    // A size that fits the fields but not memory.
    EXPECT_EQ(Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_POLAR, {30000}, 0).error, 1522);

    struct Case {
        int64_t failing;  // allocation that fails
        const vcBitMap* mask;
        int32_t flag;
        int32_t error;
    };
    const Case cases[] = {
        {1, nullptr, 0, 1000},   // coefficients
        {2, nullptr, 0, 1522},   // colour bitmap
        {3, m.get(), 0, 1565},   // mask
        {3, nullptr, 1, 1564},   // alpha channel
        {4, nullptr, 1, 1000},   // the area filter
    };
    for (const Case& c : cases) {
        FailHostAllocationAt(c.failing);
        EXPECT_EQ(Distort(b.get(), c.mask, nullptr, 8, 6, DISTORT_BARREL, {0, 0, 0, 1}, c.flag).error, c.error)
            << c.failing;
        FailHostAllocationAt(0);
    }
}

TEST(DistortBitMap, LockFailuresFreeTheNewBitMaps) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE32);
    BitMapPtr b = NewColour(8, 6);
    const size_t before = adapter.bitmaps.size();
    for (int call = 1; call <= 2; ++call) {  // the source's lock, then the new bitmap's
        adapter.failAt[DISPLAYENTRY_LOCKBITMAP] = call;
        EXPECT_EQ(Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_BARREL, {0, 0, 0, 1}, 0).error, 1152) << call;
        EXPECT_EQ(adapter.bitmaps.size(), before);
        for (const auto& made : adapter.bitmaps) EXPECT_EQ(made->locks, 0);
    }
    // And it works through the adapter's bitmaps when the locks do.
    Distorted d = Distort(b.get(), nullptr, nullptr, 8, 6, DISTORT_BARREL, {0, 0, 0, 1}, 0);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(adapter.bitmaps.size(), before + 2);
    d = {};
    b.reset();
    adapter.Remove();
}

}  // namespace

namespace {

// Red, green and blue of an output pixel of format 11 or 10.
std::vector<int> Channels(const vcBitMap* b, int32_t x, int32_t y, vcPixelFormat format) {
    const std::vector<uint8_t> p = PixelBytes(b, x, y);
    if (format == PIXFMT_NATIVE32) return {p[2], p[1], p[0], p[3]};
    return {p[1], p[2], p[3], p[0]};
}

TEST(DistortBitMap, NativeAndOtherLayoutsSampleAlike) {
    // The native layout takes the row kernels, ARGB32 the general samplers:
    // the same colours come out, pixel by pixel.
    const int32_t w = 37, h = 23;
    std::mt19937 rng(11);
    std::vector<uint32_t> colours(size_t(w) * h);
    for (auto& c : colours) c = rng() & 0xFFFFFF;
    std::vector<uint8_t> alphaBytes(size_t(w) * h);
    for (auto& a : alphaBytes) a = uint8_t(rng());
    struct Case {
        int32_t method;
        std::vector<double> args;
    };
    const Case cases[] = {
        {DISTORT_PERSPECTIVE, {0, 0, 3, -2, 37, 0, 60, 5, 37, 23, 50, 40, 0, 23, -4, 30}},  // enlarging
        {DISTORT_PERSPECTIVE, {0, 0, 5, 5, 37, 0, 20, 3, 37, 23, 25, 15, 0, 23, 2, 12}},    // shrinking
        {DISTORT_BARREL, {0.2, -0.1, 0.1, 0.8}},
        {DISTORT_POLAR, {12, 2}},
    };
    for (const Case& c : cases)
        for (int32_t flag = 0; flag <= 1; ++flag)
            for (bool withAlpha : {false, true}) {
                std::vector<std::vector<int>> results[2];
                const vcPixelFormat formats[2] = {PIXFMT_NATIVE32, PIXFMT_ARGB32};
                for (int f = 0; f < 2; ++f) {
                    ScopedPixelFormat scoped{int32_t(formats[f])};
                    BitMapPtr b = NewColour(w, h), a = NewAlpha(w, h);
                    vcBitMapLock lock;
                    ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &lock));
                    for (int32_t y = 0; y < h; ++y)
                        for (int32_t x = 0; x < w; ++x) {
                            const uint32_t v = colours[size_t(y * w + x)];
                            const uint8_t r = uint8_t(v >> 16), g = uint8_t(v >> 8), bl = uint8_t(v);
                            uint8_t* p = PixelAt(lock, x, y);
                            if (f == 0)
                                p[0] = bl, p[1] = g, p[2] = r, p[3] = 0x5A;
                            else
                                p[0] = 0x5A, p[1] = r, p[2] = g, p[3] = bl;
                            PlaneBytes(a.get())[y * PlaneRow(a.get()) + x] = alphaBytes[size_t(y * w + x)];
                        }
                    UnlockBitMapPixels(&lock);
                    Distorted d = Distort(b.get(), nullptr, withAlpha ? a.get() : nullptr, w, h, c.method, c.args, flag);
                    ASSERT_EQ(d.error, 0);
                    for (int32_t y = 0; y < d.height; ++y)
                        for (int32_t x = 0; x < d.width; ++x) {
                            std::vector<int> px = Channels(d.bitmap.get(), x, y, formats[f]);
                            px.push_back(d.alpha ? DistortedAlphaAt(d, x, y) : Bit(d.mask.get(), x, y));
                            results[f].push_back(px);
                        }
                }
                ASSERT_EQ(results[0], results[1]) << c.method << " flag " << flag << " alpha " << withAlpha;
            }
}

}  // namespace
