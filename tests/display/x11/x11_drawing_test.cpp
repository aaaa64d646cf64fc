// Output into display windows, read back from the server: bitmaps put as
// they are or premultiplied for alpha windows, lines, points and filled
// rectangles, videos spared, and screen grabs.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <X11/Xutil.h>

#include <cstring>

#include "display/x11/x11_drawing.h"
#include "media/video/video_list.h"
#include "platform/env_guard.h"
#include "support/fake_display_adapter.h"
#include "support/x_screenshot.h"
#include "surface/bitmap_draw.h"
#include "surface/bitmap_fixtures.h"
#include "surface/color_convert.h"

namespace x11test {
namespace {

using bitmap_test::BitMapPtr;
using bitmap_test::NewColour;

// Written without alpha, the form in which PixelAt returns the pixels of an ordinary window.
constexpr uint32_t BLACK = 0x000000, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;

// No window manager: windows stay where they are put, unframed.
class X11DrawingTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 400, 300); }
    void TearDown() override {
        // The video list belongs to the whole process, and videos left in it would cut holes into
        // what later tests draw.
        ClearObjectList(&GetVideoListState()->videoList);
        WindowTest::TearDown();
    }

    // The colour 0xRRGGBB of window pixel (x, y) as the server holds it.
    uint32_t PixelAt(Window window, int x, int y) {
        // Output goes over the player's connection and is read back over the test's. Without this
        // the read could overtake the drawing.
        SyncBackEnd();
        XImage* image = XGetImage(test_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        // Wider than 24 bits, so a failed read matches no colour of an ordinary window.
        if (!image) return 0xDEADBEEF;
        const uint32_t p = uint32_t(XGetPixel(image, 0, 0));
        const bool argb = image->depth == 32;
        XDestroyImage(image);
        // The top byte of a 32-bit window's pixel is its alpha and is kept. At depth 24 it carries
        // no colour, so it is masked off.
        return argb ? p : p & 0xFFFFFF;
    }

    // A shown 200 x 150 display at the origin, cleared to black.
    std::unique_ptr<TestDisplay> ShownDisplay(int32_t width = 200, int32_t height = 150) {
        auto d = std::make_unique<TestDisplay>(server(), 0, 0, width, height, DISPFLAG_BORDERLESS);
        // ASSERT_EQ returns without a value and so does not compile in a function with a result; a
        // failed opening is recorded and the test goes on.
        EXPECT_EQ(d->Open(), 0);
        X11FillRect(&d->d, 0, 0, width, height, BLACK);
        // Sent now, so it cannot land on what the test's own connection draws later.
        SyncBackEnd();
        return d;
    }
};

BitMapPtr Filled(int32_t width, int32_t height, uint32_t colour) {
    BitMapPtr b = NewColour(width, height);
    RectFillBitMap(b.get(), 0, 0, width, height, colour);
    return b;
}

