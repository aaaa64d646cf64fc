// Pixels, rectangles, lines and mask or alpha shapes drawn into one bitmap,
// in software and through the test adapter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bitmap_fixtures.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

using namespace bitmap_test;
using vctest::FakeDisplayAdapter;

TEST(BitMapDrawing, RectFillAndReadBack) {
    BitMapPtr b = NewColour(3, 2);
    RectFillBitMap(b.get(), 0, 0, 3, 2, 0);
    RectFillBitMap(b.get(), 0, 0, 1, 1, 0x00112233);
    // The 32-bit pixel is stored with blue first, then green, red and a zero byte.
    EXPECT_EQ(PixelBytes(b.get(), 0, 0), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(ReadMaskOrPixel(b.get(), 0, 0, 0), 0x112233u);
    EXPECT_EQ(ReadMaskOrPixel(b.get(), 1, 0, 0), 0u);

    // 16-bit and 24-bit buffers; 3-byte pixels are not filled.
    ScopedPixelFormat format16(PIXFMT_RGB16);
    BitMapPtr b16 = NewColour(2, 1);
    RectFillBitMap(b16.get(), 0, 0, 2, 1, 0x00FF0000);
    // Red 255 keeps its top five bits, 0xF8, and this format stores the high byte first. Pixel 1
    // is read to show that the fill went past the first pixel.
    EXPECT_EQ(PixelBytes(b16.get(), 1, 0), (std::vector<uint8_t>{0xF8, 0x00}));
}

TEST(BitMapDrawing, TranslucentFillsBlend) {
    BitMapPtr b = NewColour(2, 1);
    SetWords(b.get(), {0xFF000000, 0xFF0000FF});
    vcBitMapLock lock;
    ASSERT_NE(LockBitMapPixels(b.get(), 0, &lock), 0);
    // SoftRectFill works on raw memory and gets the row length and format from the lock, so it has
    // to run between lock and unlock. The argument 128 is the opacity.
    SoftRectFill(lock.pixels, 0, 0, 2, 1, 0x00FFFFFF, 128, lock.rowLength, lock.format);
    UnlockBitMapPixels(&lock);
    // d + ((s - d) * 128 >> 8) per channel; alpha byte 0.
    EXPECT_EQ(Words(b.get()), (std::vector<uint32_t>{0x007F7F7F, 0x007F7FFF}));

    // The bitmap below is made in this format, and the lock variable can be used again because the
    // first lock has been released.
    ScopedPixelFormat format24(PIXFMT_RGB24);
    BitMapPtr b24 = NewColour(1, 1);
    ASSERT_NE(LockBitMapPixels(b24.get(), 0, &lock), 0);
    uint8_t* p = PixelAt(lock, 0, 0);
    p[0] = 1, p[1] = 2, p[2] = 3;
    // Even at full opacity a 3-byte pixel is left alone, so the bytes 1, 2, 3 must survive.
    SoftRectFill(lock.pixels, 0, 0, 1, 1, 0xFFFFFF, 255, lock.rowLength, lock.format);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{1, 2, 3}));
    // Unlocked after the comparison, because p points into the locked pixels.
    UnlockBitMapPixels(&lock);
}

TEST(BitMapDrawing, LinesStayInTheBitmap) {
    BitMapPtr b = NewColour(6, 3);
    RectFillBitMap(b.get(), 0, 0, 6, 3, 0);
    // Both end points belong to the line: columns 1 to 4 of row 2 are coloured, four pixels for a
    // distance of 3.
    SoftDrawLine(b.get(), 1, 2, 4, 2, 0x00ABCDEF);
    // The part from -5 to 20 that lies in the bitmap is columns 0 to 5. Without clipping the
    // surplus would run into neighbouring rows, which the comparison of all 18 words would show.
    SoftDrawLine(b.get(), -5, 0, 20, 0, 0x00010101);  // reaches past both sides
    const std::vector<uint32_t> expect = {0x010101, 0x010101, 0x010101, 0x010101, 0x010101, 0x010101,  //
                                          0, 0, 0, 0, 0, 0,                                            //
                                          0, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF, 0};
    EXPECT_EQ(Words(b.get()), expect);
}

