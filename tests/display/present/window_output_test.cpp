// What reaches a display's window through the in-process display adapter:
// the request block of BltBitMap, scaling here or by the adapter, the
// refresh bracket, callbacks and their pictures, frame pacing.
#include "display/present/window_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "display/display_fixture.h"
#include "display/display_routing.h"
#include "display/events/system_clock.h"
#include "display/present/present.h"
#include "scene/bgpic.h"
#include "scene/screen_entry.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

using namespace displaytest;
using vctest::FakeDisplayAdapter;

// Pictures are drawn towards a display whose window belongs to a fake adapter, and the tests read
// back the blits that the adapter recorded. DrawBitMapToWindow is called directly or reached
// through PresentBitMap and ShowDisplayRect, which first decide whether to draw and which
// rectangle. Each test starts with display 1 open and a red 64 x 48 picture. The scale cache, the
// background picture state, the frame limit and the system clock are reached through global
// accessors, so what a test changes there can outlive it unless it is put back.
class WindowOutput : public DisplayLibraryTest {
protected:
    void SetUp() override {
        DisplayLibraryTest::SetUp();
        adapter.Install();
        d = NewDisplay(1);
        d->state = DISPSTATE_OPEN;
        // The address alone serves as the window handle; tests compare it with the destination of
        // a blit.
        d->windowHandle = &window;
        picture = AllocColorBitMap(64, 48, 0, nullptr);
        // A fatal failure in SetUp makes the framework skip the test body, so no test draws from a
        // null picture.
        ASSERT_NE(picture, nullptr);
        RectFillBitMap(picture, 0, 0, 64, 48, 0xFFFF0000);
    }
    void TearDown() override {
        FreeColorBitMap(picture);
        // Dropping the cache here lets every test begin without a scaled copy, which the
        // allocation failure test relies on.
        FreeScaleCache();
        d->windowHandle = nullptr;
        adapter.Remove();
        DisplayLibraryTest::TearDown();
    }
    // The request as the adapter's ABI lays it out: 32-bit words at byte
    // offsets up to 32.
    static int32_t Word(const FakeDisplayAdapter::BltCall& call, size_t offset) {
        int32_t v;
        // Copying the bytes reads the word without any demand on the alignment or type of the
        // buffer.
        std::memcpy(&v, call.requestBytes + offset, 4);
        return v;
    }
    FakeDisplayAdapter adapter;
    int window = 0;
    vcDisplay* d = nullptr;
    vcBitMap* picture = nullptr;
};

TEST_F(WindowOutput, AnAdapterThatScalesGetsTheRectangleAndTheScaledSize) {
    adapter.SetFlags(DISPLAYADAPTER_SCALES);
    d->smoothScale = 1;
    // The caller's rectangle is 7 x 8 from (3, 4) to (5, 6), while 128 x 96 is the size for the
    // whole picture, twice its 64 x 48.
    DrawBitMapToWindow(picture, 3, 4, d, 5, 6, 7, 8, 128, 96, WINDOWOUT_PRESENT, nullptr, nullptr, nullptr);
    ASSERT_EQ(adapter.blits.size(), 1u);
    const auto& call = adapter.blits[0];
    EXPECT_EQ(call.src, GetBitMapHandle(picture));
    EXPECT_EQ(call.dst, &window);
    // In order: source, destination, size, scaled size and the smooth flag. The scaled width 128
    // is therefore at byte 24 and the flag at byte 32.
    const int32_t expected[] = {3, 4, 5, 6, 7, 8, 128, 96, 1};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(Word(call, i * 4), expected[i]) << "offset " << i * 4;
    EXPECT_EQ(call.request.matrix, nullptr);
    // Without a transform the word is -1, not 0.
    EXPECT_EQ(call.request.transformWord, -1);
    EXPECT_EQ(call.mode, 0u);
}

