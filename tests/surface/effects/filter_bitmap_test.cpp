// The image-effect drivers on bitmaps: clamps and early exits, locks that
// fail or are handed in, 24-bit bitmaps, work memory that runs out, and a
// picture of the effects for a person to look at.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "support/fake_display_adapter.h"
#include "support/x_screenshot.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/color_bitmap.h"
#include "surface/effects/filter_bitmap.h"

namespace {

using namespace bitmap_test;

// A picture with shapes: a sky gradient, a sun, a dark square, stripes.
std::vector<uint32_t> Scene(int32_t w, int32_t h) {
    // Pixels are 0x00RRGGBB words in row order without padding. Later shapes overwrite earlier
    // ones, so the order of the tests below decides what shows where they overlap.
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The channels stay below 256, so no carry reaches a neighbour: with h = 64 the last
            // row has red 40 + 98 = 138 and green 90 + 118 = 208.
            uint32_t c = uint32_t(40 + y * 100 / h) << 16 | uint32_t(90 + y * 120 / h) << 8 | 220;
            // Comparing squared distances avoids a square root. In a 96 x 64 picture the centre is
            // (32, 21) and the radius 12.
            const int32_t dx = x - w / 3, dy = y - h / 3;
            if (dx * dx + dy * dy < (h / 5) * (h / 5)) c = 0xF0D020;
            if (x > w / 2 && x < w / 2 + w / 4 && y > h / 2) c = 0x303030;
            // Integer division makes bands six pixels wide, and the odd ones are painted: x = 6 to
            // 11, 18 to 23 and so on. In the bottom quarter they also cross the dark square.
            if (y > h * 3 / 4 && (x / 6) % 2) c = 0xC02020;
            px[size_t(y) * w + x] = c;
        }
    return px;
}

BitMapPtr SceneBitMap(int32_t w, int32_t h) {
    BitMapPtr b = NewColour(w, h);
    SetWords(b.get(), Scene(w, h));
    return b;
}

using Effect = std::function<int32_t(vcBitMap*, int32_t, int32_t)>;
// Pairs a driver call with a label for failure messages; the label also lets a test leave out one
// entry. The call returns the driver's error code, 0 for success.
struct Named {
    const char* name;
    Effect run;
};
// Every driver that changes a bitmap in place, with settings that change it.
std::vector<Named> Effects() {
    // The lambdas bring drivers with different parameters to one signature: bitmap, width, height.
    // Where a driver can use a caller's lock, null is passed, so it has to take its own. The
    // settings must visibly alter the scene, because the picture test fails on an effect that
    // returns it unchanged.
    return {
        {"blur", [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('b', b, nullptr, w, h, nullptr, 3, 2); }},
        {"sharpen", [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('s', b, nullptr, w, h, nullptr, 1, 1); }},
        {"edge", [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('g', b, nullptr, w, h, nullptr, 0, 1); }},
        {"emboss", [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('e', b, nullptr, w, h, nullptr, 1, 1); }},
        {"oil", [](vcBitMap* b, int32_t w, int32_t h) { return OilPaintBitMap(b, w, h, 2); }},
        {"ripple", [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 12, 4, 0, 0.5, 0.5); }},
        {"swirl", [](vcBitMap* b, int32_t w, int32_t h) { return SwirlBitMap(b, nullptr, nullptr, w, h, 180); }},
        {"pixelate", [](vcBitMap* b, int32_t w, int32_t h) { return PixelateBitMap(b, nullptr, nullptr, w, h, 8); }},
        {"invert", [](vcBitMap* b, int32_t w, int32_t h) { return InvertBitMap(b, w, h, nullptr); }},
        {"grey", [](vcBitMap* b, int32_t w, int32_t h) { return GrayBitMap(b, w, h, 0, nullptr); }},
        {"charcoal", [](vcBitMap* b, int32_t w, int32_t h) { return CharcoalBitMap(b, nullptr, w, h, 1, 1); }},
        {"tint", [](vcBitMap* b, int32_t w, int32_t h) { return TintBitMap(b, 0, 0, w, h, 0x00FF00, 96); }},
        {"contrast", [](vcBitMap* b, int32_t w, int32_t h) { return ContrastBitMap(b, w, h, 1, 3, nullptr); }},
        {"modulate", [](vcBitMap* b, int32_t w, int32_t h) { return ModulateBitMap(b, w, h, 1.0, 1.5, 1.4); }},
        {"gamma", [](vcBitMap* b, int32_t w, int32_t h) { return GammaBitMap(b, w, h, 2.0, 1.0, 0.5); }},
        {"solarise", [](vcBitMap* b, int32_t w, int32_t h) { return SolarizeBitMap(b, w, h, 128); }},
        {"sepia", [](vcBitMap* b, int32_t w, int32_t h) { return SepiaBitMap(b, w, h, 180); }},
        {"monochrome", [](vcBitMap* b, int32_t w, int32_t h) { return MonochromeBitMap(b, w, h, 1); }},
        {"levels", [](vcBitMap* b, int32_t w, int32_t h) { return AutoStretchLevels(b, w, h, nullptr); }},
    };
}