// A rectangle or point measured against a bitmap since replaced by a
// smaller one draws what lies inside and nothing past it.
TEST(BitMapDrawing, StaleRectanglesDrawOnlyInsideTheBitmap) {
    struct Case {
        const char* name;
        int32_t x, y, w, h;
    };
    // The bitmaps drawn into are 6 x 4. "past the bottom right" leaves columns 4 and 5 of rows 2
    // and 3, "above and left" leaves columns 0 and 1 of rows 0 and 1, and "wholly right" leaves
    // nothing.
    const Case cases[] = {
        {"past the bottom right", 4, 2, 10, 10},  {"above and left", -3, -2, 5, 4},
        {"wholly right", 7, 1, 3, 2},             {"rows far below", 0, 3, 6, 100},
        {"far around", -100000, -100000, 200000, 200000}, {"inside", 1, 1, 2, 2},
    };
    constexpr int32_t kWide = 6, kHigh = 4, kSource = 12;
    for (int32_t format : {int32_t(PIXFMT_NATIVE32), int32_t(PIXFMT_NATIVE16)}) {
        ScopedPixelFormat scoped(format);
        // The colours as this format gives them back.
        BitMapPtr probe = NewColour(2, 1);
        // The two colours use just the upper five red and six green bits, which 16-bit pixels can
        // hold. They are read back instead of assumed, so the same checks serve both formats.
        RectFillBitMap(probe.get(), 0, 0, 1, 1, 0x00F80000);
        RectFillBitMap(probe.get(), 1, 0, 1, 1, 0x0000FC00);
        const uint32_t red = ReadMaskOrPixel(probe.get(), 0, 0, 0), green = ReadMaskOrPixel(probe.get(), 1, 0, 0);
        BitMapPtr source = NewColour(kSource, kSource);
        RectFillBitMap(source.get(), 0, 0, kSource, kSource, 0x0000FC00);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == PIXFMT_NATIVE16 ? ", 16-bit" : ", 32-bit"));
            auto inside = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t px, int32_t py) {
                // The sums are formed in 64 bits, so a large position plus a large size cannot
                // overflow in the reference itself.
                return px >= x && py >= y && int64_t(px) < int64_t(x) + w && int64_t(py) < int64_t(y) + h;
            };
            // Fill, copy and single points get a bitmap each, so that one operation cannot hide a
            // stray pixel of another.
            BitMapPtr fill = NewColour(kWide, kHigh), blit = NewColour(kWide, kHigh), dot = NewColour(kWide, kHigh);
            for (vcBitMap* b : {fill.get(), blit.get(), dot.get()}) RectFillBitMap(b, 0, 0, kWide, kHigh, 0);
            RectFillBitMap(fill.get(), c.x, c.y, c.w, c.h, 0x00F80000);
            // The source is smaller than some of the rectangles too.
            EXPECT_EQ(BltColorBitMap(source.get(), 0, 0, blit.get(), c.x, c.y, c.w, c.h), 0);
            // The points are the rectangle's first corner, its last corner and the right neighbour
            // of the first. For "past the bottom right" these are (4, 2), (13, 11) and (5, 2), of
            // which the second must be dropped.
            for (auto [px, py] : {std::pair{c.x, c.y}, {c.x + c.w - 1, c.y + c.h - 1}, {c.x + 1, c.y}})
                WritePixelBitMap(dot.get(), px, py, 0x00F80000, 0);
            for (int32_t y = 0; y < kHigh; ++y)
                for (int32_t x = 0; x < kWide; ++x) {
                    EXPECT_EQ(ReadMaskOrPixel(fill.get(), x, y, 0), inside(c.x, c.y, c.w, c.h, x, y) ? red : 0u)
                        << x << "," << y;
                    // A pixel is copied if it lies in the rectangle and also in the 12 x 12 source
                    // laid at the rectangle's corner. For "far around" the source ends near
                    // -99989, so nothing is copied although the fill colours the whole bitmap.
                    const bool copied = inside(c.x, c.y, c.w, c.h, x, y) && inside(c.x, c.y, kSource, kSource, x, y);
                    EXPECT_EQ(ReadMaskOrPixel(blit.get(), x, y, 0), copied ? green : 0u) << x << "," << y;
                    const bool dotted = (x == c.x && y == c.y) || (x == c.x + c.w - 1 && y == c.y + c.h - 1) ||
                                        (x == c.x + 1 && y == c.y);
                    EXPECT_EQ(ReadMaskOrPixel(dot.get(), x, y, 0), dotted ? red : 0u) << x << "," << y;
                }
        }
    }
    // A mask bit past the mask's rows is dropped too.
    BitMapPtr m = NewMask(16, 2);
    // One valid bit in the last row comes first. Bit 3 is 0x80 >> 3 = 0x10, and the points outside
    // that follow must neither change it nor add another.
    WritePixelBitMap(m.get(), 3, 1, MASKVISIBLE, 1);
    for (auto [x, y] : {std::pair{3, 2}, {20, 1}, {-1, 0}, {3, -1}, {3, 100000}}) WritePixelBitMap(m.get(), x, y, MASKVISIBLE, 1);
    EXPECT_EQ(PlaneBytes(m.get())[PlaneRow(m.get())], 0x10);
    EXPECT_EQ(PlaneBytes(m.get())[0], 0);
}

