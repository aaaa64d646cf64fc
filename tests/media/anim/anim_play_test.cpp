// Playing anims: synchronous runs and async draws stepped by the script,
// on the injectable clock (no test sleeps); what the window shows, read
// back over the test's own X connection; layers; what refuses to play.
#include <gtest/gtest.h>

#include <climits>

#include "brush/library_window.h"
#include "core/host/time.h"
#include "display/events/system_clock.h"
#include "media/anim/anim_fixture.h"
#include "media/anim/anim_play.h"
#include "scene/async_draw.h"
#include "scene/layer_redraw.h"

namespace animtest {
namespace {

using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// The clock anim runs see: it moves only when a run sleeps or the test
// advances it.
struct AnimClock {
    static inline int64_t micros = 5'000'000'000;
    static inline std::vector<int32_t> sleeps;
    static int Now(vcTimeVal* out) {
        out->seconds = uint32_t(micros / 1000000);
        out->microseconds = uint32_t(micros % 1000000);
        return 0;
    }
    static vcErrorCode Sleep(vcState*, int32_t ms) {
        sleeps.push_back(ms);
        micros += int64_t(ms) * 1000;
        return 0;
    }
    static void Install() {
        sleeps.clear();
        vcSystemClock clock = {Now, Sleep, nullptr, nullptr};
        SetSystemClock(&clock);
    }
    static void Advance(int32_t ms) { micros += int64_t(ms) * 1000; }
};

TEST(AnimSpeed, SpeedsInMillisecondsSaturate) {
    struct Case {
        int64_t speed, ms;
    };
    const Case cases[] = {
        {0, 0}, {5, 100}, {-1, 60}, {-2, 0}, {-3, 160}, {-4, -4}, {-9, 0},
        {INT32_MAX, int64_t(INT32_MAX) * 20}, {INT64_MAX / 10, INT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(MapAnimSpeed(c.speed), c.ms) << c.speed;
}

class AnimPlay : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        AnimClock::Install();
        WriteGif(Path("rgb.gif"), 8, 8, {{RED, 30}, {GREEN, 50}, {BLUE, 0}});
    }
    void TearDown() override {
        AnimTest::TearDown();
        SetSystemClock(nullptr);
    }
};

TEST_F(AnimPlay, SynchronousRunsWaitOutEachFrame) {
    Ok("loadanim", {1, Path("rgb.gif")});
    Ok("playanim", {1, 10, 10, 5, 2});
    // Two passes of three frames, 100 ms each; nothing else moved the clock.
    EXPECT_EQ(AnimClock::sleeps, (std::vector<int32_t>(6, 100)));
    EXPECT_EQ(Picture(12, 12), BLUE);
    EXPECT_EQ(Anim(1)->playCount, 0);
    // The file's own delays; a frame without one does not wait.
    AnimClock::sleeps.clear();
    Ok("playanim", {1, 0, 0, -4});
    EXPECT_EQ(AnimClock::sleeps, (std::vector<int32_t>{30, 50}));
    // Back to back: no waits at all.
    AnimClock::sleeps.clear();
    Ok("playanim", {1});
    EXPECT_TRUE(AnimClock::sleeps.empty());
}

TEST_F(AnimPlay, AnAsyncRunLocksTheAnimUntilItEnds) {
    Ok("loadanim", {1, Path("rgb.gif")});
    Ok("playanim", {1, 10, 10, Options({{"speed", 5}, {"async", 1}})});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    const Pointer handle{GetUserData(L, 1)};
    EXPECT_EQ(Call("modifyanimframes", {1, 1}), ERR_LOCKEDOBJ);
    EXPECT_EQ(Call("freeanim", {1}), ERR_LOCKEDOBJ);
    const struct {
        int32_t advance;
        uint32_t shown;
        double finished;
    } steps[] = {
        {0, RED, 0}, {0, RED, 0}, {99, RED, 0}, {1, GREEN, 0}, {100, BLUE, 1},
    };
    for (const auto& s : steps) {
        AnimClock::Advance(s.advance);
        Ok("asyncdrawframe", {handle});
        EXPECT_EQ(Picture(17, 17), s.shown) << s.advance;
        EXPECT_EQ(Num(1), 0);
    }
    // The run has ended: the next call finishes it and the anim is free.
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Anim(1)->playCount, 0);
    Ok("modifyanimframes", {1, 1});
}

TEST_F(AnimPlay, LayersShowEachFrameOnTheAnimsLayer) {
    display->layersOn = 1;
    Ok("loadanim", {1, Path("rgb.gif")});
    Ok("playanim", {1, 20, 20, Options({{"speed", 1}, {"async", 1}})});
    const Pointer handle{GetUserData(L, 1)};
    ASSERT_EQ(CountLayers(bgpic), 1);
    const uint32_t shown[] = {RED, GREEN, BLUE};
    for (uint32_t colour : shown) {
        Ok("asyncdrawframe", {handle});
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
        EXPECT_EQ(Composed(24, 24), colour);
        AnimClock::Advance(20);
    }
    EXPECT_EQ(CountLayers(bgpic), 1);
    // A synchronous run adds its layer and leaves the last frame on it.
    Ok("playanim", {1, 40, 40});
    EXPECT_EQ(CountLayers(bgpic), 2);
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Composed(44, 44), BLUE);
}