// Besides saving a sheet to look at, this checks that each effect succeeds and alters the scene.
TEST(FilterBitMap, PictureOfEveryEffect) {
    constexpr int32_t w = 96, h = 64, columns = 5;
    const std::vector<Named> effects = Effects();
    // Adding columns - 1 before the division rounds up, and the extra 1 is the unprocessed scene:
    // 19 effects give (19 + 1 + 4) / 5 = 4 rows.
    const int32_t rows = int32_t(effects.size() + 1 + columns - 1) / columns;
    std::vector<uint32_t> sheet(size_t(w) * columns * h * rows, 0);
    // Slots run left to right, then down: slot 7 is column 2 of row 1, so its corner is at (192,
    // 64). The scene's words have a zero top byte, so it is set here to make the sheet opaque.
    auto paste = [&](int32_t slot, const std::vector<uint32_t>& px) {
        const int32_t ox = (slot % columns) * w, oy = (slot / columns) * h;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) sheet[size_t(oy + y) * w * columns + ox + x] = px[size_t(y) * w + x] | 0xFF000000;
    };
    const std::vector<uint32_t> scene = Scene(w, h);
    paste(0, scene);
    for (size_t i = 0; i < effects.size(); ++i) {
        // A new bitmap for each effect keeps one result from feeding the next.
        BitMapPtr b = SceneBitMap(w, h);
        ASSERT_EQ(effects[i].run(b.get(), w, h), 0) << effects[i].name;
        const std::vector<uint32_t> out = Words(b.get());
        EXPECT_NE(out, scene) << effects[i].name << " changes the picture";
        // Slot 0 holds the original, so effect i goes to slot i + 1.
        paste(int32_t(i) + 1, out);
    }
    vctest::SavePicture(sheet.data(), w * columns, h * rows, "pixel_effects");
}

// Two cases in which a driver must leave the pixels alone, with different results: a failed lock
// is an error, while a 24-bit bitmap is passed over with success.
TEST(FilterBitMap, LockFailuresAndTwentyFourBitPictures) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE32);
    for (const Named& e : Effects()) {
        BitMapPtr b = SceneBitMap(16, 12);
        const std::vector<uint32_t> before = Words(b.get());
        // The failure is switched on just around the driver call, since the fixtures still have to
        // build the bitmap before it and read it back afterwards.
        adapter.fail[DISPLAYENTRY_LOCKBITMAP] = true;
        EXPECT_EQ(e.run(b.get(), 16, 12), ERR_LOCKBMAP) << e.name;
        adapter.fail[DISPLAYENTRY_LOCKBITMAP] = false;
        EXPECT_EQ(Words(b.get()), before) << e.name;
    }
    // The second half runs without the adapter. Each bitmap of the loop above has already been
    // destroyed at the end of its pass.
    adapter.Remove();
    ScopedPixelFormat rgb24{PIXFMT_RGB24};
    for (const Named& e : Effects()) {
        if (std::string(e.name) == "tint") continue;  // a fill, no kernel
        BitMapPtr b = NewColour(16, 12);
        vcBitMapLock lock;
        ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &lock));
        // If the format had not taken effect, the drivers would run their kernels and the
        // comparison below would mean nothing, so the test stops here.
        ASSERT_EQ(lock.bytesPerPixel, 3);
        // x counts bytes, not pixels, and rowLength counts pixels, hence the factor 3 in the row
        // offset. The product wraps in a byte: 47 * 11 = 517 is stored as 5.
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16 * 3; ++x) static_cast<uint8_t*>(lock.pixels)[y * lock.rowLength * 3 + x] = uint8_t(x * y);
        UnlockBitMapPixels(&lock);
        // Pixels are saved one by one in row order, which leaves row padding out of the
        // comparison. The check after the call must walk them in the same order, because it uses
        // one running index.
        std::vector<std::vector<uint8_t>> before;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) before.push_back(PixelBytes(b.get(), x, y));
        EXPECT_EQ(e.run(b.get(), 16, 12), 0) << e.name;
        size_t i = 0;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(PixelBytes(b.get(), x, y), before[i++]) << e.name;
    }
}

