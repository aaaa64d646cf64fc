// Layer order and visibility commands in a real window, read back from the
// X server.
#include <gtest/gtest.h>

#include "layers/layer_list.h"
#include "layers/layer_lookup.h"
#include "layers/layer_window_fixture.h"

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

}  // namespace
