// The applet's icons in the running player: the application icon file it
// declares reaches its window's _NET_WM_ICON, icons declared from brushes
// are saved by the script, and an icon block image of the wrong size stops
// the start.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display/graphics/image_save.h"
#include "libs/icon/icon_file.h"
#include "libs/icon/icon_images_fixture.h"
#include "libs/icon/png_words.h"
#include "platform/env_guard.h"
#include "platform/x11/window_icon.h"
#include "support/paths.h"
#include "support/player_run.h"
#include "support/x_screenshot.h"
#include "support/x_windows.h"

namespace {

using icontest::Word;

// Saves the icon, prints "ready" and waits for events.
const char* kWaitingScript =
    ".function main vararg source=\"main.vcs\"\n"
    ".line 1\n"
    "    GETGLOBAL R0 K\"saveicon\"\n"
    "    LOADK R1 K1\n"
    "    LOADK R2 K\"saved.png\"\n"
    "    CALL R0 3 1\n"
    ".line 2\n"
    VCTEST_PRINT_READY_AND_WAIT
    ".end\n";

// The picture goes through one scratch file in the test's directory, so a later call overwrites
// the former and only the returned bytes stay valid. A failed save is reported but does not stop
// the test.
std::string PngBytes(const vctest::TempDir& dir, const std::vector<uint32_t>& argb, int32_t w, int32_t h) {
    const std::string path = dir.file("scratch.png");
    EXPECT_EQ(SavePNGFromARGB(path.c_str(), argb.data(), w, h, 1), 0);
    return vctest::ReadFile(path);
}

// Pixels run row by row, so pixel (x, y) lies at y * side + x. The same seed and side give the
// same words again, which lets the tests rebuild an expected picture instead of keeping it.
std::vector<uint32_t> Square(uint32_t seed, int32_t side) {
    std::vector<uint32_t> p;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) p.push_back(Word(seed, x, y));
    return p;
}

// The images of _NET_WM_ICON by size, as 0xAARRGGBB words.
std::map<int, std::vector<uint32_t>> ReadWindowIcon(Display* dpy, Window w) {
    std::map<int, std::vector<uint32_t>> images;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // LONG_MAX as the length asks for the whole property in one call. Without the property the map
    // stays empty.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, LONG_MAX, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
        return images;
    // Xlib hands 32-bit property items over as an array of long, which is 8 bytes each on 64-bit
    // Linux, so the data must be walked as long and each item narrowed.
    const long* items = reinterpret_cast<const long*>(data);
    // Each image is its width, its height, then width * height pixels: a 16 x 16 image takes 2 +
    // 256 = 258 items, and the next one starts there. Both bounds against count keep a truncated
    // property from being read past its end.
    for (unsigned long at = 0; at + 2 <= count;) {
        const long width = items[at], height = items[at + 1];
        at += 2;
        std::vector<uint32_t> pixels;
        for (long i = 0; i < width * height && at < count; ++i) pixels.push_back(uint32_t(items[at++]));
        // The width alone is the key, so a second image of the same width would replace the first.
        images[int(width)] = std::move(pixels);
    }
    XFree(data);
    return images;
}

// The built-in image of a size, as the block holds it.
std::vector<uint32_t> BuiltinImage(int side) {
    // Walks the block the way ReadWindowIcon walks the property, stepping over 2 + w * h words per
    // image. A size the block lacks gives an empty vector.
    size_t at = 0;
    while (at + 2 <= size_t(ICONBLOCK_WORDS)) {
        const int w = int(builtinIconBlock.words[at]), h = int(builtinIconBlock.words[at + 1]);
        if (w == side) return std::vector<uint32_t>(builtinIconBlock.words + at + 2, builtinIconBlock.words + at + 2 + w * h);
        at += 2 + size_t(w) * size_t(h);
    }
    return {};
}

