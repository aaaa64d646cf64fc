// A layer with a shadow and a border in a real window, read back from the
// X server.
#include <gtest/gtest.h>

#include "brush/library_window.h"
#include "layers/layer_list.h"

namespace {

class LayerWindow : public brushtest::LibraryWindow {};

TEST_F(LayerWindow, AShadowAndABorderReachTheWindow) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("createbrush", {1, 64, 64, 0xFFFFFF});
    Ok("displaybrush", {1, 0, 0});
    Ok("createbrush", {2, 20, 20, 0xFF0000});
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

}  // namespace