TEST(FilterBitMap, HandedInLocksStayLocked) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    adapter.SetFlags(DISPLAYADAPTER_OWNSBITMAPS);
    adapter.SetPixelFormat(PIXFMT_NATIVE32);
    BitMapPtr b = SceneBitMap(16, 12);
    vcBitMapLock held;
    ASSERT_TRUE(LockBitMapPixels(b.get(), 0, &held));
    // Both counters are read after the caller's lock is taken, so that lock is not counted and the
    // values must not move during the calls below.
    const int unlocks = adapter.Calls(DISPLAYENTRY_UNLOCKBITMAP), locks = adapter.Calls(DISPLAYENTRY_LOCKBITMAP);
    EXPECT_EQ(ContrastBitMap(b.get(), 16, 12, 1, 2, &held), 0);
    // A repeat count of 0 with a lock handed in is the early exit most easily got wrong: it must
    // return without releasing a lock it did not take.
    EXPECT_EQ(ContrastBitMap(b.get(), 16, 12, 1, 0, &held), 0);
    EXPECT_EQ(ConvolveBitMap('b', b.get(), nullptr, 16, 12, &held, 1, 1), 0);
    EXPECT_EQ(InvertBitMap(b.get(), 16, 12, &held), 0);
    EXPECT_EQ(GrayBitMap(b.get(), 16, 12, 1, &held), 0);
    EXPECT_EQ(StretchLevelsBitMap(b.get(), 16, 12, 3, 180, &held), 0);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_UNLOCKBITMAP), unlocks);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_LOCKBITMAP), locks);
    // The caller still owns the lock after six drivers have used it, and releases it here.
    UnlockBitMapPixels(&held);
    // A repeat count of 0 and unchanged factors lock nothing.
    EXPECT_EQ(ContrastBitMap(b.get(), 16, 12, 1, 0, nullptr), 0);
    EXPECT_EQ(ModulateBitMap(b.get(), 16, 12, 1.0, 1.0, 1.0), 0);
    EXPECT_EQ(GammaBitMap(b.get(), 16, 12, 1.0, 1.0, 1.0), 0);
    // The lock count is still the one read before the six calls above. The last three calls got no
    // lock to use, so an unchanged count shows that they returned before touching the pixels.
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_LOCKBITMAP), locks);
}

// Work memory must be obtained before the first pixel is written; otherwise a late failure would
// leave a half-processed picture.
TEST(FilterBitMap, OutOfMemoryLeavesThePixels) {
    const std::vector<Effect> allocating = {
        [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('b', b, nullptr, w, h, nullptr, 2, 1); },
        [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('s', b, nullptr, w, h, nullptr, 1, 1); },
        [](vcBitMap* b, int32_t w, int32_t h) { return OilPaintBitMap(b, w, h, 1); },
        [](vcBitMap* b, int32_t w, int32_t h) { return SwirlBitMap(b, nullptr, nullptr, w, h, 90); },
        [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 6, 3, 0, 0.5, 0.5); },
        [](vcBitMap* b, int32_t w, int32_t h) { return MonochromeBitMap(b, w, h, 1); },
    };
    // Each effect is run with its first, second and third allocation failing in turn, on a new
    // bitmap each time.
    for (size_t i = 0; i < allocating.size(); ++i)
        for (int n = 1; n <= 3; ++n) {
            BitMapPtr b = SceneBitMap(24, 16);
            const std::vector<uint32_t> before = Words(b.get());
            // Armed after the bitmap exists, because making a bitmap allocates too and would use
            // up the count.
            FailHostAllocationAt(n);
            const int32_t error = allocating[i](b.get(), 24, 16);
            // Disarming also matters when the driver made fewer than n allocations: the pending
            // failure would otherwise strike the next bitmap made.
            FailHostAllocationAt(0);
            // Here the effect ran to its end and changed the picture, so comparing it with the
            // original would fail.
            if (error == 0) continue;  // fewer allocations than n
            EXPECT_EQ(error, ERR_MEM) << i << " " << n;
            EXPECT_EQ(Words(b.get()), before) << i << " " << n;
        }
}