TEST_F(X11DrawingTest, ABitMapReachesTheWindowAtItsPlace) {
    auto d = ShownDisplay();
    BitMapPtr red = Filled(8, 8, 0xFFFF0000);
    X11PutBitMap(red.get(), 0, 0, &d->d, 10, 10, 8, 8, 0);
    // Eight pixels from 10 on are columns 10 to 17, so 9 and 18 must still be black. The same
    // bounds hold for the rows.
    EXPECT_EQ(PixelAt(d->window(), 10, 10), RED);
    EXPECT_EQ(PixelAt(d->window(), 17, 17), RED);
    EXPECT_EQ(PixelAt(d->window(), 9, 10), BLACK);
    EXPECT_EQ(PixelAt(d->window(), 18, 17), BLACK);

    struct Case {
        const char* what;
        int32_t srcX, srcY, dstX, dstY, width, height;
        int32_t borderLeft, borderTop;
        int probeX, probeY;
        uint32_t colour;
    };
    // The 8 x 8 bitmap sits in a larger request. With srcX -4 the first four columns have no
    // source, so 60 to 63 stay black and 64 takes column 0. With a source of (4, 4) four pixels
    // remain, 80 to 83, and 84 is untouched.
    const Case cases[] = {
        {"the picture offset moves it", 0, 0, 40, 40, 2, 2, 5, 7, 45, 47, RED},
        {"a source left of the bitmap is cut", -4, 0, 60, 10, 8, 8, 0, 0, 63, 10, BLACK},
        {"the rest of it is put", -4, 0, 60, 10, 8, 8, 0, 0, 64, 10, RED},
        {"a rectangle beyond the bitmap is cut", 4, 4, 80, 80, 50, 50, 0, 0, 84, 84, BLACK},
        {"nothing outside the bitmap at all", 9, 9, 100, 100, 4, 4, 0, 0, 100, 100, BLACK},
    };
    for (const Case& c : cases) {
        // Set for every case, zero included, so the first one's offset of (5, 7) does not shift
        // those after it.
        d->d.borderLeft = c.borderLeft;
        d->d.borderTop = c.borderTop;
        X11PutBitMap(red.get(), c.srcX, c.srcY, &d->d, c.dstX, c.dstY, c.width, c.height, 0);
        EXPECT_EQ(PixelAt(d->window(), c.probeX, c.probeY), c.colour) << c.what;
    }
}

TEST_F(X11DrawingTest, NothingIsDrawnIntoAHiddenOrDraggedWindow) {
    auto d = ShownDisplay();
    BitMapPtr red = Filled(4, 4, 0xFFFF0000);
    // Just the record says minimized; the real window stays up. Its pixels can therefore still be
    // read, and black shows that the drawing was skipped.
    d->d.state = DISPSTATE_MINIMIZED;
    X11PutBitMap(red.get(), 0, 0, &d->d, 0, 0, 4, 4, 0);
    X11FillRect(&d->d, 10, 10, 4, 4, GREEN);
    d->d.state = DISPSTATE_OPEN;
    // A running window drag holds back output in the same way, here tried with a line.
    d->record()->moveDragActive = 1;
    X11DrawLine(&d->d, 20, 20, 30, 20, GREEN);
    d->record()->moveDragActive = 0;
    // One point for each call above: the bitmap, the rectangle and the middle of the line.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{10, 10}, std::pair{25, 20}}) EXPECT_EQ(PixelAt(d->window(), x, y), BLACK);
}

TEST_F(X11DrawingTest, BitMapsOfAnotherFormatGoThroughColours) {
    auto d = ShownDisplay();
    BitMapPtr b;
    {
        // The other format is in force while the bitmap is made and no longer. The bitmap keeps it
        // after the display format is set back below, so putting it has to convert.
        bitmap_test::ScopedPixelFormat format(PIXFMT_ARGB32);
        b = Filled(4, 4, 0xFF00FF00);
    }
    GetX11ConnectionState()->displayPixelFormat = d->record()->connection->pixelFormat;
    // Copies 2 x 2 pixels, so (30, 30) and (31, 31) turn green and (32, 32) stays black.
    X11PutBitMap(b.get(), 1, 1, &d->d, 30, 30, 2, 2, 0);
    EXPECT_EQ(PixelAt(d->window(), 30, 30), GREEN);
    EXPECT_EQ(PixelAt(d->window(), 31, 31), GREEN);
    EXPECT_EQ(PixelAt(d->window(), 32, 32), BLACK);
}