// A point checked against a bitmap since replaced by a smaller one reads
// as nothing drawn: colour 0, a clear bit.
TEST(BitMapDrawing, StalePointsReadNothingPastTheBitmap) {
    // Points just past each side of the 6 x 4 bitmap, followed by two far away that have one valid
    // coordinate, so x and y both need their own check.
    const std::pair<int32_t, int32_t> outside[] = {{6, 0}, {0, 4}, {-1, 0}, {0, -1}, {5, 100000}, {100000, 3}};
    for (int32_t format : {int32_t(PIXFMT_NATIVE32), int32_t(PIXFMT_NATIVE16)}) {
        ScopedPixelFormat scoped(format);
        BitMapPtr b = NewColour(6, 4);
        // The whole bitmap is red, so a point that wrapped into another row would read as red
        // instead of 0.
        RectFillBitMap(b.get(), 0, 0, 6, 4, 0x00F80000);
        // The last pixel is still inside. In 16 bits the five red bits come back as 0xF8 and are
        // not widened to 0xFF.
        EXPECT_EQ(ReadMaskOrPixel(b.get(), 5, 3, 0), 0x00F80000u);
        for (auto [x, y] : outside) EXPECT_EQ(ReadMaskOrPixel(b.get(), x, y, 0), 0u) << x << "," << y;
    }
    BitMapPtr m = NewMask(16, 2);
    // All bits are set for the same reason: a clear bit read outside cannot be a neighbour's.
    FillMaskRect(m.get(), 0, 0, 16, 2, MASKVISIBLE);
    EXPECT_EQ(ReadMaskOrPixel(m.get(), 15, 1, 1), 1u);
    for (auto [x, y] : {std::pair{16, 0}, {0, 2}, {-1, 0}, {0, -1}, {5, 100000}, {100000, 1}})
        EXPECT_EQ(ReadMaskOrPixel(m.get(), x, y, 1), 0u) << x << "," << y;
}

