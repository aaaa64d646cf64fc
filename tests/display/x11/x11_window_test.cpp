// Display windows of the X11 back end under a window manager: the hints
// and properties a second connection reads, shapes, mapping, frames and
// what a failed opening leaves behind.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "display/x11/window_shape.h"
#include "platform/waiting.h"
#include "support/noted_termination.h"

namespace x11test {
namespace {

// The suite's server runs a window manager, so hints, frames and states are tested as it treats
// them. A TestDisplay opens a window through the back end, and the connection test_ reads the
// result as any other client would. Changes that pass through the window manager take their own
// time and are polled for with WaitFor. The plane helpers turn rows of text into masks and alpha
// channels for the shape tests.
class X11WindowTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }
    bool UnmapWindowOf(TestDisplay& d);
};

// A plane of width x height from rows of '1' and '0' (mask bits or alpha
// bytes 0 / 200).
vcBitMap* PlaneFromRows(bool mask, const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row, and no other may be
    // shorter. Only pixels marked '1' are written below; the others count on the plane starting
    // out as zeros.
    const int32_t width = int32_t(rows[0].size()), height = int32_t(rows.size());
    vcBitMap* plane = mask ? AllocMask(nullptr, width, height, 1, nullptr, 0) : AllocAlphaChannel(width, height, 1, nullptr, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(
        QueryBitMapAttr(plane, mask ? BITMAPATTR_MASKPIXELS : BITMAPATTR_ALPHAPIXELS));
    // The distance between rows is asked for, as a row may take more bytes than its pixels fill.
    const int64_t row = QueryBitMapAttr(plane, mask ? BITMAPATTR_MASKROWBYTES : BITMAPATTR_ALPHAROWBYTES);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rows[size_t(y)][size_t(x)] == '1') {
                // Mask bits run from the highest down: column 10 is in byte 1, bit 0x80 >> 2,
                // which is 0x20.
                if (mask) bytes[y * row + x / 8] |= uint8_t(0x80 >> (x % 8));
                else bytes[y * row + x] = 200;
            }
    // The plane belongs to the caller, who gives it back with FreePlane.
    return plane;
}

void FreePlane(vcBitMap* plane) {
    if (plane->kind == BITMAPKIND_MASK) FreeMask(plane);
    else FreeAlphaChannel(plane);
}

// The bounding shape through an XFixes region, the input shape as the
// shape extension lists it.
std::vector<XRectangle> ShapeOf(Display* dpy, Window window, int kind) {
    int count = 0;
    XRectangle* rects = nullptr;
    XserverRegion region = 0;
    if (kind == ShapeBounding) {
        int major = 0, minor = 0;
        // A client has to negotiate the XFixes version before it uses the extension's other
        // requests on a connection.
        XFixesQueryVersion(dpy, &major, &minor);
        region = XFixesCreateRegionFromWindow(dpy, window, kind);
        rects = XFixesFetchRegion(dpy, region, &count);
    } else {
        int ordering = 0;
        rects = XShapeGetRectangles(dpy, window, kind, &count, &ordering);
    }
    // The rectangles are copied so that the list from Xlib can be freed here. An empty shape may
    // come as a null pointer with a count of 0, which makes an empty vector.
    std::vector<XRectangle> out(rects, rects + count);
    if (rects) XFree(rects);
    // The region lives on the server and is not freed along with the fetched list.
    if (region) XFixesDestroyRegion(dpy, region);
    return out;
}

// Shapes are compared as text such as {0,0,2,1}{1,1,2,1}, so a failure prints both lists, and the
// order of the rectangles counts too.
std::string Describe(const std::vector<XRectangle>& rects) {
    std::string s;
    for (const XRectangle& r : rects)
        s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
             std::to_string(r.height) + "}";
    return s;
}

