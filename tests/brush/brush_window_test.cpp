// Brushes shown in a real display window on a private server, read back
// over a second connection.
#include <gtest/gtest.h>

#include "brush/library_window.h"

#include "brush/brush.h"
#include "brush/brush_fixture.h"
#include "brush/brush_library.h"
#include "brush/display_object.h"
#include "display/display_fixture.h"
#include "display/graphics/graphics_fixture.h"
#include "display/lifecycle/display_close.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "support/x_screenshot.h"

namespace {

using namespace displaytest;
using namespace x11test;

class BrushWindow : public brushtest::LibraryWindow {
protected:
    void FreeMoreObjects() override {
        FreeAllAnims(L);
    }
};

TEST_F(BrushWindow, TheWindowShowsTheBrushPlainTurnedAndAnchored) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->state, uint32_t(DISPSTATE_OPEN));
    Ok("createbrush", {1, 4, 4, 0xFF0000});
    Ok("displaybrush", {1, 10, 20});
    std::vector<uint32_t> shown = WindowPixels(d);
    ASSERT_EQ(shown.size(), 64u * 64u);
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 20), 0xFF0000u);
    EXPECT_EQ(at(13, 23), 0xFF0000u);
    EXPECT_EQ(at(14, 20), 0u);
    EXPECT_EQ(at(9, 20), 0u);

    // A green bar turned by 30 degrees about its centre at (40, 40), and a
    // blue square anchored by its centre at (20, 48).
    Ok("createbrush", {2, 30, 6, 0x00FF00});
    Ok("displaybrush", {2, 40, 40, Options({{"rotate", 30}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    Ok("createbrush", {3, 8, 8, 0x0000FF});
    Ok("displaybrush", {3, 20, 48, Options({{"anchorx", 0.5}, {"anchory", 0.5}})});
    shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "brush_rotated_anchored");
    EXPECT_EQ(at(40, 40), 0x00FF00u);  // the centre stays where it was put
    // Turned counter-clockwise: the right end rises, the left end sinks.
    EXPECT_EQ(at(52, 33), 0x00FF00u);
    EXPECT_EQ(at(28, 47), 0x00FF00u);
    EXPECT_EQ(at(52, 40), 0u);
    EXPECT_EQ(at(16, 44), 0x0000FFu);
    EXPECT_EQ(at(23, 51), 0x0000FFu);
    EXPECT_EQ(at(15, 44), 0u);
    EXPECT_EQ(at(24, 51), 0u);
}

TEST_F(BrushWindow, AnAnimFrameShownAsALayer) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    // Frame 0 of 8 x 8: yellow with a blue right half; frame 1 green with
    // its left column masked out.
    vcAnim* anim = brushtest::MakeTestAnim({1, nullptr}, 8, 8, {0xFFFF00, 0x00FF00});
    RectFillBitMap(anim->bitmaps[0], 4, 0, 4, 8, 0x0000FF);
    const vcObjectId id{1, nullptr};
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = 1, .x = 4, .y = 4}),
              0);
    // Twice the size about its centre at (40, 40).
    vcDisplayTransform t;
    InitDisplayTransform(&t);
    t.matrix[0] = t.matrix[3] = 2;
    t.anchorX = t.anchorY = 0.5;
    vcLayerOptions o;
    InitLayerOptions(&o);
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .x = 40, .y = 40, .transform = &t,
                                     .layerOptions = &o}),
              0);
    ASSERT_EQ(CountLayers(d->bgpic), 2);
    std::vector<uint32_t> shown = WindowPixels(d);
    ASSERT_EQ(shown.size(), 64u * 64u);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "anim_frames_as_layers");
    struct Pixel {
        int x, y;
        uint32_t colour;
    };
    // The small frame's masked column and corners, the big frame's halves
    // and the edges around it.
    const Pixel pixels[] = {{4, 4, 0},         {5, 4, 0x00FF00},   {11, 11, 0x00FF00}, {12, 12, 0},
                            {32, 32, 0xFFFF00}, {39, 47, 0xFFFF00}, {40, 32, 0x0000FF}, {47, 47, 0x0000FF},
                            {48, 40, 0},        {31, 40, 0}};
    for (const Pixel& p : pixels)
        EXPECT_EQ(shown[size_t(p.y) * 64 + size_t(p.x)] & 0xFFFFFF, p.colour) << p.x << "," << p.y;
}

TEST_F(BrushWindow, AProcessedBrushShowsItsNewPicture) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    // 16 x 16, red on the left and blue on the right; mirrored, the blue
    // half filled green up to the red border, then stretched to 32 x 16.
    NewTable(L);
    for (int i = 0; i < 256; ++i) {
        PushNumber(L, i % 16 < 8 ? 0xFF0000 : 0x0000FF);
        SetTableIndexRaw(L, -2, i);
    }
    Kept halves = Keep();
    Ok("rgbarraytobrush", {1, halves, 16, 16});
    Ok("transformbrush", {1, -1, 0, 0, 1});
    Ok("floodfill", {1, 0, 0, 0xFF0000, 0x00FF00});
    Ok("scalebrush", {1, 32, "100%"});
    Ok("displaybrush", {1, 8, 8});
    std::vector<uint32_t> shown = WindowPixels(d);
    ASSERT_EQ(shown.size(), 64u * 64u);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "brush_mirrored_filled_scaled");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    for (int y : {8, 23}) {
        EXPECT_EQ(at(7, y), 0u);
        EXPECT_EQ(at(8, y), 0x00FF00u);
        EXPECT_EQ(at(23, y), 0x00FF00u);
        EXPECT_EQ(at(24, y), 0xFF0000u);
        EXPECT_EQ(at(39, y), 0xFF0000u);
        EXPECT_EQ(at(40, y), 0u);
    }
    EXPECT_EQ(at(8, 24), 0u);
}

// Frames drawn off screen reach the window at Flip; the last one stays
// after the end, and a repaint shows the buffer as it was left.
TEST_F(BrushWindow, DoubleBufferedFramesReachTheWindowAtFlip) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    int presents = 0;
    static int* counter;
    counter = &presents;
    GetPresentState()->spy = [](vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t,
                                uint32_t) { ++*counter; };
    auto at = [&](const std::vector<uint32_t>& shown, int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    Ok("createbrush", {1, 8, 8, 0xFF0000});
    Ok("createbrush", {2, 8, 8, 0x00FF00});
    Ok("begindoublebuffer");
    Ok("displaybrush", {1, 10, 10});
    std::vector<uint32_t> shown = WindowPixels(d);
    EXPECT_EQ(at(shown, 12, 12), 0u);  // not flipped yet
    EXPECT_EQ(presents, 0);
    Ok("flip", {0});
    EXPECT_EQ(presents, 1);
    shown = WindowPixels(d);
    EXPECT_EQ(at(shown, 12, 12), 0xFF0000u);
    EXPECT_EQ(at(shown, 18, 18), 0u);
    Ok("flip", {0});
    EXPECT_EQ(presents, 1);  // nothing changed

    Ok("displaybrush", {2, 30, 30});
    Ok("enddoublebuffer");
    shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "double_buffer_after_end");
    EXPECT_EQ(at(shown, 12, 12), 0xFF0000u);
    EXPECT_EQ(at(shown, 32, 32), 0u);
    ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
    shown = WindowPixels(d);
    EXPECT_EQ(at(shown, 12, 12), 0xFF0000u);
    EXPECT_EQ(at(shown, 32, 32), 0x00FF00u);
    GetPresentState()->spy = nullptr;
}

}  // namespace