TEST_F(WindowOutput, AnAdapterThatCannotScaleGetsTheWholeScaledCopy) {
    DrawBitMapToWindow(picture, 3, 4, d, 5, 6, 7, 8, 128, 96, WINDOWOUT_PRESENT, nullptr, nullptr, nullptr);
    ASSERT_EQ(adapter.blits.size(), 1u);
    const auto& call = adapter.blits[0];
    // The 7 x 8 rectangle is dropped and the complete 128 x 96 copy goes to (0, 0). The scaled
    // size is 0 x 0, so the adapter is not asked to scale a second time.
    const int32_t expected[] = {0, 0, 0, 0, 128, 96, 0, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Word(call, i * 4), expected[i]) << "offset " << i * 4;
    EXPECT_EQ(call.mode, uint32_t(ADAPTERBLT_SCALEDHERE));
    vcScaleCacheState* cache = GetScaleCacheState();
    ASSERT_NE(cache->bitmap, nullptr);
    EXPECT_EQ(call.src, GetBitMapHandle(cache->bitmap));
    EXPECT_EQ(cache->width, 128);
    EXPECT_EQ(cache->height, 96);
    // The last pixel of the copy is red, so the scaling reached the far corner. The mask leaves
    // the top byte out of the comparison.
    EXPECT_EQ(ReadMaskOrPixel(cache->bitmap, 127, 95, 0) & 0xFFFFFF, 0xFF0000u);

    // The same size reuses the cache; another one replaces it.
    vcBitMap* first = cache->bitmap;
    // The rectangle differs from the first call; only the scaled size decides whether the cached
    // bitmap stays.
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 1, 1, 128, 96, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(cache->bitmap, first);
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 1, 1, 32, 24, 0, nullptr, nullptr, nullptr);
    // The size is the telling check here, since a new bitmap could be given the address of the old
    // one.
    EXPECT_EQ(cache->width, 32);
    EXPECT_EQ(adapter.blits.back().request.width, 32);
}

TEST_F(WindowOutput, AScaleCacheThatCannotBeMadeDrawsNothingAndIsMadeNextTime) {
    // The next host allocation fails, which is the one for the cache; passing 0 afterwards ends
    // the failures.
    FailHostAllocationAt(1);
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 64, 48, 128, 96, 0, nullptr, nullptr, nullptr);
    FailHostAllocationAt(0);
    EXPECT_TRUE(adapter.blits.empty());
    EXPECT_EQ(GetScaleCacheState()->bitmap, nullptr);
    // The width must stay 0 along with the null bitmap, or a later call could take the recorded
    // size for a usable copy.
    EXPECT_EQ(GetScaleCacheState()->width, 0);
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 64, 48, 100, 75, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(adapter.blits.size(), 1u);
    EXPECT_EQ(adapter.blits[0].request.width, 100);
}

TEST_F(WindowOutput, TheTransformAndPlanesTravelInTheRequest) {
    vcBitMap* mask = AllocMask(picture, 64, 48, 1, nullptr, 0);
    vcBitMap* alpha = AllocAlphaChannel(64, 48, 1, nullptr, 0);
    double matrix[4] = {0.0, -1.0, 1.0, 0.0};
    // These values reappear in the request as the matrix, transformWord 200 and the transform pair
    // 0.5 and 0.25.
    vcHardwareBlitInfo transform = {matrix, 200, 0.5, 0.25};
    DrawBitMapToWindow(picture, 0, 0, d, 1, 2, 10, 10, 0, 0, 0, mask, alpha, &transform);
    matrix[0] = 9.0;  // the adapter got a copy
    ASSERT_EQ(adapter.blits.size(), 1u);
    const vcAdapterBltRequest& r = adapter.blits[0].request;
    EXPECT_EQ(r.maskHandle, GetBitMapHandle(mask));
    EXPECT_EQ(r.alphaHandle, GetBitMapHandle(alpha));
    ASSERT_NE(r.matrix, nullptr);
    EXPECT_EQ(r.transformWord, 200);
    EXPECT_EQ(r.transform[0], 0.5);
    EXPECT_EQ(r.transform[1], 0.25);
    // The mask and the alpha channel are still the test's own after the draw, and the request held
    // just their handles.
    FreeMask(mask);
    FreeAlphaChannel(alpha);
}

TEST_F(WindowOutput, AClosedWindowIsDrawnOnlyByAnAdapterThatDrawsClosedWindows) {
    d->state = DISPSTATE_CLOSED;
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 8, 8, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(adapter.blits.empty());
    adapter.SetFlags(DISPLAYADAPTER_DRAWCLOSED);
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 8, 8, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(adapter.blits.size(), 1u);
    // The flag lifts the ban on closed displays but not the need for a window handle: the count
    // stays at 1.
    d->windowHandle = nullptr;
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 8, 8, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(adapter.blits.size(), 1u);
}

