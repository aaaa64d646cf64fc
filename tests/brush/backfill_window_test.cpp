// Texture and picture backfills around full-screen displays, made from a
// brush of the script or from a picture file, on a private server whose
// 320 x 240 monitor switches to 160 x 120 through the faked RandR modes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brush/library_window.h"
#include "core/runtime/object_registry.h"
#include "libs/system/system_library.h"
#include "scene/bgpic.h"
#include "support/fake_x11_extensions.h"
#include "support/paths.h"
#include "support/pil_images.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

using vctest::FakeRandR;

constexpr int kScreenW = 160, kScreenH = 120;

class BackfillWindow : public brushtest::LibraryWindow {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 320, 240); }
    void SetUp() override {
        LibraryWindow::SetUp();
        randr.modes = {{160, 120, 60}, {320, 240, 60}};
        randr.crtcs = {{0, 0, 1, {0}}};
        randr.outputs = {{true, 0, {0, 1}}};
        randr.Install();
    }
    // RaiseOnError comes from the system library.
    vcErrorCode OpenMoreLibraries() override { return OpenSystemLibrary(L); }
    void FreeMoreObjects() override { ResetSystemLibState(); }
    // Display n, 64 x 64, made current and opened full screen at 160 x 120
    // with the backfill sub-table; its error.
    vcErrorCode OpenFullScreen(int n, std::function<void()> backfill) {
        const vctest::Kept table = Table([&] {
            Field("width", 64), Field("height", 64), Field("mode", "fullscreen"), Field("scrwidth", kScreenW),
                Field("scrheight", kScreenH);
            SubTable("backfill", backfill);
        });
        EXPECT_EQ(Call("createdisplay", {n, table}), 0);
        vcDisplay* d = FindListedDisplay({n, nullptr});
        if (!d) return -1;
        CopyStringBounded(d->xServer, sizeof d->xServer, server().c_str());
        EXPECT_EQ(Call("selectdisplay", {n}), 0);
        shown = n;
        return Call("opendisplay", {n});
    }
    vcDisplay* Display() { return FindListedDisplay({shown, nullptr}); }
    vcBGPic* Backfill() {
        vcBGPic* b = nullptr;
        FindBGPicById(L, Display()->backfillBGPicId, &b, 0);
        return b;
    }
    // The backfill picture's pixels, 0x00RRGGBB.
    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> p;
        vcBGPic* b = Backfill();
        if (!b) return p;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) p.push_back(ReadMaskOrPixel(b->bitmap, x, y, 0) & 0xFFFFFF);
        return p;
    }
    // The top-left 40 x 20 of the backfill window as the server shows it
    // (the display's window covers the middle).
    std::vector<uint32_t> BackfillWindowCorner(const char* screenshot) {
        const vcDisplay* b = FindListedDisplay(Display()->backfillDisplayId);
        if (!b || !X11WindowOf(b)) return {};
        std::vector<uint32_t> p = WindowRgb(b, 40, 20);
        vctest::SaveScreenshot(test_, X11WindowOf(b)->window, kScreenW, kScreenH, screenshot);
        return p;
    }
    int Brushes() { return CountObjectsOfType(OBJTYPE_BRUSH); }
    // An 8 x 4 texture: every pixel its own colour.
    static uint32_t Texel(int x, int y) { return uint32_t(28 * (x + 1)) << 16 | uint32_t(48 * (y + 1)) << 8 | 0x40; }
    // The texture as a PNG written by PIL.
    std::string TexturePng() {
        const std::string path = files.file("texture.png");
        vctest::RunPil(
            "img = Image.new('RGB', (8, 4))\n"
            "for y in range(4):\n"
            "    for x in range(8):\n"
            "        img.putpixel((x, y), (28 * (x + 1), 48 * (y + 1), 0x40))\n"
            "img.save(sys.argv[1])\n",
            {path});
        return path;
    }

    FakeRandR randr;
    vctest::TempDir files;
    int shown = 0;
};