TEST_F(X11DrawingTest, LinesPointsAndRectangles) {
    auto d = ShownDisplay();
    d->d.borderLeft = 2;
    d->d.borderTop = 3;
    // Both end points belong to the line: 0 to 9 shifted by borderLeft 2 covers columns 2 to 11,
    // and 12 is black.
    X11DrawLine(&d->d, 0, 0, 9, 0, GREEN);
    X11DrawPoint(&d->d, 20, 20, 0xFF0000FF);
    // With the offset (2, 3) the 5 x 4 rectangle covers (42, 43) to (46, 46), so (47, 47) lies
    // just outside.
    X11FillRect(&d->d, 40, 40, 5, 4, 0x80FF0000);  // alpha plays no part
    EXPECT_EQ(PixelAt(d->window(), 2, 3), GREEN);
    EXPECT_EQ(PixelAt(d->window(), 11, 3), GREEN);
    EXPECT_EQ(PixelAt(d->window(), 12, 3), BLACK);
    EXPECT_EQ(PixelAt(d->window(), 22, 23), BLUE);
    EXPECT_EQ(PixelAt(d->window(), 42, 43), RED);
    EXPECT_EQ(PixelAt(d->window(), 46, 46), RED);
    EXPECT_EQ(PixelAt(d->window(), 47, 47), BLACK);
    vctest::SaveScreenshot(test_, d->window(), 200, 150, "x11_drawing_lines");
}

TEST_F(X11DrawingTest, PlayingVideosAreSparedUnlessAsked) {
    auto d = ShownDisplay();
    // Not opened: it serves as the owner of videos that do not belong to the display being drawn
    // on.
    TestDisplay other(server(), 0, 0, 10, 10);
    struct Video {
        int32_t x, y, w, h;
        uint32_t state;
        uint32_t inLayer;
        bool here;
    };
    struct Case {
        const char* what;
        std::vector<Video> videos;
        // Zero draws with X11FillRect, any other value with X11PutBitMap and these flags. The last
        // case uses a nonzero value without X11OUTPUT_OVERVIDEOS to reach the bitmap path with the
        // videos still spared.
        uint32_t flags;
        // Probes: point and whether the fill reached it.
        std::vector<std::tuple<int, int, bool>> probes;
    };
    // The first video covers 20 to 49 both ways, so (49, 49) is spared and (50, 50) drawn. In the
    // overlap case the videos cover 20 to 39 and 30 to 49: 25 and 45 lie in one of them and are
    // spared, 35 lies in both and is drawn.
    const Case cases[] = {
        {"one playing video", {{20, 20, 30, 30, VIDEOSTATE_PLAYING, 0, true}}, 0,
         {{25, 25, false}, {49, 49, false}, {50, 50, true}, {5, 5, true}}},
        {"paused, suspended and ended ones too",
         {{20, 20, 10, 10, VIDEOSTATE_PAUSED, 0, true}, {60, 20, 10, 10, VIDEOSTATE_SUSPENDED, 0, true},
          {100, 20, 10, 10, VIDEOSTATE_ENDED, 0, true}},
         0, {{25, 25, false}, {65, 25, false}, {105, 25, false}, {5, 5, true}}},
        {"stopped, in a layer or on another display",
         {{20, 20, 10, 10, VIDEOSTATE_STOPPED, 0, true}, {60, 20, 10, 10, VIDEOSTATE_PLAYING, 1, true},
          {100, 20, 10, 10, VIDEOSTATE_PLAYING, 0, false}},
         0, {{25, 25, true}, {65, 25, true}, {105, 25, true}}},
        {"where two overlap the overlap is drawn",
         {{20, 20, 20, 20, VIDEOSTATE_PLAYING, 0, true}, {30, 30, 20, 20, VIDEOSTATE_PLAYING, 0, true}}, 0,
         {{25, 25, false}, {35, 35, true}, {45, 45, false}}},
        {"the caller's flag covers them", {{20, 20, 30, 30, VIDEOSTATE_PLAYING, 0, true}}, X11OUTPUT_OVERVIDEOS,
         {{25, 25, true}}},
        {"bitmaps spare them too", {{20, 20, 30, 30, VIDEOSTATE_PLAYING, 0, true}}, 0x1, {{25, 25, false}, {5, 5, true}}},
    };
    BitMapPtr green = Filled(200, 150, 0xFF00FF00);
    for (const Case& c : cases) {
        // Painted while the video list is empty, so black reaches the whole window and no green is
        // left from the case before.
        X11FillRect(&d->d, 0, 0, 200, 150, BLACK);
        // Sized once and not grown afterwards, because the list is given the addresses of the
        // elements.
        std::vector<vcVideo> videos(c.videos.size());  // value-initialised
        for (size_t i = 0; i < c.videos.size(); ++i) {
            const Video& v = c.videos[i];
            videos[i].screenX = v.x;
            videos[i].screenY = v.y;
            videos[i].screenWidth = uint32_t(v.w);
            videos[i].screenHeight = uint32_t(v.h);
            videos[i].state = v.state;
            videos[i].inLayer = v.inLayer;
            videos[i].display = v.here ? &d->d : &other.d;
            AppendObjectToList(&GetVideoListState()->videoList, &videos[i]);
        }
        // Fills spare videos; bitmaps too unless the flag says otherwise.
        if (c.flags) X11PutBitMap(green.get(), 0, 0, &d->d, 0, 0, 200, 150, c.flags);
        else X11FillRect(&d->d, 0, 0, 200, 150, GREEN);
        for (auto [x, y, drawn] : c.probes)
            EXPECT_EQ(PixelAt(d->window(), x, y), drawn ? GREEN : BLACK) << c.what << " at " << x << "," << y;
        // The list has to let go of the videos before the vector holding them ends with this
        // round.
        ClearObjectList(&GetVideoListState()->videoList);
    }
}