// A setting outside a driver's range must act exactly like the nearest one it accepts. Each case
// runs both on equal pictures and compares the results, so no expected pixels need to be written
// down.
TEST(FilterBitMap, ClampsOfTheDrivers) {
    struct Case {
        const char* name;
        // given takes the out-of-range setting and same the value it should be held to.
        Effect given, same;
    } cases[] = {
        {"swirl 720 is 359", [](vcBitMap* b, int32_t w, int32_t h) { return SwirlBitMap(b, nullptr, nullptr, w, h, 720); },
         [](vcBitMap* b, int32_t w, int32_t h) { return SwirlBitMap(b, nullptr, nullptr, w, h, 359); }},
        {"wave length 0 is 1", [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 0, 5, 1, 0.3, 0.6); },
         [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 1, 5, 1, 0.3, 0.6); }},
        {"centre held in", [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 8, 5, 0, 2.0, -1.0); },
         [](vcBitMap* b, int32_t w, int32_t h) { return WaterRippleBitMap(b, nullptr, nullptr, w, h, 8, 5, 0, 1.0, 0.0); }},
        {"radius 0 forces sigma 1", [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('s', b, nullptr, w, h, nullptr, 0, 7); },
         [](vcBitMap* b, int32_t w, int32_t h) { return ConvolveBitMap('s', b, nullptr, w, h, nullptr, 0, 1); }},
        {"negative radius is 0", [](vcBitMap* b, int32_t w, int32_t h) { return OilPaintBitMap(b, w, h, -4); },
         [](vcBitMap* b, int32_t w, int32_t h) { return OilPaintBitMap(b, w, h, 0); }},
        {"pixelate beyond the area is one block", [](vcBitMap* b, int32_t w, int32_t h) { return PixelateBitMap(b, nullptr, nullptr, w, h, 1000); },
         [](vcBitMap* b, int32_t w, int32_t h) { return PixelateBitMap(b, nullptr, nullptr, w, h, std::min(w, h)); }},
    };
    for (const Case& c : cases) {
        // The picture is not square, so the pixelate case can tell the shorter side from the
        // longer: a block of 1000 must act like min(40, 30) = 30.
        BitMapPtr a = SceneBitMap(40, 30), b = SceneBitMap(40, 30);
        ASSERT_EQ(c.given(a.get(), 40, 30), 0) << c.name;
        ASSERT_EQ(c.same(b.get(), 40, 30), 0) << c.name;
        EXPECT_EQ(Words(a.get()), Words(b.get())) << c.name;
    }
    // Block size 1 copies nothing; a block over the whole area is its first pixel.
    BitMapPtr b = SceneBitMap(20, 10);
    const std::vector<uint32_t> before = Words(b.get());
    FailHostAllocationAt(1);  // a copy would fail
    EXPECT_EQ(PixelateBitMap(b.get(), nullptr, nullptr, 20, 10, 1), 0);
    FailHostAllocationAt(0);
    EXPECT_EQ(Words(b.get()), before);
    // The area is the left 10 x 10 of a picture 20 wide, and the block of 50 is cut down to it.
    // Word 9 is the last pixel of the area's first row and takes the colour of pixel (0, 0); word
    // 10 lies just outside and must keep its own.
    ASSERT_EQ(PixelateBitMap(b.get(), nullptr, nullptr, 10, 10, 50), 0);
    EXPECT_EQ(Words(b.get())[9], before[0]);
    EXPECT_EQ(Words(b.get())[10], before[10]);
}