TEST_F(BackfillWindow, TexturesTileABrushOrAPictureFileOverTheScreen) {
    Ok("createbrush", {7, 8, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) Ok("writebrushpixel", {7, x, y, double(Texel(x, y))});
    const std::string png = TexturePng();
    struct Case {
        const char* name;
        std::function<void()> backfill;
    };
    const Case cases[] = {
        {"backfill_texture_brush", [&] { Field("type", "texture"), Field("brush", 7); }},
        {"backfill_texture_file", [&] { Field("type", "texture"), Field("brushfile", png.c_str()); }},
    };
    const int before = Brushes();
    int n = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(OpenFullScreen(++n, c.backfill), 0) << c.name;
        ASSERT_NE(Backfill(), nullptr) << c.name;
        EXPECT_EQ(Backfill()->width, kScreenW);
        EXPECT_EQ(Backfill()->height, kScreenH);
        const std::vector<uint32_t> picture = Picture();
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                ASSERT_EQ(picture[size_t(y) * kScreenW + x], Texel(x % 8, y % 4)) << c.name << " " << x << "," << y;
        const std::vector<uint32_t> shown = BackfillWindowCorner(c.name);
        ASSERT_EQ(shown.size(), 40u * 20u);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                EXPECT_EQ(shown[size_t(y) * 40 + x], Texel(x % 8, y % 4)) << c.name << " " << x << "," << y;
        // The backfill's own brush goes with it.
        EXPECT_EQ(Brushes(), before + 1) << c.name;
        Ok("closedisplay", {n});
        EXPECT_EQ(Brushes(), before) << c.name;
    }
}

TEST_F(BackfillWindow, APictureLiesOnTheColourCentredOrScaledToTheScreen) {
    const std::string png = TexturePng();
    ASSERT_EQ(OpenFullScreen(1, [&] {
                  Field("type", "picture"), Field("brushfile", png.c_str()), Field("color", 0x0000FF);
              }),
              0);
    std::vector<uint32_t> picture = Picture();
    ASSERT_EQ(picture.size(), size_t(kScreenW * kScreenH));
    // 8 x 4 in the middle of 160 x 120: from (76, 58).
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const bool inside = x >= 76 && x < 84 && y >= 58 && y < 62;
            ASSERT_EQ(picture[size_t(y) * kScreenW + x], inside ? Texel(x - 76, y - 58) : 0x0000FFu) << x << "," << y;
        }
    Ok("closedisplay", {1});

    ASSERT_EQ(OpenFullScreen(2, [&] {
                  Field("type", "picture"), Field("brushfile", png.c_str()), Field("scalepicture", 1), Field("x", 0),
                      Field("y", 0);
              }),
              0);
    picture = Picture();
    // Scaled 20 times across and 30 times down: the middle of each cell.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(picture[size_t(30 * j + 15) * kScreenW + 20 * i + 10], Texel(i, j)) << i << "," << j;
    BackfillWindowCorner("backfill_picture_scaled");
}

// The inner commands that make a backfill never reach the script's error
// handler: their error is OpenDisplay's, the one the handler sees, and
// nothing further is made.
TEST_F(BackfillWindow, AMissingBrushOrFileFailsTheOpenAndLeavesNothing) {
    const std::string missing = files.file("none.png");
    struct Case {
        const char* name;
        std::function<void()> backfill;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"missing brush", [&] { Field("type", "texture"), Field("brush", 99); }, ERR_FINDBRUSH},
        {"missing file", [&] { Field("type", "picture"), Field("brushfile", missing.c_str()); }, ERR_READFILE},
    };
    std::vector<double> handled;
    const vctest::Kept handler = Native([&](vcState* state) {
        handled.push_back(GetNumber(state, 1));
        return 0;
    });
    const int before = Brushes();
    int n = 0;
    for (bool withHandler : {false, true}) {
        Ok("raiseonerror", {withHandler ? vctest::Arg(handler) : vctest::Arg(vctest::Nil{})});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withHandler ? " with a handler" : ""));
            handled.clear();
            const vcErrorCode err = OpenFullScreen(++n, c.backfill);
            if (withHandler) {
                // The handler took OpenDisplay's error, and only that.
                EXPECT_EQ(err, 0);
                EXPECT_EQ(handled, std::vector<double>{double(c.code)});
            } else {
                EXPECT_EQ(err, c.code);
            }
            EXPECT_EQ(Display()->fullscreenActive, 0u);
            EXPECT_EQ(Display()->backfillBGPicId, vcObjectId{});
            EXPECT_EQ(Display()->backfillDisplayId, vcObjectId{});
            EXPECT_EQ(Brushes(), before);
        }
    }
    Ok("raiseonerror", {vctest::Nil{}});
}

}  // namespace