// Polls every 10 ms until done holds, and returns false once ms milliseconds have passed. The
// condition is asked before the clock, so it is tried at least once even when the time is already
// up.
template <typename Done>
bool WaitFor(Done done, int ms = 2000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(X11WindowTest, OnlyABorderlessWindowOfTheMonitorsSizeIsFullScreen) {
    struct Case {
        int32_t width, height;
        uint32_t flags;
        bool fullScreen, above;
    };
    // The server's screen is 800 by 600. The second case is one pixel too narrow and the third has
    // a border, so each fails just one of the two conditions; staying above depends on its own
    // flag.
    const Case cases[] = {
        {800, 600, DISPFLAG_BORDERLESS, true, false},
        {799, 600, DISPFLAG_BORDERLESS, false, false},
        {800, 600, 0, false, false},
        {800, 600, DISPFLAG_BORDERLESS | DISPFLAG_ALWAYSONTOP, true, true},
        {200, 100, DISPFLAG_ALWAYSONTOP, false, true},
    };
    for (const Case& c : cases) {
        TestDisplay d(server(), 0, 0, c.width, c.height, c.flags);
        ASSERT_EQ(d.Open(), 0) << c.width;
        const Property state = ReadProperty(test_, d.window(), "_NET_WM_STATE");
        EXPECT_EQ(HasAtom(test_, state, "_NET_WM_STATE_FULLSCREEN"), c.fullScreen) << c.width << " " << c.flags;
        EXPECT_EQ(HasAtom(test_, state, "_NET_WM_STATE_ABOVE"), c.above) << c.width << " " << c.flags;
    }
}

TEST_F(X11WindowTest, AFixedSizeWindowHasEqualMinimumAndMaximum) {
    struct Case {
        uint32_t flags;
        long hintFlags;
    };
    // A fixed window asks for its position and both limits, while a sizeable one must leave the
    // limits out, or the window manager would hold it to one size.
    for (Case c : {Case{0, PPosition | PMinSize | PMaxSize}, Case{DISPFLAG_SIZEABLE, PPosition}}) {
        TestDisplay d(server(), 30, 40, 300, 200, c.flags);
        ASSERT_EQ(d.Open(), 0);
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(test_, d.window(), &hints, &supplied));
        // Other hint flags are masked away, so the test says nothing about them.
        EXPECT_EQ(hints.flags & (PPosition | PMinSize | PMaxSize), c.hintFlags) << c.flags;
        if (c.flags & DISPFLAG_SIZEABLE) continue;
        EXPECT_EQ(hints.min_width, 300);
        EXPECT_EQ(hints.max_width, 300);
        EXPECT_EQ(hints.min_height, 200);
        EXPECT_EQ(hints.max_height, 200);
        // Resizing later rewrites both, and the window follows.
        d.d.width = 320;
        d.d.height = 240;
        // The display's fields are changed first, as the call takes the new size from them.
        X11MoveResizeWindow(&d.d);
        SyncBackEnd();
        ASSERT_TRUE(XGetWMNormalHints(test_, d.window(), &hints, &supplied));
        EXPECT_EQ(hints.min_width, 320);
        EXPECT_EQ(hints.max_height, 240);
        XWindowAttributes attributes = {};
        // The hints are there once the back end is synced, but the window manager carries out the
        // resize in its own time, so the size is polled for.
        EXPECT_TRUE(WaitFor([&] {
            XGetWindowAttributes(test_, d.window(), &attributes);
            return attributes.width == 320 && attributes.height == 240;
        }));
    }
}