TEST(BitMapDrawing, MaskModesOnRectanglesAndBits) {
    struct Case {
        int32_t mode;
        uint8_t after;  // bits 2-5 of 0b10100101 (0xA5) drawn
    };
    // The four drawn bits are the mask 0x3C and count as a source of ones. Setting gives 0xA5 |
    // 0x3C = 0xBD, clearing gives 0x81 and XOR gives 0x99. AND with ones changes nothing, and
    // neither do the unknown modes 6 and -1.
    const Case cases[] = {{MASKVISIBLE, 0xBD},    {MASKINVISIBLE, 0x81}, {MASKVANILLACOPY, 0xBD},
                          {MASKXOR, 0x99},        {MASKAND, 0xA5},       {MASKOR, 0xBD},
                          {6, 0xA5},              {-1, 0xA5}};
    for (const Case& c : cases) {
        BitMapPtr m = NewMask(16, 2);
        PlaneBytes(m.get())[PlaneRow(m.get())] = 0xA5;
        FillMaskRect(m.get(), 2, 1, 4, 1, c.mode);
        EXPECT_EQ(PlaneBytes(m.get())[PlaneRow(m.get())], c.after) << c.mode;
        EXPECT_EQ(PlaneBytes(m.get())[0], 0) << c.mode;  // other rows untouched
    }
    // A wide rectangle across byte edges, XOR twice restores.
    BitMapPtr m = NewMask(64, 3);
    for (int i = 0; i < 8 * 3; ++i) PlaneBytes(m.get())[i] = uint8_t(i * 37);
    const std::vector<uint8_t> before(PlaneBytes(m.get()), PlaneBytes(m.get()) + 24);
    // Columns 3 to 52 cover part of byte 0, all of bytes 1 to 5 and part of byte 6, so partial and
    // whole bytes are both exercised.
    FillMaskRect(m.get(), 3, 0, 50, 3, MASKXOR);
    EXPECT_NE(std::vector<uint8_t>(PlaneBytes(m.get()), PlaneBytes(m.get()) + 24), before);
    FillMaskRect(m.get(), 3, 0, 50, 3, MASKXOR);
    EXPECT_EQ(std::vector<uint8_t>(PlaneBytes(m.get()), PlaneBytes(m.get()) + 24), before);
    // An empty width must draw nothing, even though the height is valid.
    FillMaskRect(m.get(), 0, 0, 0, 3, MASKVISIBLE);
    EXPECT_EQ(std::vector<uint8_t>(PlaneBytes(m.get()), PlaneBytes(m.get()) + 24), before);

    // One bit inverted, and read.
    BitMapPtr one = NewMask(9, 1);
    // Bit 8 is the first pixel of the second byte, hence 0x80 in byte 1 and nothing in byte 0. XOR
    // turns the clear bit on.
    WritePixelBitMap(one.get(), 8, 0, MASKXOR, 1);
    EXPECT_EQ(PlaneBytes(one.get())[0], 0);
    EXPECT_EQ(PlaneBytes(one.get())[1], 0x80);
    EXPECT_EQ(ReadMaskOrPixel(one.get(), 8, 0, 1), 1u);
    EXPECT_EQ(ReadMaskOrPixel(one.get(), 7, 0, 1), 0u);
}

TEST(BitMapDrawing, AlphaRectanglesAndMaskPolygons) {
    BitMapPtr a = NewAlpha(5, 3);
    FillAlphaRect(a.get(), 1, 1, 3, 2, 200);
    EXPECT_EQ(PlaneBytes(a.get())[0], 0);
    // Rows of 5 columns are padded to 8 bytes, so byte 8 + 1 is pixel (1, 1) and byte 16 + 3 is
    // the rectangle's last pixel (3, 2). Byte 16 + 4 is just past its right side.
    EXPECT_EQ(PlaneBytes(a.get())[8 + 1], 200);
    EXPECT_EQ(PlaneBytes(a.get())[16 + 3], 200);
    EXPECT_EQ(PlaneBytes(a.get())[16 + 4], 0);

    BitMapPtr m = NewMask(8, 8);
    // The corners are given as x, y pairs, and the caller also supplies the working space, here
    // one entry per corner.
    const int32_t square[] = {1, 1, 4, 1, 4, 4, 1, 4};
    int32_t scratch[4];
    FillMaskPolygon(m.get(), square, 4, scratch);
    // The outline counts as inside: columns and rows 1 to 4 are set, 4 x 4 pixels rather than 3 x
    // 3.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Bit(m.get(), x, y), x >= 1 && x <= 4 && y >= 1 && y <= 4) << x << "," << y;
}

// Installs the fake adapter for each test and afterwards clears the global current display, which
// a test may have pointed at a local object.
class AdapterDrawing : public ::testing::Test {
protected:
    void SetUp() override { adapter.Install(); }
    void TearDown() override { GetDisplayListState()->currentDisplay = nullptr; }
    FakeDisplayAdapter adapter;
};

