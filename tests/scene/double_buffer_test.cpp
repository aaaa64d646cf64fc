// Double buffering on the built-in route (two bitmaps, presents counted by
// the spy) and through a display adapter that double-buffers itself; a
// selection inside double buffering.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "display/events/system_clock.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "support/fake_display_adapter.h"

namespace brushtest {
namespace {

class DoubleBuffer : public BrushAndBGPicTest {
protected:
    void TearDown() override {
        if (display->doubleBufferActive || display->doubleBufferSuspended) StopDoubleBuffering(L, display);
        display->state = DISPSTATE_CLOSED;
        display->windowHandle = nullptr;
        adapter.Remove();
        BrushAndBGPicTest::TearDown();
    }
    // An open window of the in-process adapter, which double-buffers.
    void UseAdapter() {
        adapter.SetFlags(DISPLAYADAPTER_DOUBLEBUFFER);
        adapter.Install();
        display->state = DISPSTATE_OPEN;
        display->windowHandle = reinterpret_cast<void*>(0x10);
    }
    vctest::FakeDisplayAdapter adapter;
};

TEST_F(DoubleBuffer, FlipShowsOnlyWhatChangedAndEndKeepsTheFrame) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("begindoublebuffer");
    EXPECT_EQ(Call("begindoublebuffer"), ERR_ENDDOUBLEBUFFER);
    ASSERT_NE(display->backBuffer, nullptr);
    ASSERT_NE(display->presentBitMap, nullptr);
    EXPECT_EQ(display->outputBitMap, display->backBuffer);

    Ok("displaybrush", {1, 10, 10});
    Ok("displaybrush", {1, 60, 62});  // reaches past the edge
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(Picture(10, 10), 0u);  // the display's own picture is untouched
    Ok("flip", {0});
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].bitmap, display->presentBitMap);
    EXPECT_EQ((std::vector<int32_t>{presented[0].x, presented[0].y, presented[0].width, presented[0].height}),
              (std::vector<int32_t>{10, 10, 4, 4}));
    EXPECT_EQ((std::vector<int32_t>{presented[1].x, presented[1].y, presented[1].width, presented[1].height}),
              (std::vector<int32_t>{60, 62, 4, 2}));
    EXPECT_EQ(ReadMaskOrPixel(display->presentBitMap, 11, 11, 0), RED);

    // Nothing drawn: nothing presented.
    presented.clear();
    Ok("flip", {0});
    EXPECT_TRUE(presented.empty());

    // Drawn but not flipped: the window keeps the old frame; the end makes
    // the back buffer the display's picture.
    Ok("displaybrush", {1, 30, 30});
    Ok("enddoublebuffer");
    EXPECT_EQ(Call("enddoublebuffer"), ERR_NODOUBLEBUFFER);
    EXPECT_EQ(Call("flip"), ERR_NODOUBLEBUFFER);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(display->backBuffer, nullptr);
    EXPECT_EQ(Picture(11, 11), RED);
    EXPECT_EQ(Picture(31, 31), RED);
}

// Flip waits for the next frame on the frame limiter's clock.
TEST_F(DoubleBuffer, FlipWithSyncWaitsForTheNextFrame) {
    static vcTimeVal now{100, 0};
    static std::vector<int32_t> delays;
    delays.clear();
    vcSystemClock clock{};
    clock.now = [](vcTimeVal* out) {
        *out = now;
        return 0;
    };
    clock.delayMs = [](int32_t ms) { delays.push_back(ms); };
    SetSystemClock(&clock);
    display->state = DISPSTATE_OPEN;
    display->lastFrameTime = now;  // a frame just began
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("begindoublebuffer");
    Ok("displaybrush", {1, 0, 0});
    Ok("flip");
    SetSystemClock(nullptr);
    EXPECT_EQ(delays, (std::vector<int32_t>{1000 / 60}));
    EXPECT_EQ(presented.size(), 1u);
}

// An autoscaled display shows its buffer scaled: Flip scales the whole
// back buffer into a work bitmap of the scaled size.
TEST_F(DoubleBuffer, AnAutoscaledDisplayFlipsItsBufferScaled) {
    display->autoScale = 1;
    display->scaleWidth = display->scaleHeight = 128;
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("begindoublebuffer");
    ASSERT_EQ(display->presentBitMap->width, 128);
    Ok("displaybrush", {1, 8, 8});
    Ok("flip", {0});
    EXPECT_EQ(ReadMaskOrPixel(display->presentBitMap, 17, 17, 0), RED);
    EXPECT_EQ(ReadMaskOrPixel(display->presentBitMap, 24, 24, 0), 0u);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].width, 128);
    // A new size gets a new black work bitmap.
    ASSERT_EQ(AllocDisplayWorkBitMap(display, 96, 96), 0);
    EXPECT_EQ(display->presentBitMap->width, 96);
    EXPECT_EQ(ReadMaskOrPixel(display->presentBitMap, 17, 17, 0), 0u);
    display->autoScale = 0;
    display->scaleWidth = display->scaleHeight = 0;
}

TEST_F(DoubleBuffer, ManyChangesFlipTheWholeBuffer) {
    Ok("createbrush", {1, 1, 1, double(GREEN)});
    Ok("begindoublebuffer");
    for (int i = 0; i < 1100; ++i) Ok("displaybrush", {1, (i % 32) * 2, (i / 32) * 2 % 64});
    EXPECT_EQ(display->fullRefreshPending, 1u);
    Ok("flip", {0});
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].width, 64);
    EXPECT_EQ(presented[0].height, 64);
    EXPECT_EQ(display->fullRefreshPending, 0u);
}