// The darker of two colours must become black and the lighter white. A picture of a single colour
// has nothing to compare with, so the first two cases fix what happens then.
TEST(FilterBitMap, MonochromeTakesTheDarkerColour) {
    struct Case {
        std::vector<uint32_t> colours;  // painted in turn
        std::vector<uint32_t> expected;
    } cases[] = {
        {{0xFFFFFF}, {0xFFFFFF}},                      // white stays white
        {{0x101010}, {0}},                             // one dark colour is black
        {{0x000000, 0xFFFFFF}, {0, 0xFFFFFF}},         // not inverted
        {{0xF0F0F0, 0x200000}, {0xFFFFFF, 0}},
    };
    for (const Case& c : cases) {
        BitMapPtr b = NewColour(4, 2);
        std::vector<uint32_t> px(8), want(8);
        // Both lists repeat through the eight pixels, so two colours alternate and a single one
        // fills the picture. In the last case 0xF0F0F0 at even positions turns white and 0x200000
        // at odd positions black.
        for (size_t i = 0; i < 8; ++i) px[i] = c.colours[i % c.colours.size()], want[i] = c.expected[i % c.expected.size()];
        SetWords(b.get(), px);
        ASSERT_EQ(MonochromeBitMap(b.get(), 4, 2, 1), 0);
        EXPECT_EQ(Words(b.get()), want) << std::hex << c.colours[0];
    }
}

