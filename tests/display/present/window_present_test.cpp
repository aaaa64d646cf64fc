// Pictures reach a real X window through the built-in back end: presented
// rectangles, autoscaled pictures and the refresh of the shown picture,
// read back over the test's own connection.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <vector>

#include "display/present/present.h"
#include "display/present/refresh.h"
#include "display/present/window_output.h"
#include "display/x11/x11_drawing.h"
#include "scene/bgpic.h"
#include "support/x_screenshot.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

using namespace x11test;

// Draws a small two-coloured picture into a borderless window on a 24-bit X server and compares
// the pixels the server holds with the expected colours. Each test opens a TestDisplay, builds a
// Picture(), and either passes it to PresentBitMap or hangs it on the display as its bgpic for
// RefreshDisplay. Shown() then reads the window back. The test owns the picture throughout and
// frees it as its last step.
class WindowPresent : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 640, 480); }
    void TearDown() override {
        FreeScaleCache();
        WindowTest::TearDown();
    }
    // A 64 x 48 picture: red with a blue 8 x 8 square at (16, 8).
    static vcBitMap* Picture() {
        vcBitMap* b = AllocColorBitMap(64, 48, 0, nullptr);
        if (!b) return nullptr;
        RectFillBitMap(b, 0, 0, 64, 48, 0xFFFF0000);
        RectFillBitMap(b, 16, 8, 8, 8, 0xFF0000FF);
        return b;
    }
    std::vector<uint32_t> Shown(const TestDisplay& d, int w, int h) {
        // The drawing went out on another connection than test_, so it must be finished first;
        // otherwise the read could return the pixels from before it.
        SyncBackEnd();
        std::vector<uint32_t> pixels = vctest::ReadDrawableArgb(test_, d.window(), w, h);
        // Dropping the top byte lets the tests compare plain RRGGBB values: 0xFFFF0000 becomes
        // 0xFF0000.
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
};

TEST_F(WindowPresent, ARectangleAppearsAtItsPlace) {
    TestDisplay d(server(), 0, 0, 64, 48, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(), 0);
    X11FillRect(&d.d, 0, 0, 64, 48, 0xFF000000);
    vcBitMap* picture = Picture();
    ASSERT_NE(picture, nullptr);
    // Source x moves by 30 - 12 = 18 and y by 20 - 4 = 16, so the blue columns 16 to 23 land on 34
    // to 41 and the rows 8 to 15 on 24 to 31. The rectangle itself ends at (45, 35), which makes
    // (46, 36) the first pixel past it.
    PresentBitMap(picture, 12, 4, &d.d, 30, 20, 16, 16, PRESENT_SCALE);
    const std::vector<uint32_t> shown = Shown(d, 64, 48);
    ASSERT_EQ(shown.size(), 64u * 48);
    struct Case {
        int x, y;
        uint32_t rgb;
    };
    // Source (12, 4) lands at (30, 20): the blue square at source (16, 8)
    // shows at (34, 24); outside the rectangle stays black.
    const Case cases[] = {{30, 20, 0xFF0000}, {34, 24, 0x0000FF}, {41, 31, 0x0000FF}, {45, 35, 0xFF0000},
                          {29, 20, 0}, {46, 36, 0}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(shown[c.y * 64 + c.x], c.rgb) << c.x << "," << c.y;
    FreeColorBitMap(picture);
}

TEST_F(WindowPresent, AnAutoscaledPictureFillsTheScaledWindow) {
    TestDisplay d(server(), 0, 0, 128, 96, DISPFLAG_BORDERLESS);
    d.d.autoScale = 1;
    d.d.scaleWidth = 128;
    d.d.scaleHeight = 96;
    ASSERT_EQ(d.Open(), 0);
    vcBitMap* picture = Picture();
    ASSERT_NE(picture, nullptr);
    // A small changed rectangle repaints the whole window, scaled.
    PresentBitMap(picture, 0, 0, &d.d, 0, 0, 2, 2, PRESENT_SCALE);
    const std::vector<uint32_t> shown = Shown(d, 128, 96);
    vctest::SaveScreenshot(test_, d.window(), 128, 96, "present_autoscaled");
    ASSERT_EQ(shown.size(), 128u * 96);
    struct Case {
        int x, y;
        uint32_t rgb;
    };
    // The scale is 128 / 64 = 2, so the blue square covers x 32 to 47 and y 16 to 31; two cases
    // are its opposite corners. (127, 95) lies far outside the 2 x 2 rectangle that was passed, so
    // red there proves the full repaint.
    const Case cases[] = {{0, 0, 0xFF0000}, {127, 95, 0xFF0000}, {40, 24, 0x0000FF}, {32, 16, 0x0000FF},
                          {47, 31, 0x0000FF}, {50, 20, 0xFF0000}};
    for (const Case& c : cases) EXPECT_EQ(shown[c.y * 128 + c.x], c.rgb) << c.x << "," << c.y;
    FreeColorBitMap(picture);
}

TEST_F(WindowPresent, ARefreshShowsTheShownPicture) {
    TestDisplay d(server(), 0, 0, 64, 48, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(), 0);
    // Black beforehand means that red in the corners can only come from the refresh.
    X11FillRect(&d.d, 0, 0, 64, 48, 0xFF000000);
    vcBitMap* picture = Picture();
    ASSERT_NE(picture, nullptr);
    vcBGPic bgpic;
    const vcObjectId id = {1, nullptr};
    InitBGPicRecord(&bgpic, 0, nullptr, 0, &id, picture, nullptr, nullptr, 64, 48, 1);
    d.d.bgpic = &bgpic;
    // Inside a refresh bracket the refresh after opening still shows.
    d.d.refreshInProgress = 1;
    EXPECT_EQ(RefreshDisplay(nullptr, &d.d, PRESENT_INREFRESH), 0);
    const std::vector<uint32_t> shown = Shown(d, 64, 48);
    vctest::SaveScreenshot(test_, d.window(), 64, 48, "present_refresh");
    ASSERT_EQ(shown.size(), 64u * 48);
    EXPECT_EQ(shown[0], 0xFF0000u);
    EXPECT_EQ(shown[47 * 64 + 63], 0xFF0000u);
    EXPECT_EQ(shown[10 * 64 + 20], 0x0000FFu);
    // bgpic is declared after d and so destroyed before it; the display must not keep pointing at
    // it, or at the picture freed next.
    d.d.bgpic = nullptr;
    FreeColorBitMap(picture);
}

}  // namespace
