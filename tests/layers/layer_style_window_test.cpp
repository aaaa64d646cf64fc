// A layer turned, tinted and shadowed by one style table, as the window
// shows it.
#include <gtest/gtest.h>

#include <utility>

#include "brush/library_window.h"
#include "layers/layer_list.h"
#include "layers/layer_style_commands.h"

namespace {

// Puts a white 64 x 64 brush and a centred red one on a real display, styles the red layer through
// the script command, then reads the window's pixels back. The base fixture opens the libraries
// and display, and the override adds setlayerstyle. Colours are checked as ranges, since blending
// and smoothing need not give exact values.
class LayerStyleWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        const std::pair<const char*, vcCommandFn> commands[] = {{"setlayerstyle", CmdSetLayerStyle}};
        for (const auto& [name, fn] : commands) {
            // Two pushes leave the command table at -3, so it must be on top of the stack whenever
            // a pass starts.
            PushString(L, name);
            PushNativeClosure(L, fn, 0);
            SetTable(L, -3);
        }
        return 0;
    }
};

TEST_F(LayerStyleWindow, ATurnedTintedShadowedLayer) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("createbrush", {1, 64, 64, 0xFFFFFF});
    Ok("displaybrush", {1, 0, 0});
    Ok("createbrush", {2, 20, 20, 0xFF0000});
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
    // The turned square reaches down only to about y = 46 (32 + 10 x 1.37), so this pixel can only
    // be shadow: equal red and blue, darker than white.
    const uint32_t shadow = at(40, 48);
    EXPECT_EQ(shadow & 0xFF, (shadow >> 16) & 0xFF);
    EXPECT_LT(shadow & 0xFF, 0xC0u);
    EXPECT_EQ(at(4, 4), 0xFFFFFFu);
}

}  // namespace
