// Sprites as a person sees them: read back from the display's window on
// the suite's private server.
#include <gtest/gtest.h>

#include "brush/library_window.h"

#include "brush/brush_constants.h"
#include "brush/draw/draw_style.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "support/x_screenshot.h"
#include "surface/bitmap_draw.h"

namespace {

using brushtest::BLUE;
using brushtest::BRUSH;
using brushtest::RED;
constexpr uint32_t GREY = 0x404040;

class SpriteWindow : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenDrawLibrary(L)) return err;
        return OpenSpriteLibrary(L);
    }
    void FreeMoreObjects() override {
        FreeAllSprites(L);
        FreeDrawBuffers(L);
    }
    uint32_t At(const std::vector<uint32_t>& shown, int x, int y) { return shown[size_t(y) * 64 + x] & 0xFFFFFF; }
};

// A 10 x 10 red sprite whose right half is masked out, at (20, 20) on a
// grey picture.
TEST_F(SpriteWindow, SpritesAreInTheWindowNotInThePicture) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {9, 64, 64, double(GREY)});
    Ok("displaybrush", {9, 0, 0});
    Ok("createbrush", {2, 10, 10, double(RED)});
    vcBrush* b = nullptr;
    ASSERT_EQ(FindBrushById(L, {2, nullptr}, &b, 0), 0);
    b->mask = AllocMask(b->bitmap, 10, 10, 1, nullptr, 0);
    FillMaskRect(b->mask, 0, 0, 5, 10, 0);  // the left half shown
    Ok("createsprite", {1, BRUSH, 2});
    Ok("displaysprite", {1, 20, 20});

    std::vector<uint32_t> shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "sprite_masked_on_grey");
    EXPECT_EQ(At(shown, 22, 25), RED);
    EXPECT_EQ(At(shown, 27, 25), GREY);  // masked out
    EXPECT_EQ(At(shown, 30, 25), GREY);
    EXPECT_EQ(ReadMaskOrPixel(d->compositionBuffer, 22, 25, 0), RED);
    EXPECT_EQ(ReadMaskOrPixel(d->backgroundBuffer, 22, 25, 0), GREY);

    // A point under the sprite's opaque part joins the picture and stays
    // hidden; one under its masked part shows.
    Ok("plot", {22, 25, double(BLUE)});
    Ok("plot", {27, 25, double(BLUE)});
    shown = WindowPixels(d);
    EXPECT_EQ(At(shown, 22, 25), RED);
    EXPECT_EQ(At(shown, 27, 25), BLUE);
    EXPECT_EQ(ReadMaskOrPixel(d->backgroundBuffer, 22, 25, 0), BLUE);

    // Gone, the sprite leaves the picture as it now is.
    Ok("removesprite", {1});
    shown = WindowPixels(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "sprite_removed_point_kept");
    EXPECT_EQ(At(shown, 22, 25), BLUE);
    EXPECT_EQ(At(shown, 21, 25), GREY);
    EXPECT_EQ(At(shown, 27, 25), BLUE);
}

}  // namespace
