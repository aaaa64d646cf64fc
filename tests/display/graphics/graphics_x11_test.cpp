// The graphics commands on a private X server with openbox: a custom
// pointer as the server shows it over the window while xdotool holds the
// pointer there, and snapshots of the window with its frame and of the
// whole screen, read back from the PNG files they wrote.
#include <gtest/gtest.h>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "display/display_routing.h"
#include "display/graphics/graphics_fixture.h"
#include "display/graphics/image_save.h"
#include "display/graphics/snapshot.h"
#include "media/codecs/png_codec.h"
#include "platform/x11/window_fixture.h"
#include "surface/bitmap_draw.h"

namespace graphicstest {
namespace {

using x11test::CursorPicture;
using x11test::ShownCursor;
using x11test::TestDisplay;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
};

Picture ReadPng(const std::string& path) {
    Picture p;
    vcFileStream* stream = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    if (!stream) return p;
    uint32_t* pixels = nullptr;
    int32_t hasAlpha = 0;
    vcErrorCode err = 0;
    LoadPngImage(stream, 0, &p.width, &p.height, &pixels, &hasAlpha, &err);
    CloseFileStream(stream);
    if (!err) p.pixels.assign(pixels, pixels + int64_t(p.width) * p.height);
    FreeHostMem(pixels);
    return p;
}

class GraphicsOnXServer : public x11test::WindowTest, public displaytest::DisplaySessionHelpers {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 640, 480); }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(L = displaytest::OpenDisplaySession(), nullptr);
        ASSERT_TRUE(OpenGraphicsSession(L, &dir));
    }
    void TearDown() override {
        CloseGraphicsSession(L, dir);
        // The test's displays are its own records.
        GetDisplayListState()->displayList = nullptr;
        GetDisplayListState()->currentDisplay = nullptr;
        displaytest::CloseDisplaySession(L);
        WindowTest::TearDown();
    }
    // Makes the window's display the only and current one, placed where the
    // window manager put it.
    void UseDisplay(TestDisplay* t) {
        x11test::ListDisplays({&t->d});
        GetDisplayListState()->currentDisplay = &t->d;
        SyncBackEnd();
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(test_, t->window(), DefaultRootWindow(test_), 0, 0, &x, &y, &child);
        t->d.x = x;
        t->d.y = y;
    }
    // Fills a window of the test's own connection with one colour.
    void Paint(Window w, uint32_t colour, int width, int height) {
        GC gc = XCreateGC(test_, w, 0, nullptr);
        XSetForeground(test_, gc, colour);
        XFillRectangle(test_, w, gc, 0, 0, unsigned(width), unsigned(height));
        XFreeGC(test_, gc);
        XSync(test_, False);
    }
    std::string dir;
};

TEST_F(GraphicsOnXServer, CustomPointerFromABrushShowsOverTheWindow) {
    TestDisplay t(server(), 40, 40, 120, 90);
    ASSERT_EQ(t.Open(), 0);
    UseDisplay(&t);
    // A 4 x 3 brush; the mask hides its last column, which becomes clear.
    BitMapPtr colour = bitmap_test::NewColour(4, 3), mask = bitmap_test::NewMask(4, 3);
    std::vector<uint32_t> words;
    for (int i = 0; i < 12; ++i) words.push_back(0xFF000000u | uint32_t(0x102030 * (i + 1)));
    bitmap_test::SetWords(colour.get(), words);
    FillMaskRect(mask.get(), 0, 0, 3, 3, 0);
    AddTestBrush(1, colour.get(), mask.get());
    Ok("createpointer", {1, BRUSH, 1, 2, 1});
    Ok("setpointer", {1});
    ASSERT_EQ(server_->Run("xdotool mousemove --window " + std::to_string(t.window()) + " 30 20"), 0);
    SyncBackEnd();
    const CursorPicture shown = ShownCursor(test_);
    EXPECT_EQ(shown.width, 4);
    EXPECT_EQ(shown.height, 3);
    EXPECT_EQ(shown.xhot, 2);
    EXPECT_EQ(shown.yhot, 1);
    ASSERT_EQ(shown.pixels.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(shown.pixels[i], i % 4 == 3 ? 0u : words[i]) << i;
    // Freed while shown: the window keeps showing it.
    Ok("freepointer", {1});
    EXPECT_TRUE(ShownCursor(test_) == shown);
}

TEST_F(GraphicsOnXServer, WindowSnapshotHoldsTheFrameAndTheContents) {
    TestDisplay t(server(), 60, 50, 100, 70);
    ASSERT_EQ(t.Open(), 0);
    ASSERT_EQ(UpdateWindowFrameSizes(&t.d), 0);
    UseDisplay(&t);
    Paint(t.window(), 0x3366CC, 100, 70);
    Ok("savesnapshot", {dir + "/window.png", SNAPWINDOW, IMAGEKIND_PNG});
    const Picture p = ReadPng(dir + "/window.png");
    EXPECT_EQ(p.width, 100 + t.d.frameHorizontal);
    EXPECT_EQ(p.height, 70 + t.d.frameVertical);
    ASSERT_FALSE(p.pixels.empty());
    EXPECT_EQ(p.At(t.d.frameLeft + 50, t.d.frameTop + 35), 0x3366CCu);
    EXPECT_EQ(p.At(t.d.frameLeft, t.d.frameTop), 0x3366CCu);
    t.Close();
    EXPECT_EQ(Call("savesnapshot", {dir + "/closed.png", SNAPWINDOW, IMAGEKIND_PNG}), ERR_CLOSEDDISPLAY);
}

TEST_F(GraphicsOnXServer, DesktopSnapshotIsTheWholeScreen) {
    TestDisplay t(server(), 10, 10, 50, 40);
    ASSERT_EQ(t.Open(), 0);
    UseDisplay(&t);
    // A window of the test's own at a known place of the screen.
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    Window probe = XCreateWindow(test_, DefaultRootWindow(test_), 300, 200, 40, 30, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(test_, probe);
    XSync(test_, False);
    Paint(probe, 0xFF8000, 40, 30);
    Ok("savesnapshot", {dir + "/desk.jpg", SNAPDESKTOP, IMAGEKIND_JPEG, 100});
    Ok("savesnapshot", {dir + "/desk.png", SNAPDESKTOP, IMAGEKIND_PNG});
    XDestroyWindow(test_, probe);
    XSync(test_, False);
    const Picture p = ReadPng(dir + "/desk.png");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    ASSERT_FALSE(p.pixels.empty());
    EXPECT_EQ(p.At(320, 215), 0xFF8000u);
    EXPECT_EQ(p.At(300, 200), 0xFF8000u);
    EXPECT_NE(p.At(299, 200), 0xFF8000u);
    EXPECT_GT(ReadFileBytes(dir + "/desk.jpg").size(), 100u);
}

}  // namespace
}  // namespace graphicstest