TEST_F(X11WindowTest, MotifHintsTakeAwayWhatTheFlagsForbid) {
    struct Case {
        uint32_t flags;
        std::vector<long> hints;
    };
    // The five numbers are flags, functions, decorations, input mode and status. A set lowest bit
    // in the functions means all of them except those named: 1 | 0x12 takes away resizing (2) and
    // maximizing (0x10) from a fixed-size window. The last case removes moving (4), minimizing (8)
    // and closing (0x20). A borderless window sets flags 3, so that its 0 for decorations is
    // heeded.
    const Case cases[] = {
        {DISPFLAG_SIZEABLE, {1, 1, 0, 0, 0}},
        {0, {1, 1 | 0x12, 0, 0, 0}},
        {DISPFLAG_BORDERLESS | DISPFLAG_SIZEABLE, {3, 1, 0, 0, 0}},
        {DISPFLAG_NOHIDE | DISPFLAG_NOCLOSE | DISPFLAG_FIXED | DISPFLAG_SIZEABLE, {1, 1 | 8 | 0x20 | 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestDisplay d(server(), 0, 0, 100, 80, c.flags);
        ASSERT_EQ(d.Open(0), 0);
        const Property p = ReadProperty(test_, d.window(), "_MOTIF_WM_HINTS");
        // By convention this property has its own name as its type.
        EXPECT_EQ(p.type, XInternAtom(test_, "_MOTIF_WM_HINTS", False));
        EXPECT_EQ(p.items, c.hints) << c.flags;
    }
}

TEST_F(X11WindowTest, TheWindowCarriesIconDropAwarenessTitleAndProtocols) {
    TestDisplay d(server(), 0, 0, 120, 90);
    CopyStringBounded(d.d.title, sizeof d.d.title, "A Title");
    ASSERT_EQ(d.Open(), 0);
    const Property icon = ReadProperty(test_, d.window(), "_NET_WM_ICON");
    EXPECT_EQ(icon.type, XA_CARDINAL);
    // The count is asserted before the loop, which reads the built-in icon at the same indexes.
    ASSERT_EQ(icon.items.size(), size_t(ICONBLOCK_WORDS));
    for (size_t i = 0; i < icon.items.size(); ++i)
        ASSERT_EQ(uint32_t(icon.items[i]), builtinIconBlock.words[i]) << i;
    // The value is the version of the XDND protocol that the window announces.
    EXPECT_EQ(ReadProperty(test_, d.window(), "XdndAware").items, std::vector<long>{5});
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(test_, d.window(), &name));
    EXPECT_STREQ(name, "A Title");
    XFree(name);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(test_, d.window(), &protocols, &count));
    ASSERT_EQ(count, 1);
    // With this protocol a close button sends the window a message instead of cutting the client's
    // connection.
    EXPECT_EQ(protocols[0], XInternAtom(test_, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    // In either encoding mode a new title reaches the window.
    for (int utf8 : {0, 1}) {
        SetUtf8Mode(utf8);
        // The title is plain ASCII, whose bytes are the same in either mode, so one comparison
        // serves both.
        const std::string title = "Title " + std::to_string(utf8);
        CopyStringBounded(d.d.title, sizeof d.d.title, title.c_str());
        X11SetTitle(&d.d);
        SyncBackEnd();
        ASSERT_TRUE(XFetchName(test_, d.window(), &name));
        EXPECT_EQ(std::string(name), title);
        XFree(name);
    }
    // The encoding mode is not part of the display and would otherwise stay set for the tests that
    // follow.
    ResetEncodingState();
}

TEST_F(X11WindowTest, MasksAndAlphaChannelsShapeTheWindow) {
    struct Case {
        bool mask;
        std::vector<std::string> rows;
        std::string shape;
    };
    // Equal rows join into one taller rectangle, as in the first case. In the second the runs
    // cover columns 0 to 1 and then 1 to 2, so each row keeps its own. The last has two single
    // pixels above a run of three.
    const Case cases[] = {
        {true, {"110", "110"}, "{0,0,2,2}"},
        {true, {"110", "011"}, "{0,0,2,1}{1,1,2,1}"},
        {false, {"110", "110"}, "{0,0,2,2}"},
        {false, {"101", "111"}, "{0,0,1,1}{2,0,1,1}{0,1,3,1}"},
    };
    for (const Case& c : cases) {
        vcBitMap* plane = PlaneFromRows(c.mask, c.rows);
        TestDisplay d(server(), 10, 10, 3, 2, DISPFLAG_BORDERLESS);
        // The plane goes in either as the mask or as the alpha channel, never as both.
        ASSERT_EQ(d.Open(1, c.mask ? plane : nullptr, c.mask ? nullptr : plane), 0);
        EXPECT_EQ(Describe(ShapeOf(test_, d.window(), ShapeBounding)), c.shape) << c.rows[0] << c.rows[1];
        // The input shape must match what is visible, so that clicks on the cut-out parts go to
        // whatever lies below.
        EXPECT_EQ(Describe(ShapeOf(test_, d.window(), ShapeInput)), c.shape);
        // A mask only cuts the outline and keeps the server's 24 bits, while an alpha channel
        // needs a window with 8 more bits for each pixel.
        EXPECT_EQ(d.record()->depth, c.mask ? 24 : 32);
        d.Close();
        EXPECT_EQ(d.record()->shapeRegion, 0u);
        EXPECT_EQ(d.record()->alphaCopy, nullptr);
        // The plane is still the test's own after the window has closed.
        FreePlane(plane);
    }
}

TEST(ShapeRects, EqualRowsJoinIntoOneBand) {
    struct Case {
        std::vector<std::string> rows;
        int count;
    };
    // The counts are the runs of each row that differs from the one above. Four alternating rows
    // of two runs give 8. Rows of one, two and one run give 4. In the fifth case the first two
    // rows join, then come the full row and the last one: 3.
    const Case cases[] = {
        {{"0000", "0000"}, 0},
        {{"1111111111", "1111111111", "1111111111"}, 1},
        {{"1010", "0101", "1010", "0101"}, 8},
        {{"111", "101", "111"}, 4},
        {{"0110", "0110", "1111", "0110"}, 3},
        // A run under one of the same columns, in a row that is not the
        // same, starts its own rectangle.
        {{"1101", "1100"}, 3},
    };
    for (const Case& c : cases) {
        const int32_t width = int32_t(c.rows[0].size()), height = int32_t(c.rows.size());
        for (int isMask : {0, 1}) {
            // Mask rows are packed to whole bytes: 4 pixels take one byte and 10 take two.
            const int64_t row = isMask ? (width + 7) / 8 : width;
            std::vector<uint8_t> plane(size_t(row * height));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (c.rows[size_t(y)][size_t(x)] == '1') {
                        if (isMask) plane[size_t(y * row + x / 8)] |= uint8_t(0x80 >> (x % 8));
                        else plane[size_t(y * row + x)] = 1;
                    }
            XRectangle* rects = nullptr;
            // Starting from -1 shows that the count is written even when the plane is empty.
            int count = -1;
            ASSERT_EQ(BuildShapeRects(plane.data(), row, isMask, width, height, &rects, &count), 0);
            EXPECT_EQ(count, c.count) << c.rows[0] << " mask " << isMask;
            // The rectangles cover exactly the set pixels, each once.
            std::vector<int> covered(size_t(width * height));
            for (int i = 0; i < count; ++i)
                for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
                    for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x) ++covered[size_t(y * width + x)];
            for (int32_t i = 0; i < width * height; ++i)
                EXPECT_EQ(covered[size_t(i)], c.rows[size_t(i / width)][size_t(i % width)] == '1' ? 1 : 0) << i;
            // The list is host memory that passes to the caller, also when it holds no rectangle.
            FreeHostMem(rects);
        }
    }
}

// The rectangles pixel by pixel: each row's runs in column order, a row
// equal to the one above making that row's rectangles taller instead.
std::vector<XRectangle> ShapeRectsByPixels(const std::vector<std::string>& rows) {
    std::vector<XRectangle> rects;
    // Index of the first rectangle made by the latest row that differed from the one above it. A
    // repeat makes the rectangles from here on taller; after an empty row there are none, so a
    // repeated empty row changes nothing.
    size_t bandStart = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string& row = rows[y];
        if (y > 0 && row == rows[y - 1]) {
            for (size_t i = bandStart; i < rects.size(); ++i) ++rects[i].height;
            continue;
        }
        bandStart = rects.size();
        for (size_t x = 0; x < row.size(); ++x) {
            if (row[x] != '1') continue;
            // The run is followed to its last column, end. In "0110" x is 1 and end is 2, which
            // gives a width of 2, and the scan goes on behind the run.
            size_t end = x;
            while (end + 1 < row.size() && row[end + 1] == '1') ++end;
            rects.push_back({short(x), short(y), static_cast<unsigned short>(end - x + 1), 1});
            x = end;
        }
    }
    return rects;
}

