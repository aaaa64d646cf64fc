// Layer order and visibility commands in a real window, read back from the
// X server.
#include <gtest/gtest.h>

#include "layers/layer_window_fixture.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"

namespace {

class LayerOrderWindow : public layertest::LayerWindow {};

TEST_F(LayerOrderWindow, ReorderedHiddenAndMovedLayersReachTheWindow) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {3, 20, 20, 0x0000FF});
    Ok("displaybrush", {2, 10, 10});
    Ok("displaybrush", {3, 20, 20});
    Ok("displaybrush", {2, 40, 40});
    vcBGPic* bgpic = d->bgpic;
    SetLayerGroupName(GetLayerByIndex(bgpic, 2), "pair");
    SetLayerGroupName(GetLayerByIndex(bgpic, 4), "pair");
    // Red to the front over blue, then the red pair moved right and the
    // blue one hidden.
    Ok("layertofront", {2, 0});
    auto at = [&](const std::vector<uint32_t>& shown, int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    std::vector<uint32_t> shown = WindowPixels(d);
    EXPECT_EQ(at(shown, 25, 25), 0xFF0000u);
    EXPECT_EQ(at(shown, 35, 35), 0x0000FFu);
    Ok("showlayer", {"pair", 100004, 100000});
    Ok("hidelayer", {2});
    shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "layer_order_group");
    EXPECT_EQ(at(shown, 12, 12), 0xFFFFFFu);  // the pair left this
    EXPECT_EQ(at(shown, 16, 12), 0xFF0000u);
    EXPECT_EQ(at(shown, 25, 35), 0xFFFFFFu);  // blue is hidden
    EXPECT_EQ(at(shown, 47, 50), 0xFF0000u);
    EXPECT_EQ(at(shown, 63, 50), 0xFF0000u);
}

// A layer swapped with one off screen changes its place among the layers
// between them: the window shows the new order.
TEST_F(LayerOrderWindow, SwapsWithALayerOffScreenReachTheWindow) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {3, 20, 20, 0x0000FF});
    Ok("createbrush", {4, 20, 20, 0x00FF00});
    const struct Case {
        const char* command;
        std::vector<vctest::Arg> args;
        uint32_t overlap;  // where red and blue meet
        uint32_t red;      // where only red is
    } cases[] = {
        {"swaplayers", {2, 4}, 0xFF0000, 0xFF0000},
        {"swaplayers", {4, 2}, 0xFF0000, 0xFF0000},
        {"layertofront", {2}, 0xFF0000, 0xFF0000},
        {"layertoback", {4}, 0xFFFFFF, 0xFFFFFF},  // white goes to the front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Ok("removelayers");
        Ok("displaybrush", {1, 0, 0});
        Ok("displaybrush", {2, 10, 10});
        Ok("displaybrush", {3, 20, 20});
        Ok("displaybrush", {4, 200, 200});
        std::vector<uint32_t> shown = WindowPixels(d);
        ASSERT_EQ(shown[25 * 64 + 25] & 0xFFFFFF, 0x0000FFu);
        Ok(c.command, c.args);
        shown = WindowPixels(d);
        EXPECT_EQ(shown[25 * 64 + 25] & 0xFFFFFF, c.overlap);
        EXPECT_EQ(shown[12 * 64 + 12] & 0xFFFFFF, c.red);
        EXPECT_EQ(shown[35 * 64 + 35] & 0xFFFFFF, c.overlap == 0xFFFFFF ? 0xFFFFFFu : 0x0000FFu);
    }
}

}  // namespace