// What each callback was shown.
struct Seen {
    vcDisplayCallback* node;
    // Held by value, so the checks made after the draw do not depend on the block that the
    // callback was pointed to.
    vcDisplayOutputBlock block;
};
// Global because Watch is passed as a plain function pointer and can capture nothing.
std::vector<Seen> gSeen;

int32_t Watch(vcDisplayCallback* node, int32_t message, void* data, void*) {
    // The data is a vcDisplayOutputBlock for this message, so the type is tested before the cast.
    // Other messages are passed over.
    if (message == DISPLAYCB_BITMAP) gSeen.push_back({node, *static_cast<vcDisplayOutputBlock*>(data)});
    return 0;
}

TEST_F(WindowOutput, CallbacksSeeTheScaledOrTheUnscaledPicture) {
    gSeen.clear();
    adapter.SetFlags(DISPLAYADAPTER_SCALES);
    const vcTagItem unscaledTags[] = {{DISPLAYCBTAG_UNSCALED, 1}, {0, 0}};
    // The order of adding matters: the checks expect this callback's record first and the unscaled
    // one's second.
    vcDisplayCallback* scaled = AddDisplayCallback({1, nullptr}, Watch, nullptr, nullptr, 0);
    vcDisplayCallback* unscaled = AddDisplayCallback({1, nullptr}, Watch, nullptr, unscaledTags, 0);
    ASSERT_TRUE(scaled && unscaled);
    DrawBitMapToWindow(picture, 3, 4, d, 5, 6, 7, 8, 128, 96, 0, nullptr, nullptr, nullptr);
    // The adapter scales itself: it still gets the caller's rectangle.
    ASSERT_EQ(adapter.blits.size(), 1u);
    EXPECT_EQ(adapter.blits[0].request.width, 7);
    EXPECT_EQ(adapter.blits[0].request.scaledWidth, 128);
    ASSERT_EQ(gSeen.size(), 2u);
    const vcDisplayOutputBlock& s = gSeen[0].block;
    EXPECT_EQ(gSeen[0].node, scaled);
    EXPECT_EQ(s.kind, OUTPUTBLOCK_PIXELS);
    // The scaled copy is made for this callback even though the adapter does its own scaling, so
    // the cache is filled here too.
    EXPECT_EQ(s.pixels, reinterpret_cast<void*>(QueryBitMapAttr(GetScaleCacheState()->bitmap, BITMAPATTR_PIXELS)));
    EXPECT_EQ(s.pictureWidth, 128);
    EXPECT_EQ(s.rowLength, int32_t(QueryBitMapAttr(GetScaleCacheState()->bitmap, BITMAPATTR_ROWLENGTH)));
    EXPECT_EQ(s.format, int32_t(PIXFMT_NATIVE32));
    EXPECT_EQ((std::vector<int32_t>{s.srcX, s.srcY, s.dstX, s.dstY, s.width, s.height}),
              (std::vector<int32_t>{0, 0, 0, 0, 128, 96}));
    const vcDisplayOutputBlock& u = gSeen[1].block;
    EXPECT_EQ(gSeen[1].node, unscaled);
    // The unscaled callback gets the source picture's own pixels with the caller's rectangle, and
    // no copy is involved.
    EXPECT_EQ(u.pixels, reinterpret_cast<void*>(QueryBitMapAttr(picture, BITMAPATTR_PIXELS)));
    EXPECT_EQ(u.pictureWidth, 64);
    EXPECT_EQ((std::vector<int32_t>{u.srcX, u.srcY, u.dstX, u.dstY, u.width, u.height}),
              (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));

    // 0x40 keeps the callbacks out; 0x10 the adapter too.
    gSeen.clear();
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 8, 8, 0, 0, WINDOWOUT_NOCALLBACKS, nullptr, nullptr, nullptr);
    EXPECT_TRUE(gSeen.empty());
    // One blit is from the scaled draw above and one from this call; the next call must leave the
    // count at 2.
    EXPECT_EQ(adapter.blits.size(), 2u);
    DrawBitMapToWindow(picture, 0, 0, d, 0, 0, 8, 8, 0, 0, WINDOWOUT_BACKENDONLY, nullptr, nullptr, nullptr);
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(adapter.blits.size(), 2u);
}