// Rows of whole 64-pixel words and of their edges, runs over word edges,
// more changes in a word than are written at once, the last column set,
// and rows that repeat (after an empty one too) or keep only a run's
// start: both builds give what the pixels give, rectangle for rectangle.
TEST(ShapeRects, BothBuildsMakeTheRectanglesThePixelsGive) {
    std::vector<std::vector<std::string>> planes;
    uint32_t seed = 2024;
    // The widths lie on and around one and two words of 64 pixels, where a last word is partly
    // filled, just full or just begun; 200 ends inside a fourth word.
    for (int width : {1, 63, 64, 65, 127, 128, 129, 200}) {
        // Builds one row of text from a condition on the column. Runs that reach past the width
        // are simply cut off, so the patterns below serve the narrow widths too.
        const auto row = [width](auto set) {
            std::string r(size_t(width), '0');
            for (int x = 0; x < width; ++x)
                if (set(x)) r[size_t(x)] = '1';
            return r;
        };
        const std::string full = row([](int) { return true; });
        const std::string alternate = row([](int x) { return x % 2 == 0; });
        // The first run crosses column 64 and the second column 128.
        const std::string overEdges = row([](int x) { return (x >= 60 && x < 70) || (x >= 120 && x < 136); });
        const std::string lastOnly = row([width](int x) { return x == width - 1; });
        // Begins at column 60 like the run above but ends after column 65 instead of 69. In the
        // wider planes a build that compares only where runs start would wrongly join the two
        // rows.
        const std::string shorter = row([](int x) { return x >= 60 && x < 66; });
        const std::string none = row([](int) { return false; });
        std::vector<std::string> random;
        for (int y = 0; y < 12; ++y) {
            // The two highest bits of the generator are tested, so about three pixels in four are
            // set. The seed is fixed and carried on from row to row, so each run of the test sees
            // the same planes.
            random.push_back(row([&seed](int) { return (seed = seed * 1103515245 + 12345) >> 30 != 0; }));
            if (y % 3 == 1) random.push_back(random.back());
        }
        // The order matters: it puts repeats next to each other, the shorter run between two rows
        // of the longer one, and empty rows between equal full ones, which must not join across
        // the gap.
        planes.push_back({full, full, alternate, alternate, overEdges, shorter, overEdges, overEdges, lastOnly,
                          lastOnly, full, none, none, full, none, alternate});
        planes.push_back(random);
    }
    for (const auto& rows : planes) {
        const int32_t width = int32_t(rows[0].size()), height = int32_t(rows.size());
        const std::vector<XRectangle> expected = ShapeRectsByPixels(rows);
        for (int isMask : {0, 1}) {
            const int64_t rowBytes = isMask ? MaskRowBytes(width) : width;
            std::vector<uint8_t> plane(size_t(rowBytes * height));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (rows[size_t(y)][size_t(x)] == '1') {
                        // The alpha bytes run from 1 upwards and are never 0, so a pixel has to
                        // count as set however faint it is.
                        if (isMask) plane[size_t(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
                        else plane[size_t(y * rowBytes + x)] = uint8_t(1 + x % 255);
                    }
            for (int portable : {0, 1}) {
                // Switches between the two builds, which must agree on the same plane. It is put
                // back before the rectangles are compared, as a failed ASSERT leaves the test at
                // once.
                SetShapeRectsPortable(portable);
                XRectangle* rects = nullptr;
                int count = -1;
                ASSERT_EQ(BuildShapeRects(plane.data(), rowBytes, isMask, width, height, &rects, &count), 0);
                SetShapeRectsPortable(0);
                // The count is asserted, not just expected, because the loop below uses it to
                // index the expected list.
                ASSERT_EQ(size_t(count), expected.size())
                    << "width " << width << " mask " << isMask << " portable " << portable;
                for (int i = 0; i < count; ++i) {
                    const XRectangle& r = rects[i];
                    const XRectangle& e = expected[size_t(i)];
                    EXPECT_TRUE(r.x == e.x && r.y == e.y && r.width == e.width && r.height == e.height)
                        << "width " << width << " mask " << isMask << " portable " << portable << " rectangle " << i;
                }
                FreeHostMem(rects);
            }
        }
    }
}

TEST(ShapeRects, AWideRandomMaskIsCoveredExactly) {
    // 333 pixels are 41 whole bytes and 5 bits. The plane is filled byte by byte, so the 3 spare
    // bits at the end of a row hold random values as well, and the build has to leave them out.
    const int32_t width = 333, height = 97;
    const int64_t row = MaskRowBytes(width);
    std::vector<uint8_t> plane(size_t(row * height));
    uint32_t seed = 12345;
    for (uint8_t& b : plane) {
        // The highest byte of the seed picks the kind: below 64 gives a full byte and 64 to 127 an
        // empty one, about a quarter each, and the remaining half takes random bits.
        seed = seed * 1103515245 + 12345;
        // Runs of whole bytes now and then, so the byte skipping is used.
        b = (seed >> 24) < 64 ? 0xFF : (seed >> 24) < 128 ? 0x00 : uint8_t(seed >> 16);
    }
    XRectangle* rects = nullptr;
    int count = 0;
    ASSERT_EQ(BuildShapeRects(plane.data(), row, 1, width, height, &rects, &count), 0);
    std::vector<int> covered(size_t(width * height));
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
            for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x) ++covered[size_t(y * width + x)];
    // The expected value is read straight from the mask: column 10 is byte 1 shifted right by 5. A
    // rectangle running past column 332 would be counted in the next row and show up there.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(covered[size_t(y * width + x)], (plane[size_t(y * row + x / 8)] >> (7 - x % 8)) & 1) << x << "," << y;
    FreeHostMem(rects);
    // Short memory for any of its blocks: nothing kept.
    for (int n = 1; n <= 3; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = BuildShapeRects(plane.data(), row, 1, width, height, &rects, &count);
        // The failure is switched off right after the call, so that it cannot strike the checks
        // themselves.
        FailHostAllocationAt(0);
        EXPECT_EQ(err, ERR_MEM) << n;
        // At the first failure rects still holds the address freed above, so a null here means
        // that the failed build has reset it.
        EXPECT_EQ(rects, nullptr);
    }
}

// What the server holds for a plane's region against the region XFixes
// makes of the plane's runs, one rectangle per run of a row, sent last
// first: the same rectangles and bounds, empty, single, banded or not.
TEST_F(X11WindowTest, AShapeRegionHoldsWhatItsRunsMake) {
    int major = 0, minor = 0;
    XFixesQueryVersion(test_, &major, &minor);
    std::vector<std::string> random;
    uint32_t seed = 77;
    for (int y = 0; y < 30; ++y) {
        std::string r(130, '0');
        for (char& c : r) c = (seed = seed * 1103515245 + 12345) >> 30 != 0 ? '1' : '0';
        // Every fourth row is repeated, and now and then an empty one follows, so the 30 random
        // rows grow to 42 with bands and gaps among them. At 130 pixels each row reaches just past
        // two words of 64.
        random.push_back(r);
        if (y % 4 == 1) random.push_back(r);
        if (y % 7 == 2) random.push_back(std::string(130, '0'));
    }
    const std::vector<std::vector<std::string>> planes = {
        {"0000", "0000"},
        {"0110", "0000"},
        {"1111", "1111"},
        {"1101", "1100", "1100", "0000", "1100", "1100"},
        {"10101", "10101", "01010", "10101"},
        random,
    };
    // Reads a region as text and then destroys it, so each region can be passed in only once. The
    // bounds are added because a region with the right rectangles could still carry the wrong
    // extents.
    const auto fetch = [this](XserverRegion region) {
        int count = 0;
        XRectangle bounds{};
        XRectangle* rects = XFixesFetchRegionAndBounds(test_, region, &count, &bounds);
        std::string s = Describe(std::vector<XRectangle>(rects, rects + count)) + " in " + Describe({bounds});
        if (rects) XFree(rects);
        XFixesDestroyRegion(test_, region);
        return s;
    };
    for (const auto& rows : planes)
        for (bool mask : {true, false}) {
            const int32_t width = int32_t(rows[0].size()), height = int32_t(rows.size());
            // The reference list holds plain runs of height 1, neither sorted nor joined, and
            // leaves sorting and banding to the server.
            std::vector<XRectangle> runs;
            for (int32_t y = height - 1; y >= 0; --y)
                for (int32_t x = width - 1; x >= 0; --x) {
                    if (rows[size_t(y)][size_t(x)] != '1') continue;
                    // The scan comes from the right, so x is the last column of a run and start
                    // walks back to its first. For "0110" that is x 2 and start 1, a width of 2.
                    int32_t start = x;
                    while (start > 0 && rows[size_t(y)][size_t(start - 1)] == '1') --start;
                    runs.push_back({short(start), short(y), static_cast<unsigned short>(x - start + 1), 1});
                    x = start;
                }
            const std::string expected =
                fetch(XFixesCreateRegion(test_, runs.empty() ? nullptr : runs.data(), int(runs.size())));
            vcBitMap* plane = PlaneFromRows(mask, rows);
            XserverRegion region = 0;
            // The region is made on the test's own connection and belongs to the test, which lets
            // fetch destroy it.
            ASSERT_EQ(BuildShapeRegion(test_, plane, width, height, &region), 0);
            EXPECT_EQ(fetch(region), expected) << rows[0] << " mask " << mask;
            FreePlane(plane);
        }
}

TEST_F(X11WindowTest, ShapesNeedXFixes) {
    WithoutLibrary(VCLIB_XFIXES);
    vcBitMap* plane = PlaneFromRows(true, {"10", "01"});
    TestDisplay d(server(), 0, 0, 2, 2);
    EXPECT_EQ(d.Open(1, plane, nullptr), ERR_XFIXES);
    EXPECT_EQ(d.window(), 0u);
    // Without a shape the window opens.
    EXPECT_EQ(d.Open(), 0);
    FreePlane(plane);
}

// Each case on a server of its own.
using X11WindowServers = BackEndTest;

// Depth and extensions are fixed when a server starts, so each case starts its own. The two
// refusals have different codes: 24 bits without Composite lacks the visual, while 16 bits is
// refused even with nothing switched off.
TEST_F(X11WindowServers, AlphaWindowsNeedAnArgbVisualAndDepth) {
    struct Case {
        int depth;
        std::vector<std::string> args;
        vcErrorCode result;
    };
    const Case cases[] = {
        {24, {"-extension", "Composite"}, ERR_NOARGBVISUAL},
        {16, {}, ERR_NEEDCOMPOSITE},
        {24, {}, 0},
    };
    for (const Case& c : cases) {
        vctest::PrivateXServer server(c.depth, false, 320, 240, c.args);
        ASSERT_TRUE(server.ok());
        {
            // Declared before the display, so it is destroyed after it, and the inner scope ends
            // before the server is stopped.
            ConnectionsClosedFirst closeFirst;
            vcBitMap* alpha = AllocAlphaChannel(4, 4, 0, nullptr, 0);
            // The plane is filled with 255, fully opaque, including whatever padding its rows
            // have.
            std::memset(reinterpret_cast<void*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)), 255,
                        size_t(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) * 4));
            TestDisplay d(server.name(), 0, 0, 4, 4);
            EXPECT_EQ(d.Open(1, nullptr, alpha), c.result) << c.depth;
            // The record has its copy of the alpha plane exactly when the window opened.
            EXPECT_EQ(d.record()->alphaCopy != nullptr, c.result == 0);
            FreeAlphaChannel(alpha);
        }
    }
}