TEST(Icons, TheDeclaredIconFileShowsOnTheWindowAndDeclaredIconsSave) {
    vctest::TempDir dir;
    // The application icon file: 32 x 32 (standard) and 16 x 16, no 24 x 24.
    vcIcon* app = icontest::MakeIcon(90, {icontest::SquareEntry(0x30, 32, true, false, true),
                                          icontest::SquareEntry(0x10, 16, false, false, true)});
    ASSERT_EQ(WriteIconFile(app, dir.file("app.png").c_str()), 0);
    FreeAllIcons(nullptr);

    vcapplet::Applet applet = vctest::ScriptApplet(kWaitingScript);
    vcapplet::Decl appIcon;
    appIcon.type = 17;
    appIcon.name = "app.png";
    appIcon.data = vctest::ReadFile(dir.file("app.png"));
    // Brush 1 from a picture, icon 1 made of it while the preload runs.
    vcapplet::Decl brush;
    brush.type = 1;
    brush.name = "brush.png";
    brush.data = PngBytes(dir, Square(0x44, 24), 24, 24);
    vcapplet::Decl icon;
    icon.type = 16;
    icon.icons.push_back(vcapplet::IconSource{3, 0, 1, 0, {}, {}});
    vcapplet::Decl display;
    display.type = 10;
    display.display.title = "Icons of an applet";
    display.display.width = 120;
    display.display.height = 90;
    // Inserting at end() - 1 keeps the script applet's last section last. Within the new section
    // the brush precedes the icon that is made from it.
    applet.sections.insert(applet.sections.end() - 1,
                           vcapplet::DeclSection{{appIcon, brush, icon, display}, std::nullopt});
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));

    // The player runs in the test's directory, so the script's relative "saved.png" lands where
    // the test reads it afterwards.
    vctest::PlayerProcess player({"-QUIET", "-FORCEFLUSH", dir.file("a.vca")}, dir.path());
    // The script prints "ready" only after saveicon has returned, so the saved file needs no wait
    // of its own.
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window w = vctest::FindWindowTitled(dpy, DefaultRootWindow(dpy), "Icons of an applet");
    std::map<int, std::vector<uint32_t>> images;
    if (w) images = ReadWindowIcon(dpy, w);
    XCloseDisplay(dpy);
    player.Signal(SIGTERM);
    vctest::PlayerResult r = player.Finish();
    // Checked only after the player has been ended, so that a missing window leaves no player
    // running and the message can show its output.
    ASSERT_NE(w, 0u) << r.out << r.err;

    // The applet's 16 and 32 in place of the built-in ones; 24, 48 and 256
    // stay as built.
    SwapIconWords();
    // The count comes before the lookups because operator[] adds an empty entry for a missing
    // size. The 256 image is covered by this count only.
    EXPECT_EQ(images.size(), 5u);
    EXPECT_EQ(images[32], Square(0x30, 32));
    EXPECT_EQ(images[16], Square(0x10, 16));
    EXPECT_EQ(images[24], BuiltinImage(24));
    EXPECT_EQ(images[48], BuiltinImage(48));
    vctest::SavePicture(images[32].data(), 32, 32, "icons_window_icon32");

    // The icon the preload made from brush 1, as the script saved it.
    const icontest::PngPicture saved = icontest::ReadPng(dir.file("saved.png"));
    ASSERT_EQ(saved.width, 24);
    // Two rows of words precede the picture: 24 + 2 = 26. Row 1 holds the width, the height and
    // the flags.
    ASSERT_EQ(saved.height, 26);
    ASSERT_TRUE(saved.alpha);
    EXPECT_EQ(saved.at(0, 1), 24u);
    EXPECT_EQ(saved.at(1, 1), 24u);
    EXPECT_EQ(saved.at(2, 1), 0u) << "opaque, not standard, no selected image";
    // Skipping 2 * 24 = 48 words leaves the 576 pixels of the brush.
    EXPECT_EQ(std::vector<uint32_t>(saved.words.begin() + 2 * 24, saved.words.end()), Square(0x44, 24));
}

TEST(Icons, AnIconBlockImageOfAnotherSizeThanItsSlotStopsTheStart) {
    vctest::TempDir dir;
    vcapplet::Applet applet = vctest::ScriptApplet(vctest::HelloScript());
    vcapplet::AppIcon odd;
    // The slot declares 32 x 32 while the PNG in it is 30 x 30.
    odd.width = 32;
    odd.height = 32;
    odd.data = PngBytes(dir, Square(1, 30), 30, 30);
    applet.icons.push_back(odd);
    ASSERT_TRUE(vcapplet::WriteBytes(dir.file("a.vca"), vcapplet::BuildApplet(applet).bytes));
    vctest::PlayerResult r = vctest::RunPlayerBinaryWithInput({"-QUIET", dir.file("a.vca")}, dir.path(), "", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Specified image does not match required icon dimensions (32x32)!"), std::string::npos)
        << r.out << r.err;
    // The script's greeting must be absent: the player gives up before the script runs.
    EXPECT_EQ(r.out.find("hello"), std::string::npos);
}

}  // namespace