TEST(AlphaWindowPixels, ArePremultipliedAndRoundedDown) {
    struct Case {
        uint32_t source;
        uint8_t alpha;
        uint32_t expected;
    };
    // In the first row 0xFF * 128 / 255 is 0x80, 0x80 gives 64.25 and so 0x40, and 0x40 gives 32.1
    // and so 0x20. In the last row 1 * 254 / 255 is just below 1 and becomes 0, where rounding to
    // nearest would give 1.
    const Case cases[] = {
        {0x00FF8040, 128, 0x80804020},  // the source's own alpha plays no part
        {0xFFFF8040, 0, 0x00000000},
        {0x12FF8040, 255, 0xFFFF8040},
        {0xFF010101, 254, 0xFE000000},
    };
    for (const Case& c : cases) {
        uint32_t out = 0;
        ComposeAlphaWindowPixels(&c.source, 1, &c.alpha, 1, &out, 1, 1, 1, false);
        EXPECT_EQ(out, c.expected) << std::hex << c.source;
        // The last argument asks for the opposite byte order. It changes nothing but the order in
        // which the finished pixel is stored.
        ComposeAlphaWindowPixels(&c.source, 1, &c.alpha, 1, &out, 1, 1, 1, true);
        EXPECT_EQ(out, __builtin_bswap32(c.expected));
    }
    // Every alpha against every channel value: a * v / 255 rounded down.
    std::vector<uint32_t> source(256 * 256), out(256 * 256);
    std::vector<uint8_t> alpha(256 * 256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t v = 0; v < 256; ++v) {
            // Green runs against red and blue, so a channel computed from the wrong one shows up.
            // Row a holds one alpha value and column v one channel value, which makes 65536 pairs.
            source[a * 256 + v] = v << 16 | (255 - v) << 8 | v;
            alpha[a * 256 + v] = uint8_t(a);
        }
    ComposeAlphaWindowPixels(source.data(), 256, alpha.data(), 256, out.data(), 256, 256, 256, false);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(out[a * 256 + v], a << 24 | (a * v / 255) << 16 | (a * (255 - v) / 255) << 8 | a * v / 255)
                << a << " " << v;
}