// Layers off, a frame with a mask goes with the saved background straight
// to the picture: wherever the anim stands, on the picture or across its
// edges, the picture shows the frame where its mask is set and the
// picture as it was elsewhere, and the shown rectangle is presented.
TEST_F(AnimPlay, AMaskedFrameShowsThePictureWhereItsMaskIsClear) {
    constexpr int32_t kW = 21, kH = 13;
    auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
    bitmaps[0] = AllocColorBitMap(kW, kH, 0, nullptr);
    for (int32_t x = 0; x < kW; ++x) RectFillBitMap(bitmaps[0], x, 0, 1, kH, 0x0A0000u * uint32_t(x + 1) + 5);
    masks[0] = AllocMask(bitmaps[0], kW, kH, 0, nullptr, 0);
    FillMaskRect(masks[0], 0, 0, kW, kH, 0);
    for (int32_t y = 0; y < kH; ++y) FillMaskRect(masks[0], y, y, 9, 1, 1);
    vcObjectId id{1, nullptr};
    vcAnim* anim = nullptr;
    ASSERT_EQ(AllocAnim(&id, kW, kH, nullptr, bitmaps, masks, alphas, 1, 0xFFFFFFFF, 0, 0, 0, &anim), 0);
    vcBitMap* picture = display->backgroundBuffer;
    const struct {
        int32_t x, y;
        std::vector<int32_t> shown;  // the presented rectangle
    } cases[] = {{20, 30, {20, 30, kW, kH}}, {-5, -3, {0, 0, kW - 5, kH - 3}}, {50, 55, {50, 55, 14, 9}}};
    for (const auto& c : cases) {
        for (int32_t y = 0; y < 64; ++y) RectFillBitMap(picture, 0, y, 64, 1, 0x000301u * uint32_t(y + 1));
        std::vector<uint32_t> want(64 * 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const int32_t fx = x - c.x, fy = y - c.y;
                const bool frame = fx >= 0 && fx < kW && fy >= 0 && fy < kH && ReadMaskOrPixel(masks[0], fx, fy, 1);
                want[size_t(y * 64 + x)] = frame ? ReadMaskOrPixel(bitmaps[0], fx, fy, 0) : Picture(x, y);
            }
        vcAnimPlayState* play = nullptr;
        ASSERT_EQ(NewAnimPlayState(L, id, c.x, c.y, 0, 1, 0, 0, &play), 0);
        // The picture changes under the saved background: the frame still
        // shows the picture as it was when the run began.
        RectFillBitMap(picture, 0, 0, 64, 64, WHITE);
        brushtest::presented.clear();
        int finished = 0;
        EXPECT_EQ(PlayAnimStep(play, &finished), 0);
        FreeAnimPlayState(play);
        const std::vector<brushtest::Presented>& presented = brushtest::presented;
        ASSERT_EQ(presented.size(), 1u) << c.x;
        EXPECT_EQ((std::vector<int32_t>{presented[0].x, presented[0].y, presented[0].width, presented[0].height}),
                  c.shown);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const bool inside = x >= c.shown[0] && x < c.shown[0] + c.shown[2] && y >= c.shown[1] &&
                                    y < c.shown[1] + c.shown[3];
                ASSERT_EQ(Picture(x, y), inside ? want[size_t(y * 64 + x)] : WHITE) << c.x << ": " << x << ", " << y;
            }
    }
}