TEST(FilterBitMap, ShadowsAndMixing) {
    // Radius 2.9 pads by 2 on each side; the rectangle's level is blurred out.
    BitMapPtr shadow(RenderShadow(nullptr, nullptr, 0, 0, 6, 4, 200, 0, 0, 2.9, 1.0));
    ASSERT_TRUE(shadow);
    // Two pixels of padding on both sides give 6 + 2 * 2 = 10 across and 4 + 2 * 2 = 8 down.
    EXPECT_EQ(shadow->width, 10);
    EXPECT_EQ(shadow->height, 8);
    const uint8_t* a = PlaneBytes(shadow.get());
    const int64_t row = PlaneRow(shadow.get());
    // Row 4 is compared at column 5, inside the rectangle, and at column 0, the outer edge of the
    // padding. Coverage must fall towards the edge without reaching 0.
    EXPECT_GT(a[4 * row + 5], a[4 * row + 0]);
    EXPECT_GT(a[4 * row + 0], 0);  // the blur spreads into the padding
    // Only the eighth argument differs from the first call. With 1 there, the middle of the
    // rectangle reaches the full 255 despite the blur.
    BitMapPtr hard(RenderShadow(nullptr, nullptr, 0, 0, 6, 4, 200, 1, 0, 2.9, 1.0));
    ASSERT_TRUE(hard);
    EXPECT_EQ(PlaneBytes(hard.get())[4 * PlaneRow(hard.get()) + 5], 255);
    FailHostAllocationAt(1);
    // This function returns the bitmap itself, so running out of memory shows as null, not as an
    // error code.
    EXPECT_EQ(RenderShadow(nullptr, nullptr, 0, 0, 6, 4, 200, 0, 0, 2.9, 1.0), nullptr);
    FailHostAllocationAt(0);
    // Mixing half of white onto black.
    BitMapPtr dst = NewColour(4, 4), src = NewColour(4, 4);
    SetWords(dst.get(), std::vector<uint32_t>(16, 0));
    SetWords(src.get(), std::vector<uint32_t>(16, 0xFFFFFF));
    // The 2 x 2 square is written at (1, 1). In a picture four wide, word 5 is its first pixel and
    // word 0 lies outside. The checks ask just for something between black and white; the next
    // test pins exact values.
    ASSERT_EQ(MixBitMaps(dst.get(), src.get(), nullptr, 1, 1, 0, 0, 2, 2, 128, nullptr, 0, 0), 0);
    const std::vector<uint32_t> mixed = Words(dst.get());
    EXPECT_EQ(mixed[0], 0u);
    EXPECT_NE(mixed[5] & 0xFFFFFF, 0u);
    EXPECT_NE(mixed[5] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(FilterBitMap, MixingThroughTheSourceAlpha) {
    // White onto black through source alpha 0, 100, 200, 255 scaled by the
    // level (a * level / 255), each channel 0 + (255 * a >> 8); the source
    // and its alpha are read from (1, 0), written at (0, 1).
    struct Case {
        int32_t level;
        uint32_t expected[4];
    };
    // At level 128, alpha 100 becomes 100 * 128 / 255 = 50, and 255 * 50 >> 8 = 49, which is 0x31.
    // Full alpha at level 255 is expected to give pure white, although the shift alone would yield
    // 254.
    const Case cases[] = {{255, {0, 0x636363, 0xC7C7C7, 0xFFFFFF}},
                          {128, {0, 0x313131, 0x636363, 0x7F7F7F}},
                          {0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        BitMapPtr dst = NewColour(5, 3), src = NewColour(5, 3), alpha = NewAlpha(5, 3);
        SetWords(dst.get(), std::vector<uint32_t>(15, 0));
        SetWords(src.get(), std::vector<uint32_t>(15, 0xFFFFFF));
        const uint8_t levels[4] = {0, 100, 200, 255};
        // The levels sit in row 0 from column 1, in step with the source rectangle, so no row
        // offset is needed. An alpha read from column 0 instead would shift the results by one
        // pixel.
        for (int32_t i = 0; i < 4; ++i) PlaneBytes(alpha.get())[1 + i] = levels[i];
        ASSERT_EQ(MixBitMaps(dst.get(), src.get(), nullptr, 0, 1, 1, 0, 4, 1, c.level, alpha.get(), 5, 3), 0);
        const std::vector<uint32_t> out = Words(dst.get());
        // Words 5 to 8 are the first four pixels of row 1, the destination rectangle. The loop
        // after this one checks that the other eleven stay black.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(5 + i)] & 0xFFFFFF, c.expected[i]) << c.level << " " << i;
        for (size_t i = 0; i < out.size(); ++i)
            if (i < 5 || i > 8) {
                EXPECT_EQ(out[i] & 0xFFFFFF, 0u) << c.level << " outside " << i;
            }
    }
}

// The fades' one-pass frames equal the copy and the in-place effect they
// stand for, over an area smaller than the pictures, at every kind of level.
TEST(FilterBitMap, OnePassFadesEqualCopyAndEffect) {
    constexpr int32_t kW = 37, kH = 23, kAreaW = 29, kAreaH = 17;
    for (int32_t level : {0, 1, 77, 128, 254, 255}) {
        BitMapPtr first = SceneBitMap(kW, kH), second = NewColour(kW, kH);
        std::vector<uint32_t> other = Scene(kW, kH);
        // Inverting gives a second picture that differs from the first in every channel of every
        // pixel, since no byte equals its own complement. A wrong weight or swapped sources
        // therefore cannot hide behind equal colours.
        for (uint32_t& w : other) w = ~w & 0xFFFFFF;
        SetWords(second.get(), other);

        BitMapPtr expected = NewColour(kW, kH), got = NewColour(kW, kH);
        // Both targets start with the same grey, so comparing whole pictures also catches a write
        // outside the 29 x 17 area.
        SetWords(expected.get(), std::vector<uint32_t>(size_t(kW) * kH, 0x5A5A5A));
        SetWords(got.get(), std::vector<uint32_t>(size_t(kW) * kH, 0x5A5A5A));
        BltColorBitMap(second.get(), 0, 0, expected.get(), 0, 0, kAreaW, kAreaH);
        // The first picture is laid over the second with the remaining weight: at level 0 it gets
        // 255 and covers it, at level 255 it gets 0 and the second stays.
        ASSERT_EQ(MixBitMaps(expected.get(), first.get(), nullptr, 0, 0, 0, 0, kAreaW, kAreaH, 255 - level, nullptr,
                             kAreaW, kAreaH),
                  0);
        ASSERT_EQ(CrossFadeBitMaps(got.get(), first.get(), second.get(), kAreaW, kAreaH, level), 0);
        EXPECT_EQ(Words(got.get()), Words(expected.get())) << "cross-fade at " << level;

        // Both targets are filled again so that nothing from the cross-fade can affect the tint
        // comparison.
        SetWords(expected.get(), std::vector<uint32_t>(size_t(kW) * kH, 0x5A5A5A));
        SetWords(got.get(), std::vector<uint32_t>(size_t(kW) * kH, 0x5A5A5A));
        BltColorBitMap(first.get(), 0, 0, expected.get(), 0, 0, kAreaW, kAreaH);
        // At level 0 the expected picture is the plain copy, so the one-pass version must still
        // copy the area when there is no tint to add.
        if (level > 0) {
            ASSERT_EQ(TintBitMap(expected.get(), 0, 0, kAreaW, kAreaH, 0x102030, level), 0);
        }
        ASSERT_EQ(TintBitMapFrom(got.get(), first.get(), kAreaW, kAreaH, 0x102030, level), 0);
        EXPECT_EQ(Words(got.get()), Words(expected.get())) << "tint at " << level;
    }
}

}  // namespace