TEST_F(X11DrawingTest, AlphaWindowsShowThePicturePremultiplied) {
    const int32_t width = 64, height = 48;
    // Alpha falls from left to right; a hole in the middle.
    vcBitMap* alpha = AllocAlphaChannel(width, height, 1, nullptr, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    // The row length is asked for, not assumed, since rows may be longer than the width.
    const int64_t row = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bytes[y * row + x] = (x >= 24 && x < 40 && y >= 16 && y < 32) ? 0 : uint8_t(255 - x * 2);
    // Gives the corner pixel the alpha of 128, so the result below is the one worked out in the
    // table test: 0x80804020.
    bytes[0] = 128;
    TestDisplay d(server(), 20, 20, width, height, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(1, nullptr, alpha), 0);
    BitMapPtr picture = Filled(width, height, 0x00FF8040);
    // The lower 24 rows get a second colour with a different alpha byte. The window must take its
    // alpha from the channel in both halves.
    RectFillBitMap(picture.get(), 0, 24, width, 24, 0xFF2060E0);
    X11PutBitMap(picture.get(), 0, 0, &d.d, 0, 0, width, height, 0);
    EXPECT_EQ(PixelAt(d.window(), 0, 0), 0x80804020u);
    EXPECT_EQ(PixelAt(d.window(), 30, 20), 0x00000000u);  // the hole: shaped away and transparent
    // Column 10 has alpha 235 and row 40 lies in the lower half, so 0x20, 0x60 and 0xE0 become 29,
    // 88 and 206, each rounded down.
    const uint32_t a = 255 - 10 * 2;
    EXPECT_EQ(PixelAt(d.window(), 10, 40), a << 24 | (a * 0x20 / 255) << 16 | (a * 0x60 / 255) << 8 | a * 0xE0 / 255);
    // A rectangle reaching past the window is cut at its edge.
    X11PutBitMap(picture.get(), 0, 0, &d.d, 60, 44, 10, 10, 0);
    // Just 4 x 4 of the 10 x 10 pixels fit. The colour comes from the source pixel (3, 3), but the
    // alpha belongs to the window position: 255 - 63 * 2 = 129, not the 249 of column 3.
    EXPECT_EQ(PixelAt(d.window(), 63, 47), (255u - 63 * 2) << 24 | ((255u - 63 * 2) * 0xFF / 255) << 16 |
                                               ((255u - 63 * 2) * 0x80 / 255) << 8 | (255u - 63 * 2) * 0x40 / 255);
    vctest::SaveScreenshot(test_, d.window(), width, height, "x11_alpha_window");
    FreeAlphaChannel(alpha);
}

TEST_F(X11DrawingTest, ScreenGrabsCopyRowsOfTheSameLayoutUnchanged) {
    auto d = ShownDisplay();
    // A pattern through the test's own connection.
    XImage* pattern = XGetImage(test_, d->window(), 0, 0, 32, 16, AllPlanes, ZPixmap);
    ASSERT_NE(pattern, nullptr);
    // Red grows with the column and green with the row, so no two pixels are alike and a grab
    // shifted by one would not match.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) XPutPixel(pattern, x, y, uint32_t(x * 8) << 16 | uint32_t(y * 16) << 8 | 0x5A);
    XPutImage(test_, d->window(), DefaultGC(test_, DefaultScreen(test_)), pattern, 0, 0, 0, 0, 32, 16);
    // The grab runs on another connection, so the pattern must have reached the server first.
    XSync(test_, False);
    for (int32_t format : {-1, int32_t(PIXFMT_ARGB32)}) {
        // -1: the server's own layout; 10: another one, through colours.
        if (format >= 0) GetX11ConnectionState()->displayPixelFormat = format;
        // The display lies unframed at the screen's origin, so screen and window coordinates
        // agree. Pixel (x, y) of the grab is then (x + 2, y + 1) of the pattern.
        vcBitMap* grab = X11GrabScreen(&d->d, 2, 1, 20, 10);
        ASSERT_NE(grab, nullptr);
        EXPECT_EQ(grab->width, 20);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(ReadMaskOrPixel(grab, x, y, 0), uint32_t(XGetPixel(pattern, x + 2, y + 1)) & 0xFFFFFF)
                    << format << " " << x << "," << y;
        FreeColorBitMap(grab);
    }
    XDestroyImage(pattern);
    // Columns -50 to -31 leave nothing to grab, and neither does a width of 0 below; both give
    // null instead of an empty bitmap.
    EXPECT_EQ(X11GrabScreen(&d->d, -50, 0, 20, 10), nullptr);  // outside the screen
    EXPECT_EQ(X11GrabScreen(&d->d, 0, 0, 0, 10), nullptr);
    int32_t x = 5, y = 5;
    X11GetScreenOffset(&d->d, &x, &y);
    // The OR is 0 only when both are 0, so the call must have overwritten both fives.
    EXPECT_EQ(x | y, 0);
}

TEST_F(X11DrawingTest, WithAnAdapterTheGrabUsesATemporaryConnection) {
    auto d = ShownDisplay();
    // Drawn before the adapter is installed, while output still goes to the real window.
    X11FillRect(&d->d, 0, 0, 10, 10, 0x123456);
    EnvGuard display("DISPLAY", server().c_str());
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    // Without a display to name the server, the grab has to find it through DISPLAY, which was set
    // above.
    vcBitMap* grab = X11GrabScreen(nullptr, 0, 0, 4, 4);
    // Taken out before the check below, which could end the test early.
    adapter.Remove();
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(grab, 3, 3, 0), 0x123456u);
    FreeColorBitMap(grab);
}