TEST_F(WindowOutput, PresentationWaitsForTheEndOfARefreshBracketUnlessForced) {
    d->refreshInProgress = 1;
    PresentBitMap(picture, 0, 0, d, 0, 0, 8, 8, 0);
    EXPECT_TRUE(adapter.blits.empty());
    PresentBitMap(picture, 0, 0, d, 0, 0, 8, 8, PRESENT_INREFRESH);
    // Exactly one blit shows that the first presentation was dropped and not kept to be sent with
    // this one.
    EXPECT_EQ(adapter.blits.size(), 1u);
}

TEST_F(WindowOutput, AScaledPresentationRepaintsTheWholeWindow) {
    adapter.SetFlags(DISPLAYADAPTER_SCALES);
    struct Case {
        int32_t scaleWidth, scaleHeight;
        uint32_t flags;
        std::vector<int32_t> request;  // source, destination, size, scaled size
    };
    // Scaling applies only with the flag and a nonzero size other than 64 x 48. Then the rectangle
    // (2, 3, 4, 5, 10, 10) gives way to the whole picture with 80 x 60 as its scaled size;
    // otherwise the rectangle passes unchanged.
    const Case cases[] = {
        {80, 60, PRESENT_SCALE, {0, 0, 0, 0, 64, 48, 80, 60}},
        {80, 60, 0, {2, 3, 4, 5, 10, 10, 0, 0}},
        {64, 48, PRESENT_SCALE, {2, 3, 4, 5, 10, 10, 0, 0}},  // the picture's own size
        {0, 0, PRESENT_SCALE, {2, 3, 4, 5, 10, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        adapter.blits.clear();
        d->scaleWidth = c.scaleWidth;
        d->scaleHeight = c.scaleHeight;
        PresentBitMap(picture, 2, 3, d, 4, 5, 10, 10, c.flags);
        ASSERT_EQ(adapter.blits.size(), 1u);
        const vcAdapterBltRequest& r = adapter.blits[0].request;
        EXPECT_EQ((std::vector<int32_t>{r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height, r.scaledWidth,
                                        r.scaledHeight}),
                  c.request)
            << c.scaleWidth << " flags " << c.flags;
    }
}

TEST_F(WindowOutput, TransitionStepsArePresentedClippedAndUnderEntriesComposed) {
    // The display shows a 64 x 48 picture: its background buffer is red;
    // a green entry stands at (40, 0).
    vcBGPic bgpic;
    const vcObjectId id = {1, nullptr};
    InitBGPicRecord(&bgpic, 0, nullptr, 0, &id, picture, nullptr, nullptr, 64, 48, 1);
    vcBitMap* composition = AllocColorBitMap(64, 48, 1, nullptr);
    vcBitMap* green = AllocColorBitMap(8, 8, 0, nullptr);
    ASSERT_TRUE(composition && green);
    RectFillBitMap(green, 0, 0, 8, 8, 0xFF00FF00);
    // Zeroed fields put the entry's top edge at 0 and leave its links null, so it is the only one
    // in the list.
    vcScreenEntry entry{};
    entry.x = 40;
    entry.width = entry.height = 8;
    entry.frameBitmap = green;
    bgpic.screenEntries = &entry;
    d->bgpic = &bgpic;
    d->backgroundBuffer = picture;
    d->compositionBuffer = composition;
    GetBGPicState()->currentTarget = &bgpic;

    // The target is 64 wide, so a rectangle starting at 70 has nothing left to show.
    ShowDisplayRect(L, 70, 0, d, 70, 0, 10, 10);  // outside the target
    EXPECT_TRUE(adapter.blits.empty());
    // Columns -4 to 5 are cut to 0 to 5, which leaves a width of 6 and moves source and
    // destination alike. With no entry beneath, the background buffer is sent directly.
    ShowDisplayRect(L, -4, 2, d, -4, 2, 10, 10);  // clipped, no entry
    ASSERT_EQ(adapter.blits.size(), 1u);
    EXPECT_EQ(adapter.blits[0].src, GetBitMapHandle(picture));
    const vcAdapterBltRequest& r = adapter.blits[0].request;
    EXPECT_EQ((std::vector<int32_t>{r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height}),
              (std::vector<int32_t>{0, 2, 0, 2, 6, 10}));
    // Columns 36 to 43 overlap the entry, which begins at 40. Background and entry are first
    // combined in the composition buffer, hence red at column 39 and green at 40.
    ShowDisplayRect(L, 36, 0, d, 36, 0, 8, 4);  // under the entry
    ASSERT_EQ(adapter.blits.size(), 2u);
    EXPECT_EQ(adapter.blits[1].src, GetBitMapHandle(composition));
    EXPECT_EQ(ReadMaskOrPixel(composition, 39, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadMaskOrPixel(composition, 40, 0, 0) & 0xFFFFFF, 0x00FF00u);

    // The record and its entry are locals, and the picture belongs to the fixture, so the display
    // and the global state must let go of them before the test ends.
    GetBGPicState()->currentTarget = nullptr;
    d->bgpic = nullptr;
    d->backgroundBuffer = d->compositionBuffer = nullptr;
    FreeColorBitMap(composition);
    FreeColorBitMap(green);
}

// A clock that only moves when told or when the limiter sleeps.
struct FakeFrameClock {
    // Static members, because the clock table holds plain function pointers that carry no object.
    static inline vcTimeVal now{};
    static inline std::vector<int32_t> sleeps;
    static int Now(vcTimeVal* out) {
        *out = now;
        return 0;
    }
    static void Advance(int64_t micros) {
        // The sum is carried into seconds: 995000 plus 15000 microseconds becomes one more second
        // and 10000.
        const int64_t total = int64_t(now.microseconds) + micros;
        now.seconds += uint32_t(total / 1000000);
        now.microseconds = uint32_t(total % 1000000);
    }
    static void Delay(int32_t ms) {
        sleeps.push_back(ms);
        // Sleeping moves the fake time on, so the limiter finds the frame over when it reads the
        // clock again.
        Advance(int64_t(ms) * 1000);
    }
};

TEST_F(WindowOutput, TheFrameLimiterSleepsOutTheRestOfTheFrame) {
    vcSystemClock clock = {FakeFrameClock::Now, nullptr, nullptr, FakeFrameClock::Delay};
    SetSystemClock(&clock);
    FakeFrameClock::now = {1000, 0};
    // At 50 frames a second one frame lasts 20000 microseconds, the basis of the sleeps expected
    // below.
    GetPresentState()->fpsLimit = 50;
    struct Case {
        int64_t elapsedMicros;
        std::vector<int32_t> sleeps;
    };
    // The first case has 20000 - 5000 = 15000 microseconds left and sleeps 15 ms. The second is
    // 5000 late and does not sleep, and its delay is not made up: the third again counts from the
    // moment the late frame ended.
    const Case cases[] = {
        {5000, {15}},
        {25000, {}},
        {19999, {0}},  // 1 microsecond left truncates to 0 ms
        {0, {20}},
        {2000000, {}},  // after a long pause
    };
    LimitFrameRate(L, d, 0);  // the first frame never waits
    EXPECT_TRUE(FakeFrameClock::sleeps.empty());
    for (const Case& c : cases) {
        FakeFrameClock::sleeps.clear();
        FakeFrameClock::Advance(c.elapsedMicros);
        LimitFrameRate(L, d, 0);
        EXPECT_EQ(FakeFrameClock::sleeps, c.sleeps) << c.elapsedMicros;
        // The stored time is the one after the sleep, and the next frame is measured from it.
        EXPECT_EQ(CmpTime(&d->lastFrameTime, &FakeFrameClock::now), 0);
    }
    // A closed display is not paced unless forced.
    d->state = DISPSTATE_CLOSED;
    FakeFrameClock::sleeps.clear();
    FakeFrameClock::Advance(1000);
    LimitFrameRate(L, d, 0);
    EXPECT_TRUE(FakeFrameClock::sleeps.empty());
    // The unforced call must not have touched lastFrameTime: 1 ms has passed since the last paced
    // frame, so 19 ms remain. Had it been updated, the sleep would be 20.
    LimitFrameRate(L, d, 1);
    EXPECT_EQ(FakeFrameClock::sleeps, std::vector<int32_t>{19});
    // VWait without the adapter's own wait paces the current display.
    d->state = DISPSTATE_OPEN;
    FakeFrameClock::sleeps.clear();
    GetPresentState()->fpsLimit = 60;
    EXPECT_EQ(VWaitCurrentDisplay(L, 0), 0);
    // No time has passed since the forced call, so a whole frame is due: 1000 / 60 is 16.67 ms,
    // cut to 16.
    EXPECT_EQ(FakeFrameClock::sleeps, std::vector<int32_t>{16});
    GetPresentState()->fpsLimit = 60;
    // Takes the fake clock out again, so later tests in the process do not run on a time that
    // stands still.
    SetSystemClock(nullptr);
}

}  // namespace