TEST_F(DoubleBuffer, Refusals) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    display->layersOn = 1;
    EXPECT_EQ(Call("begindoublebuffer"), ERR_LAYERSOFF);
    display->layersOn = 0;
    display->refreshInProgress = 1;
    EXPECT_EQ(Call("begindoublebuffer"), ERR_BEGINREFRESH);
    display->refreshInProgress = 0;
    Ok("selectbrush", {1});
    EXPECT_EQ(Call("begindoublebuffer"), ERR_SELECTBRUSH);
    Ok("endselect");
    bgpic->alpha = AllocAlphaChannel(64, 64, 1, nullptr, 0);
    EXPECT_EQ(Call("begindoublebuffer"), ERR_DBTRANSWIN);
    FreeAlphaChannel(bgpic->alpha);
    bgpic->alpha = nullptr;
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(display->backBuffer, nullptr);
}

TEST_F(DoubleBuffer, ASelectionInsideReturnsToTheDoubleBuffer) {
    Ok("createbrush", {1, 8, 8, double(RED)});
    Ok("createbrush", {2, 2, 2, double(GREEN)});
    Ok("begindoublebuffer");
    EXPECT_EQ(Call("endselect"), ERR_WRONGUSAGE);
    Ok("selectbrush", {1});
    EXPECT_EQ(display->doubleBufferSuspended, 1u);
    Ok("displaybrush", {2, 0, 0});
    Ok("endselect");
    EXPECT_EQ(display->doubleBufferActive, 1u);
    EXPECT_EQ(display->outputBitMap, display->backBuffer);
    EXPECT_EQ(GetBGPicState()->currentTarget, display->doubleBufferBGPic);
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 1, 1, 0), GREEN);

    // Ending double buffering ends a selection that interrupted it first.
    Ok("selectbrush", {1});
    Ok("enddoublebuffer");
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(display->doubleBufferSuspended, 0u);
}

// Drawing into the mask of a bgpic with an alpha channel while double
// buffering: its scaled and current pictures must follow the new mask, or
// freeing the bgpic frees the dropped alpha channel again.
TEST_F(DoubleBuffer, AMaskDrawnIntoABGPicDuringDoubleBufferingIsCommitted) {
    Ok("createbgpic", {7, 8, 8, double(RED)});
    vcBGPic* b = nullptr;
    ASSERT_EQ(FindBGPicById(L, {7, nullptr}, &b, 0), 0);
    b->alpha = b->scaledAlpha = b->baseAlpha = AllocAlphaChannel(8, 8, 1, nullptr, 0);
    Ok("createbrush", {2, 2, 2, double(GREEN)});
    Ok("begindoublebuffer");
    Ok("selectmask", {7, 1});
    Ok("displaybrush", {2, 0, 0});
    Ok("endselect");
    EXPECT_EQ(display->doubleBufferActive, 1u);
    ASSERT_NE(b->baseMask, nullptr);
    EXPECT_EQ(b->mask, b->baseMask);
    EXPECT_EQ(b->scaledMask, b->baseMask);
    EXPECT_EQ(b->alpha, nullptr);
    EXPECT_EQ(b->scaledAlpha, nullptr);
    Ok("freebgpic", {7});
}

TEST_F(DoubleBuffer, TheAdapterDoubleBuffersWhenAskedForHardware) {
    UseAdapter();
    Ok("begindoublebuffer", {1});
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_BEGINDOUBLEBUFFER), 1);
    EXPECT_EQ(display->hardwareDoubleBuffer, 1u);
    EXPECT_EQ(display->backBuffer, nullptr);
    EXPECT_EQ(display->outputBitMap, nullptr);
    Ok("flip", {1});
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_FLIP), 1);
    EXPECT_EQ((std::vector<int32_t>(adapter.lastFlip, adapter.lastFlip + 3)), (std::vector<int32_t>{1, 1, 0}));
    adapter.results[DISPLAYENTRY_FLIP] = ERR_WRONGUSAGE;
    EXPECT_EQ(Call("flip", {0}), ERR_WRONGUSAGE);
    // An adapter that refuses to end keeps the double buffer.
    adapter.results[DISPLAYENTRY_ENDDOUBLEBUFFER] = ERR_WRONGUSAGE;
    EXPECT_EQ(Call("enddoublebuffer"), ERR_WRONGUSAGE);
    EXPECT_EQ(display->doubleBufferActive, 1u);
    adapter.results[DISPLAYENTRY_ENDDOUBLEBUFFER] = 0;
    Ok("enddoublebuffer");
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_ENDDOUBLEBUFFER), 2);
    EXPECT_EQ(display->hardwareDoubleBuffer, 0u);

    // Without hardware the built-in route is taken.
    Ok("begindoublebuffer", {0});
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_BEGINDOUBLEBUFFER), 1);
    EXPECT_NE(display->backBuffer, nullptr);
}

TEST_F(DoubleBuffer, AFailureAfterTheAdapterBeganEndsItsDoubleBuffer) {
    UseAdapter();
    FailHostAllocationAt(1);  // the double buffer's target record
    EXPECT_EQ(Call("begindoublebuffer", {1}), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_BEGINDOUBLEBUFFER), 1);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_ENDDOUBLEBUFFER), 1);
    EXPECT_EQ(display->doubleBufferActive, 0u);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));

    // A refusal of the adapter itself is passed on.
    adapter.results[DISPLAYENTRY_BEGINDOUBLEBUFFER] = ERR_SATELLITE;
    EXPECT_EQ(Call("begindoublebuffer", {1}), ERR_SATELLITE);
    display->state = DISPSTATE_CLOSED;
    EXPECT_EQ(Call("begindoublebuffer", {1}), ERR_CLOSEDDISPLAY);
}

}  // namespace
}  // namespace brushtest