using X11Grab16 = BackEndTest;

TEST_F(X11Grab16, A16BitServersPixelsGoOverUnchanged) {
    vctest::PrivateXServer server(16, false, 64, 48);
    ASSERT_TRUE(server.ok());
    {
        // The inner block fixes the order of destruction: first the display, then this object, and
        // the server after both.
        ConnectionsClosedFirst closeFirst;
        Display* test = XOpenDisplay(server.name().c_str());
        ASSERT_NE(test, nullptr);
        TestDisplay d(server.name(), 0, 0, 32, 16, DISPFLAG_BORDERLESS);
        // Opening the screen first settles the display's pixel format, which the picture made
        // below depends on.
        ASSERT_EQ(X11OpenScreen(&d.d), 0);
        EXPECT_EQ(GetX11ConnectionState()->displayPixelFormat, int32_t(PIXFMT_RGB16_SWAPPED));
        ASSERT_EQ(d.Open(), 0);
        BitMapPtr picture = NewColour(32, 16);
        // Red is a multiple of 8 and green is 0xFC, so the values fit the 5 and 6 bits a 16-bit
        // pixel has for them, and nothing is lost on the way in.
        for (int x = 0; x < 32; ++x) RectFillBitMap(picture.get(), x, 0, 1, 16, uint32_t(x * 8) << 16 | 0x00FC00);
        X11PutBitMap(picture.get(), 0, 0, &d.d, 0, 0, 32, 16, 0);
        XSync(test, False);
        vcBitMap* grab = X11GrabScreen(&d.d, 0, 0, 32, 16);
        ASSERT_NE(grab, nullptr);
        // Compares the stored bytes and not the colours, so a conversion there and back that kept
        // the look but changed the layout would be noticed.
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(bitmap_test::PixelBytes(grab, x, 5), bitmap_test::PixelBytes(picture.get(), x, 5)) << x;
        FreeColorBitMap(grab);
        XCloseDisplay(test);
    }
}