TEST_F(X11WindowTest, EveryShortMemoryOnOpeningGivesItsCodeAndKeepsNothing) {
    vcBitMap* alpha = PlaneFromRows(false, {"0110", "1111", "0110"});
    std::set<vcErrorCode> seen;
    vcErrorCode err = -1;
    // A window without its icon still opens, so the failures go on past
    // the first success.
    for (int n = 1; n < 20; ++n) {
        // Each round uses a new display, so nothing allocated by an earlier opening can spare this
        // one an allocation.
        TestDisplay d(server(), 0, 0, 4, 3, DISPFLAG_BORDERLESS);
        // Lets the allocation number n fail. The 0 after the opening switches this off, before the
        // test allocates again for its own checks.
        FailHostAllocationAt(n);
        err = d.Open(1, nullptr, alpha);
        FailHostAllocationAt(0);
        seen.insert(err);
        EXPECT_TRUE(err == 0 || err == ERR_MEM || err == ERR_GETMONITORINFO || err == ERR_ALLOCALPHA ||
                    err == ERR_BITMAP)
            << n << ": " << err;
        // A failure may come after some of these were already made, so each must have been given
        // back by the time Open returns.
        if (err) {
            EXPECT_EQ(d.record()->alphaCopy, nullptr) << n;
            EXPECT_EQ(d.record()->colorBuffer, nullptr) << n;
            EXPECT_EQ(d.record()->shapeRegion, 0u) << n;
        }
    }
    // This is the result for n = 19. It has to be a success, which shows that the loop ran past
    // the last allocation that an opening cannot do without.
    EXPECT_EQ(err, 0);
    // Each code must have turned up at least once, so the failures really reached these different
    // steps and did not all stop at the first.
    for (vcErrorCode code : {ERR_MEM, ERR_GETMONITORINFO, ERR_ALLOCALPHA, ERR_BITMAP})
        EXPECT_EQ(seen.count(code), 1u) << code;
    FreePlane(alpha);
}

