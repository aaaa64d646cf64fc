// Layers in a real window, read back from the X server: one with a shadow
// and a border, a turned one on a display that scales layers, and one
// turned, tinted and shadowed by one style table.
#include <gtest/gtest.h>

#include "layers/layer_window_fixture.h"
#include "scene/layer_list.h"

namespace {

using layertest::LayerWindow;

TEST_F(LayerWindow, AShadowAndABorderReachTheWindow) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("displaybrush", {2, 14, 14,
                        Options({{"shadow", 1}, {"shadowsize", 6}, {"border", 1}, {"bordersize", 3},
                                 {"bordercolor", 0x0000FF}})});
    std::vector<uint32_t> shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "layer_shadow_border");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(20, 20), 0xFF0000u);
    EXPECT_EQ(at(11, 20), 0x0000FFu);  // the border, 3 wide, left of the brush
    EXPECT_EQ(at(36, 36), 0x0000FFu);
    EXPECT_EQ(at(10, 20), 0xFFFFFFu);
    const uint32_t shadow = at(40, 40);  // beyond the border, south-east
    EXPECT_EQ(shadow & 0xFF, (shadow >> 16) & 0xFF);
    EXPECT_LT(shadow & 0xFF, 0xE0u);
    EXPECT_EQ(at(8, 8), 0xFFFFFFu);  // nothing north-west
}

TEST_F(LayerWindow, ATurnedLayerIsShownAtTheWindowsScale) {
    vcDisplay* d = OpenLayerScaledDisplay(64, 64, 128, 128);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->layersOn, 1u);
    Ok("createbrush", {1, 30, 10, 0xFF0000});
    Ok("displaybrush", {1, 32, 32, Options({{"rotate", 90}, {"anchorx", 0.5}, {"anchory", 0.5}})});
    vcLayer* layer = d->bgpic->layers.tail;
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer->displayPlacement, layer->renderedPlacement);
    std::vector<uint32_t> shown = WindowPixels(d, 128);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 128, 128, "layer_turned_scaled");
    auto at = [&](int x, int y) { return shown[size_t(y) * 128 + x] & 0xFFFFFF; };
    // Turned about its centre and doubled: 20 wide, 60 high around (64, 64).
    EXPECT_EQ(at(64, 64), 0xFF0000u);
    EXPECT_EQ(at(64, 37), 0xFF0000u);
    EXPECT_EQ(at(64, 91), 0xFF0000u);
    EXPECT_EQ(at(57, 64), 0xFF0000u);
    EXPECT_EQ(at(64, 30), 0u);
    EXPECT_EQ(at(50, 64), 0u);
    EXPECT_EQ(at(80, 64), 0u);
}

TEST_F(LayerWindow, ATurnedTintedShadowedLayer) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("displaybrush", {2, 32, 32, Options({{"anchorx", 0.5}, {"anchory", 0.5}})});
    Ok("setlayerstyle", {2, Fields({{"rotate", 30}, {"tint", 128}, {"tintcolor", 0x0000FF}, {"shadow", 1},
                                    {"shadowsize", 6}, {"shadowcolor", 0x40000000}})});
    std::vector<uint32_t> shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "layer_style_turned_tinted");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    // Red half tinted towards blue in the middle.
    const uint32_t middle = at(32, 32);
    EXPECT_GT(middle >> 16, 0x40u);
    EXPECT_GT(middle & 0xFF, 0x40u);
    EXPECT_LT((middle >> 8) & 0xFF, 0x20u);
    // The unturned corner is background now; the shadow falls south-east.
    EXPECT_EQ(at(23, 23), 0xFFFFFFu);
    const uint32_t shadow = at(40, 48);
    EXPECT_EQ(shadow & 0xFF, (shadow >> 16) & 0xFF);
    EXPECT_LT(shadow & 0xFF, 0xC0u);
    EXPECT_EQ(at(4, 4), 0xFFFFFFu);
}

}  // namespace

// The suite's server has no window manager: hiding the display leaves its
// window up, and nothing is drawn to it meanwhile. Once shown again it
// holds the scene as it is now.
TEST_F(LayerWindow, LayerChangesMadeWhileHiddenShowWithTheDisplay) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {3, 10, 10, 0x0000FF});
    Ok("displaybrush", {2, 4, 4});
    const std::vector<uint32_t> before = WindowPixels(d);
    Ok("hidedisplay");
    ASSERT_EQ(d->state, uint32_t(DISPSTATE_MINIMIZED));
    Ok("translatelayer", {2, 20, 10});
    Ok("displaybrush", {3, 40, 40});
    Ok("showdisplay");
    const std::vector<uint32_t> shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "layer_changes_after_showdisplay");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 10), 0xFFFFFFu);  // where layer 2 was
    EXPECT_EQ(at(30, 20), 0xFF0000u);  // where it went
    EXPECT_EQ(at(45, 45), 0x0000FFu);  // the layer added meanwhile
    EXPECT_TRUE(shown != before);
}
