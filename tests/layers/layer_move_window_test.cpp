// A move list in a real window, read back from the X server: what the
// window shows after a run, and after a run that stopped at an error.
#include <gtest/gtest.h>

#include "layers/layer_window_fixture.h"
#include "scene/layer_list.h"

namespace {

using layertest::LayerWindow;

TEST_F(LayerWindow, AMoveListReachesTheWindow) {
    vcDisplay* d = OpenOnWhite();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {3, 10, 10, 0x0000FF});
    Ok("displaybrush", {3, 40, 4});
    Ok("addmove", {1, 3, 2, 4, 30});   // brush 2, not shown yet: a new layer
    Ok("addmove", {1, 3, 3, 30, 30});  // brush 3 from (40, 4)
    Ok("addmove", {1, 25, 1});         // the white back layer hidden
    Ok("domove", {1});
    std::vector<uint32_t> shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "move_list_run");
    auto at = [&](int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 40), 0xFF0000u);
    EXPECT_EQ(at(35, 35), 0x0000FFu);
    EXPECT_EQ(at(45, 8), 0u);  // where brush 3 was: the black picture
    EXPECT_EQ(at(2, 2), 0u);

    // The second entry names no layer: the first entry's move is shown.
    Ok("addmove", {2, 22, 2, 0, 0});
    Ok("addmove", {2, 22, 99, 0, 0});
    EXPECT_EQ(Call("domove", {2}), ERR_LAYERRANGE);
    shown = WindowPixels(d);
    EXPECT_EQ(at(5, 5), 0x0000FFu);
    EXPECT_EQ(at(35, 35), 0u);
}

}  // namespace