TEST_F(X11WindowTest, SizesAnXWindowCannotHaveAreRefused) {
    // 32768 is one more than a signed 16-bit number can hold, and the zero and the negative size
    // are refused on either axis.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{32768, 10}}) {
        TestDisplay d(server(), 0, 0, w, h);
        EXPECT_EQ(X11IsDisplaySizeValid(&d.d), 0);
        EXPECT_EQ(d.Open(), ERR_DISPLAYSIZE) << w << "x" << h;
    }
    // The largest width and the smallest height that pass. Only the check is asked here; no such
    // window is opened.
    TestDisplay d(server(), 0, 0, 32767, 1);
    EXPECT_EQ(X11IsDisplaySizeValid(&d.d), 1);
}

// Unmaps the display's window and waits until the server has done it.
bool X11WindowTest::UnmapWindowOf(TestDisplay& d) {
    // Sent on the display's own connection, so it stays in order with the back end's requests. The
    // polling afterwards goes over the test's connection, and false means that the window was
    // still viewable after two seconds.
    XUnmapWindow(d.record()->display, d.window());
    XSync(d.record()->display, False);
    return WaitFor([&] {
        XWindowAttributes a = {};
        XGetWindowAttributes(test_, d.window(), &a);
        return a.map_state != IsViewable;
    });
}