TEST_F(AnimPlay, WhatRefusesToPlay) {
    Ok("loadanim", {1, Path("rgb.gif")});
    Ok("createbrush", {2, 8, 8, double(WHITE)});
    struct Case {
        const char* select;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"selectmask", ERR_SELECTMASK},
        {"selectalphachannel", ERR_SELECTALPHACHANNEL},
        {"selectbrush", ERR_SELECTBRUSH},
    };
    for (const Case& c : cases) {
        Ok(c.select, {2});
        EXPECT_EQ(Call("playanim", {1}), c.code) << c.select;
        Ok("endselect");
    }
    EXPECT_EQ(Anim(1)->playCount, 0);
    // The anim that is drawn into ends the drawing and plays.
    Ok("selectanim", {1, 2});
    EXPECT_EQ(Call("freeanim", {1}), ERR_MODIFYAANIM);
    EXPECT_EQ(Call("modifyanimframes", {1, 1}), ERR_MODIFYAANIM);
    EXPECT_EQ(Call("scaleanim", {1, 4, 4}), ERR_MODIFYAANIM);
    Ok("playanim", {1});
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(Call("playanim", {9}), ERR_FINDANIM);
    // Entirely off the picture: no area to keep.
    EXPECT_EQ(Call("playanim", {1, 64, 0}), ERR_WRONGUSAGE);
}

TEST_F(AnimPlay, PlayAnimDiskPlaysTheFileAndForgetsIt) {
    WriteGif(Path("keyed.gif"), 8, 8, {{MAGENTA, 0}, {GREEN, 0}});
    RectFillBitMap(display->backgroundBuffer, 0, 0, 64, 64, WHITE);
    // The fourth argument is not read; the sixth is the key colour.
    Ok("playanimdisk", {Path("keyed.gif"), 4, 4, "ignored", 0, double(MAGENTA), 1});
    EXPECT_EQ(Picture(5, 5), GREEN);
    EXPECT_EQ(GetAnimState()->animList.head, nullptr);
    EXPECT_EQ(Call("playanimdisk", {Path("missing.gif")}), ERR_READFILE);
}

// The same on a real window of the suite's server.
class AnimWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override { return OpenAnimLibrary(L); }
    void SetUp() override {
        LibraryWindow::SetUp();
        AnimClock::Install();
    }
    void TearDown() override {
        LibraryWindow::TearDown();
        SetSystemClock(nullptr);
    }
    void FreeMoreObjects() override { FreeAllAnims(L); }
    uint32_t At(const std::vector<uint32_t>& shown, int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; }
};

TEST_F(AnimWindow, AsyncFramesReachTheWindowAndMasksShowTheBackground) {
    vcDisplay* d = OpenDisplay(64);
    ASSERT_NE(d, nullptr);
    // Frame 1 is all red; frame 2 is green with a magenta (keyed) hole in
    // its middle, where the picture under the anim shows, not frame 1.
    vctest::RunPil(R"(
red = Image.new('RGB', (16, 16), (255, 0, 0))
green = Image.new('RGB', (16, 16), (0, 255, 0))
for y in range(4, 12):
    for x in range(4, 12):
        green.putpixel((x, y), (255, 0, 255))
red.save(sys.argv[1], save_all=True, append_images=[green], duration=[0, 0], disposal=1)
)",
                   {dir + "/holed.gif"});
    RectFillBitMap(d->backgroundBuffer, 0, 0, 64, 64, WHITE);
    Ok("loadanim", {1, dir + "/holed.gif", double(MAGENTA)});
    Ok("playanim", {1, 10, 10, Options({{"speed", 5}, {"async", 1}})});
    const Pointer handle{GetUserData(L, 1)};
    Ok("asyncdrawframe", {handle});
    std::vector<uint32_t> shown = WindowPixels(d, 64);
    ASSERT_EQ(shown.size(), 64u * 64u);
    EXPECT_EQ(At(shown, 10, 10), RED);
    EXPECT_EQ(At(shown, 25, 25), RED);
    AnimClock::Advance(100);
    Ok("asyncdrawframe", {handle});
    shown = WindowPixels(d, 64);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "anim_masked_frame");
    EXPECT_EQ(At(shown, 10, 10), GREEN);
    EXPECT_EQ(At(shown, 17, 17), WHITE);  // through the hole: the picture, not frame 1
    EXPECT_EQ(At(shown, 22, 22), GREEN);
}

}  // namespace
}  // namespace animtest