TEST_F(AdapterDrawing, CapabilitiesSendTheDrawingToTheAdapter) {
    BitMapPtr b = NewColour(4, 4);
    // Cleared in software before the capabilities are set, so the final check for zeros can tell
    // whether anything was drawn here.
    RectFillBitMap(b.get(), 0, 0, 4, 4, 0);
    adapter.SetDrawCaps(ADAPTERDRAW_RECTFILL | ADAPTERDRAW_WRITEPIXEL | ADAPTERDRAW_LINE);
    adapter.SetFlags(DISPLAYADAPTER_INVERTEDALPHA);
    RectFillBitMap(b.get(), 1, 2, 3, 1, 0x80112233);
    WritePixelBitMap(b.get(), 3, 3, 0x00445566, 0);
    SoftDrawLine(b.get(), 0, 0, 3, 0, 0xFF778899);
    ASSERT_EQ(adapter.draws.size(), 3u);
    // What the four coordinates mean depends on the entry: position and size for a rectangle, a
    // point and two zeros for a pixel, both end points for a line. The inverted alpha byte is 255
    // minus the given one: 0x80 becomes 0x7F, 0x00 becomes 0xFF and 0xFF becomes 0x00.
    struct Case {
        int entry;
        std::vector<int32_t> coords;
        uint32_t color;
    };
    const Case cases[] = {{DISPLAYENTRY_RECTFILL, {1, 2, 3, 1}, 0x7F112233},
                          {DISPLAYENTRY_WRITEPIXEL, {3, 3, 0, 0}, 0xFF445566},
                          {DISPLAYENTRY_LINE, {0, 0, 3, 0}, 0x00778899}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& call = adapter.draws[i];
        EXPECT_EQ(call.entry, cases[i].entry);
        EXPECT_EQ(call.handle, b->handle);
        EXPECT_EQ(std::vector<int32_t>(call.coords, call.coords + 4), cases[i].coords);
        EXPECT_EQ(call.color, cases[i].color);
        EXPECT_EQ(call.mode, uint32_t(ADAPTERDRAWMODE_BITMAP));
    }
    EXPECT_EQ(Words(b.get()), std::vector<uint32_t>(16, 0));  // nothing drawn in software
    // Masks are always drawn here.
    BitMapPtr m = NewMask(4, 4);
    // The pixel capability is still set, yet the last argument 1 marks a mask write, which must
    // not add a fourth request.
    WritePixelBitMap(m.get(), 1, 1, MASKVISIBLE, 1);
    EXPECT_EQ(adapter.draws.size(), 3u);
    EXPECT_TRUE(Bit(m.get(), 1, 1));
}

TEST_F(AdapterDrawing, VideoBitMapsAndSelectedPlanes) {
    adapter.SetFlags(DISPLAYADAPTER_VIDEOBITMAPS | DISPLAYADAPTER_INVERTEDALPHA);
    BitMapPtr video(AllocColorBitMap(8, 8, BITMAPALLOC_VIDEO, nullptr));
    ASSERT_TRUE(video);
    vcDisplay display{};
    GetDisplayListState()->currentDisplay = &display;
    struct Case {
        vcBitMap* output;
        uint32_t kind;
        uint32_t doubleBuffer;
        uint32_t mode;
        uint32_t color;  // of 0x80123456
    };
    // The mode is 2, and 4 more when the bitmap is selected as mask or alpha output without double
    // buffering. In those cases the alpha byte is not inverted either. Being selected as a brush
    // changes nothing.
    const Case cases[] = {
        {nullptr, OUTPUTKIND_DISPLAY, 0, 2, 0x7F123456},
        {video.get(), OUTPUTKIND_BRUSH, 0, 2, 0x7F123456},
        {video.get(), OUTPUTKIND_MASK, 0, 6, 0x80123456},  // colour as given
        {video.get(), OUTPUTKIND_ALPHA, 0, 6, 0x80123456},
        {video.get(), OUTPUTKIND_ALPHA, 1, 2, 0x7F123456},
    };
    for (const Case& c : cases) {
        display.outputBitMap = c.output;
        display.outputKind = c.kind;
        display.doubleBufferActive = c.doubleBuffer;
        adapter.draws.clear();
        RectFillBitMap(video.get(), 0, 0, 2, 2, 0x80123456);
        // No drawing capability is set here, so the one request shows that a video bitmap's fill
        // goes to the adapter regardless.
        ASSERT_EQ(adapter.draws.size(), 1u);
        EXPECT_EQ(adapter.draws[0].mode, c.mode) << c.kind;
        EXPECT_EQ(adapter.draws[0].color, c.color) << c.kind;
    }
}

}  // namespace