TEST_F(X11WindowTest, MappingWaitsAreBounded) {
    TestDisplay d(server(), 0, 0, 64, 48);
    ASSERT_EQ(d.Open(), 0);
    // Already viewable: no wait for a MapNotify that never comes again
    // (a wait would not end).
    GetX11WindowState()->mapWaitMs = UINT32_MAX;
    X11WaitMapped(d.record());
    EXPECT_EQ(X11ShowWindow(&d.d, 0), 0);
    // Unmapped and never mapped again: it gives up after the bound.
    ASSERT_TRUE(UnmapWindowOf(d));
    GetX11WindowState()->mapWaitMs = 150;
    // The clock starts only after the unmapping has been seen, so that time is not counted as part
    // of the wait.
    const auto start = Clock::now();
    X11WaitMapped(d.record());
    // The 10 ms below the bound allow for rounding between clocks. There is no upper limit, as a
    // busy machine may take longer.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
}

// A window the window manager never maps: a termination signal ends the
// wait, whatever its bound.
TEST_F(X11WindowTest, ASignalEndsTheMappingWait) {
    TestDisplay d(server(), 0, 0, 64, 48);
    ASSERT_EQ(d.Open(), 0);
    ASSERT_TRUE(UnmapWindowOf(d));
    GetX11WindowState()->mapWaitMs = UINT32_MAX;
    vctest::NotedTermination signal;
    // The wait runs on a second thread, so that the test can look on for ten seconds instead of
    // hanging along with it.
    auto waited = std::async(std::launch::async, [&] { X11WaitMapped(d.record()); });
    const bool ended = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended) {
        // Mapped, so the wait ends and the test can go on.
        XMapWindow(test_, d.window());
        XSync(test_, False);
    }
    // The thread uses d by reference, so it must be finished before the display is destroyed.
    waited.wait();
    // ended was noted before the window was mapped, so the rescue cannot pass for a wait that the
    // signal ended.
    EXPECT_TRUE(ended) << "the wait went on after the signal";
}