// What a person sees of shaped windows: a round ordinary window cut by its
// mask (read from the screen) and a translucent one with a soft edge
// (composed over a checkerboard as a compositing manager would).
TEST_F(X11DrawingTest, ShapedAndTranslucentWindowsAsAPersonSeesThem) {
    const int32_t size = 120;
    vcBitMap* mask = AllocMask(nullptr, size, size, 1, nullptr, 0);
    vcBitMap* alpha = AllocAlphaChannel(size, size, 1, nullptr, 0);
    auto* maskBytes = reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS));
    const int64_t maskRow = QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES);
    auto* alphaBytes = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const int64_t alphaRow = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    BitMapPtr picture = NewColour(size, size);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const int dx = x - size / 2, dy = y - size / 2, r2 = dx * dx + dy * dy;
            // One bit per pixel, the leftmost in the top bit: x = 10 sets 0x80 >> 2 = 0x20 in byte
            // 1. Pixels less than 55 from the centre are part of the window.
            if (r2 < 55 * 55) maskBytes[y * maskRow + x / 8] |= uint8_t(0x80 >> (x % 8));
            // Works on squared distances: full alpha inside radius 40, where the square is 1600,
            // none from radius 58 on, where it is 3364, and a falling ramp between. Half way, at
            // 2482, it gives 255 - 127 = 128.
            const int fade = r2 < 40 * 40 ? 255 : r2 < 58 * 58 ? 255 - (r2 - 1600) * 255 / (3364 - 1600) : 0;
            alphaBytes[y * alphaRow + x] = uint8_t(fade);
            // Squares of 10 pixels in two colours. Adding the row to green makes rows
            // distinguishable; the largest sum, 0x40 + 119, does not spill into red.
            RectFillBitMap(picture.get(), x, y, 1, 1,
                           ((x / 10 + y / 10) % 2 ? 0xFFE04020u : 0xFF2040E0u) + uint32_t(y) * 0x100);
        }
    }
    TestDisplay round(server(), 20, 20, size, size, DISPFLAG_BORDERLESS);
    TestDisplay soft(server(), 200, 20, size, size, DISPFLAG_BORDERLESS);
    ASSERT_EQ(round.Open(1, mask, nullptr), 0);
    ASSERT_EQ(soft.Open(1, nullptr, alpha), 0);
    for (TestDisplay* d : {&round, &soft}) {
        X11PutBitMap(picture.get(), 0, 0, &d->d, 0, 0, size, size, 0);
        // White is given without an alpha byte, yet in the translucent window the line must come
        // out opaque, as 0xFFFFFFFF in the check below.
        X11DrawLine(&d->d, 10, size / 2, size - 10, size / 2, 0xFFFFFF);
    }
    SyncBackEnd();
    const Window root = DefaultRootWindow(test_);
    // Inside the round window its picture, in its corner the screen behind.
    XImage* screen = XGetImage(test_, root, 0, 0, 400, 300, AllPlanes, ZPixmap);
    ASSERT_NE(screen, nullptr);
    // At (60, 20) the square's number is 6 + 2, which is even, so the colour is 0x2040E0 with the
    // row, 20, added to green.
    EXPECT_EQ(XGetPixel(screen, 20 + 60, 20 + 20) & 0xFFFFFF, 0x2040E0u + 20 * 0x100);
    EXPECT_EQ(XGetPixel(screen, 20 + 60, 20 + 60) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(XGetPixel(screen, 20 + 2, 20 + 2) & 0xFFFFFF, XGetPixel(screen, 20 + 60, 20 + 20) & 0xFFFFFF);
    XDestroyImage(screen);
    // The soft window: opaque in the middle, half way at the edge, clear outside.
    EXPECT_EQ(PixelAt(soft.window(), 60, 20) >> 24, 255u);
    EXPECT_EQ(PixelAt(soft.window(), 60, 60), 0xFFFFFFFFu);
    // At (2, 2) the squared distance is 6728, beyond 3364, so the alpha is 0.
    EXPECT_EQ(PixelAt(soft.window(), 2, 2) >> 24, 0u);
    vctest::SaveScreenshot(test_, root, 400, 300, "x11_shaped_screen");
    vctest::SaveScreenshot(test_, soft.window(), size, size, "x11_translucent_window");
    FreeMask(mask);
    FreeAlphaChannel(alpha);
}

}  // namespace
}  // namespace x11test