TEST_F(X11WindowTest, HidingIconifiesAndShowingMapsAgain) {
    TestDisplay d(server(), 0, 0, 64, 48);
    ASSERT_EQ(d.Open(), 0);
    // The window manager keeps the state as the first item of WM_STATE. A missing property gives
    // -1, which is neither of the states waited for.
    auto wmState = [&] {
        const Property p = ReadProperty(test_, d.window(), "WM_STATE");
        return p.items.empty() ? -1L : p.items[0];
    };
    EXPECT_EQ(X11ShowWindow(&d.d, 1), 0);
    EXPECT_TRUE(WaitFor([&] { return wmState() == IconicState; }));
    EXPECT_EQ(X11ShowWindow(&d.d, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return wmState() == NormalState; }));
    // Full-screen displays are neither hidden nor shown. Another window
    // hidden after it shows when the window manager has seen both.
    d.d.fullscreenActive = 1;
    EXPECT_EQ(X11ShowWindow(&d.d, 1), 0);
    TestDisplay marker(server(), 100, 0, 64, 48);
    ASSERT_EQ(marker.Open(), 0);
    EXPECT_EQ(X11ShowWindow(&marker.d, 1), 0);
    EXPECT_TRUE(WaitFor([&] {
        const Property p = ReadProperty(test_, marker.window(), "WM_STATE");
        return !p.items.empty() && p.items[0] == IconicState;
    }));
    // That nothing happened cannot be waited for. The marker's request came later, so once it is
    // iconic an earlier one for this window would have shown as well.
    EXPECT_EQ(wmState(), NormalState);
}

TEST_F(X11WindowTest, FramesComeFromTheWindowManager) {
    TestDisplay framed(server(), 0, 0, 64, 48), borderless(server(), 100, 0, 64, 48, DISPFLAG_BORDERLESS);
    ASSERT_EQ(framed.Open(), 0);
    ASSERT_EQ(borderless.Open(), 0);
    EXPECT_GT(framed.d.frameTop, 0);
    // The vertical size is the top and the bottom of the frame together, so it cannot be less than
    // the top alone.
    EXPECT_GE(framed.d.frameVertical, framed.d.frameTop);
    EXPECT_EQ(borderless.d.frameTop, 0);
    EXPECT_EQ(borderless.d.frameVertical, 0);
    // The sizes the display library asks before a window exists.
    EXPECT_EQ(X11GetFrameSizes(&framed.d), 0);
    // The answer now comes from the connection's default frame, whose entry 1 is the top, and
    // replaces what was measured on the window.
    EXPECT_EQ(framed.d.frameTop, framed.record()->connection->defaultFrame[1]);
    EXPECT_EQ(X11GetFrameSizes(&borderless.d), 0);
    // Joined by OR, the three are 0 only when each of them is.
    EXPECT_EQ(borderless.d.frameLeft | borderless.d.frameTop | borderless.d.frameHorizontal, 0);
}

TEST_F(X11WindowTest, ClosingDestroysTheWindowAndItsClipboardData) {
    TestDisplay d(server(), 0, 0, 64, 48);
    ASSERT_EQ(d.Open(), 0);
    // Closing sets the record's window to 0, so the number is kept for asking the server later.
    const Window window = d.window();
    // Buffers for both directions, outgoing and incoming, are planted by hand instead of running a
    // clipboard transfer. They come from AllocHostMem because closing is expected to free them.
    d.record()->offeredData = AllocHostMem(16, 1);
    d.record()->offeredLength = 16;
    d.record()->offeredKind = CLIPOFFER_TEXT;
    d.record()->incomingData = AllocHostMem(8, 1);
    d.Close();
    EXPECT_EQ(d.record()->window, 0u);
    EXPECT_EQ(d.record()->display, nullptr);
    EXPECT_EQ(d.record()->offeredData, nullptr);
    EXPECT_EQ(d.record()->incomingData, nullptr);
    EXPECT_EQ(d.record()->offeredKind, CLIPOFFER_NONE);
    // The destroy request comes from the player's connection: the server may
    // answer this one first, so ask until it has been handled.
    XWindowAttributes attributes;
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        // The call returns 0 once the window no longer exists. With 200 tries 10 ms apart it gives
        // the server about two seconds.
        gone = !XGetWindowAttributes(test_, window, &attributes);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    // Closing again does nothing; the record can open a window again.
    d.Close();
    EXPECT_EQ(d.Open(), 0);
    EXPECT_NE(d.window(), 0u);
}

}  // namespace
}  // namespace x11test
