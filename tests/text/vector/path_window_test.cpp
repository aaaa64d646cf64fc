// Paths drawn with the drawing style into real display windows on a
// private server (read back with XGetImage), into brushes and layers; the
// draw library's shapes drawn as paths; vector brushes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "brush/brush.h"
#include "brush/draw/draw_style.h"
#include "brush/library_window.h"
#include "core/runtime/plugin_list.h"
#include "layers/layer_globals.h"
#include "layers/layer_transform.h"
#include "layers/layers_library.h"
#include "plugins/plugin_loader.h"
#include "plugins/plugin_scan.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "support/kit_plugins.h"
#include "support/x_screenshot.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/scale_rotate_matrix.h"
#include "text/font_cache.h"
#include "text/script_values.h"
#include "text/text_library.h"
#include "text/vector/path_items.h"
#include "text/vector/path_layers.h"
#include "text/vector/transform_points.h"
#include "text/vector/vector_fixture.h"
#include "text/vector/vector_library.h"
#include "text/vector/vector_paths.h"
#include "text/vector/vector_settings.h"

namespace texttest {
namespace {

using vctest::Kept;
using vctest::Nil;

// These repeat numbers that the script commands take, so they must agree with the library's own
// values. ATTRCOUNT is the attribute PathCount() asks for.
enum { FILLNONE = 0, FILLCOLOR = 1, ATTRCOUNT = 60 };
enum { JOINROUND = 1 };

// Opens the draw, text, layer and vector libraries on top of the window fixture. A test draws
// through script commands and then checks the pixels read back from the window, or the layer and
// brush records behind them.
class PathWindow : public brushtest::LibraryWindow {
protected:
    // Each step returns 0 on success, and the first other code ends the chain and is handed to the
    // fixture.
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenDrawLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        if (vcErrorCode err = InitFonts(L)) return err;
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        return OpenVectorLibrary(L);
    }
    void FreeMoreObjects() override {
        // The switch lives in the shared vector state, not in a display. Left on, it would make
        // the next test draw its shapes as paths.
        GetVectorState()->forcePathUse = 0;
        FreeAllVectorPaths(L);
        FreeAllText(L);
        FreeDrawBuffers(L);
        FreeLayerGlobals(L);
    }
    // startpath empties an existing path of the same number, so a test may call this again with
    // the same id.
    void BoxPath(int id, double x, double y, double w, double h) {
        Ok("startpath", {id});
        Ok("addboxtopath", {id, x, y, w, h});
    }
    // The window's top-left side x side pixels, RGB.
    std::vector<uint32_t> Shown(const vcDisplay* d, int side = 64) { return WindowRgb(d, side, side); }
    // Every pixel: the colour inside the rectangle, black outside.
    static void ExpectOnlyRect(const std::vector<uint32_t>& p, int side, int x, int y, int w, int h, uint32_t colour) {
        // All wrong pixels are counted, but just the first four are printed. A rectangle of width
        // and height 0 demands an all black picture.
        int wrong = 0;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const bool inside = i >= x && i < x + w && j >= y && j < y + h;
                if (p[size_t(j) * side + i] != (inside ? colour : 0u) && ++wrong < 5)
                    ADD_FAILURE() << "pixel " << i << "," << j << " is " << std::hex << p[size_t(j) * side + i];
            }
        EXPECT_EQ(wrong, 0);
    }
    vcBrush* FindBrush(int32_t number) {
        // The search result is not checked: b starts as null, and a brush that is not there is
        // seen by the caller as a null pointer.
        vcBrush* b = nullptr;
        FindBrushById(L, {number, nullptr}, &b, FIND_HARDWARE);
        return b;
    }
    vcVectorPath* Path(int32_t number) {
        vcVectorPath* path = nullptr;
        // A missing path fails the test here, but the null pointer is still returned to the
        // caller.
        EXPECT_EQ(FindVectorPathById({number, nullptr}, &path), 0);
        return path;
    }
    // The table is named by its absolute stack index. A negative index would be off by one after
    // the key is pushed.
    double TableNumber(int table, const char* key) {
        PushString(L, key);
        GetTable(L, table);
        const double v = GetNumber(L, -1);
        SetStackTop(L, -2);
        return v;
    }
    // getattribute leaves its result on the stack, so a call to this replaces the results of the
    // command before it.
    int PathCount() {
        Ok("getattribute", {VECTORPATH, 0, ATTRCOUNT});
        return int(Num(1));
    }
    vctest::TempDir plugins;
};

// Paths 1 to 3 are empty in three ways: no items, a moveto alone, and a line of zero length.
// Drawing treats them alike, while the unknown path 9 gets a different code.
TEST_F(PathWindow, DrawPathErrors) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("startpath", {1});
    Ok("startpath", {2});
    Ok("moveto", {2, 10, 10});
    Ok("startpath", {3});
    Ok("moveto", {3, 5, 5});
    Ok("lineto", {3, 5, 5});  // a point: nothing to cover
    struct Case {
        std::vector<vctest::Arg> args;
        vcErrorCode code;
        const char* message;
    } cases[] = {
        {{1, 0, 0}, ERR_EMPTYPATH, "Cannot draw empty path!"},
        {{2, 0, 0}, ERR_EMPTYPATH, "Cannot draw empty path!"},
        {{3, 0, 0}, ERR_EMPTYPATH, "Cannot draw empty path!"},
        {{9, 0, 0}, ERR_FINDPATH, "Could not find path 9!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("drawpath", c.args), c.code);
        EXPECT_EQ(Message(c.code), c.message);
    }
    // A width and height of 0 mean that no pixel may have been touched by the failed calls.
    ExpectOnlyRect(Shown(d), 64, 0, 0, 0, 0, 0);
}

// An outline the engine cannot build is its failure (1470), not an empty
// path: numbers FreeType cannot take, text beyond one FreeType outline.
// A miter limit beyond what FreeType takes strokes as the largest.
TEST_F(PathWindow, OutlinesThatCannotBeBuiltFailToDraw) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfont", {":::default_sans", 10});
    const std::string text = vectortest::LongText();
    // build runs after the fill style is set and path 1 has its starting point, so each case adds
    // just the part that matters. It can also change a setting, as the last one does.
    struct Case {
        const char* name;
        std::function<void()> build;
        int32_t fill;
        vcErrorCode code;
    } cases[] = {
        {"NaN point", [&] { Ok("lineto", {1, std::nan(""), 0}); }, FILLNONE, ERR_DRAWPATH},
        {"beyond 26.6", [&] { Ok("lineto", {1, 1e12, 5}); }, FILLCOLOR, ERR_DRAWPATH},
        {"outlined long text", [&] { Ok("addtexttopath", {1, text}); }, FILLNONE, ERR_DRAWPATH},
        {"filled long text", [&] { Ok("addtexttopath", {1, text}); }, FILLCOLOR, ERR_DRAWPATH},
        {"a spike under a huge miter limit", [&] {
             // The line runs right to (50, 10) and back to (1, 12). The turn is so sharp that the
             // miter limit decides how far the spike reaches.
             Ok("setmiterlimit", {40000});
             Ok("lineto", {1, 50, 10});
             Ok("lineto", {1, 1, 12});
         }, FILLNONE, 0},
    };
    for (const Case& c : cases) {
        Ok("cls");
        // Set again for each round so that no case depends on a limit left by another.
        Ok("setmiterlimit", {10});
        Ok("setfillstyle", {c.fill});
        Ok("startpath", {1});
        Ok("moveto", {1, 1, 10});
        c.build();
        EXPECT_EQ(Call("drawpath", {1, 4, 4, double(WHITE)}), c.code) << c.name;
        int lit = 0;
        for (uint32_t v : Shown(d)) lit += v != 0;
        // One comparison covers both outcomes: a successful draw must light more than 20 pixels,
        // and a failed one must not.
        EXPECT_EQ(lit > 20, c.code == 0) << c.name;
    }
    // The draw library's shapes drawn as paths under that limit.
    Ok("cls");
    Ok("setmiterlimit", {1e300});
    Ok("forcepathuse", {1});
    Ok("box", {10, 10, 20, 20, double(RED)});  // outlined
    const std::vector<uint32_t> p = Shown(d);
    int lit = 0;
    for (uint32_t v : p) lit += v == RED;
    EXPECT_GT(lit, 60);
    // The fill style is still FILLNONE from the last case, so the middle of the box stays black.
    // Its outline of one pixel would light about 76.
    EXPECT_EQ(p[20 * 64 + 20], 0u);
}

TEST_F(PathWindow, AFilledBoxCoversExactlyItsPixels) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 10, 10);
    Ok("drawpath", {1, 20, 20, double(RED)});
    ExpectOnlyRect(Shown(d), 64, 20, 20, 10, 10, RED);
    // Position constants place the picture.
    Ok("cls");
    Ok("drawpath", {1, CENTER, BOTTOM, double(RED)});
    // The 10 pixel box is centred at (64 - 10) / 2 = 27 and sits on the bottom edge at 64 - 10 =
    // 54.
    ExpectOnlyRect(Shown(d), 64, 27, 54, 10, 10, RED);
    // Without anti-aliasing a circle is only full or empty pixels.
    Ok("startpath", {2});
    Ok("addcircletopath", {2, 10, 10, 7.3});
    Ok("closepath", {2});
    Ok("drawpath", {2, 40, 40, double(WHITE)});
    int lit = 0;
    for (uint32_t v : Shown(d)) {
        // Red is allowed because the box drawn before is still in the window.
        EXPECT_TRUE(v == 0 || v == RED || v == WHITE) << std::hex << v;
        lit += v == WHITE;
    }
    // A radius of 7.3 gives an area of about 167 pixels; the tolerance leaves room for how edge
    // pixels are rounded.
    EXPECT_NEAR(lit, M_PI * 7.3 * 7.3, 10);
}

// A whole circle or ellipse is a closed shape: filled without ClosePath,
// and the same with it, also after an open subpath it ends.
TEST_F(PathWindow, WholeCirclesAndEllipsesAreFilled) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    const struct Case {
        const char* name;
        double ra, rb;
        bool leadingLine, close;
    } cases[] = {
        {"path_circle_filled", 20, 20, false, false},   {"path_circle_closed", 20, 20, false, true},
        {"path_ellipse_filled", 24, 12, false, false},  {"path_ellipse_closed", 24, 12, false, true},
        {"path_circle_after_line", 20, 20, true, false},
    };
    for (const Case& c : cases) {
        Ok("cls");
        Ok("startpath", {1});
        // The line from (12, 12) to (32, 12) stays within the circle's bounds of 12..52, so it
        // does not move the picture, and it has no area of its own. The checks below can stay the
        // same.
        if (c.leadingLine) {
            Ok("moveto", {1, 12, 12});
            Ok("lineto", {1, 32, 12});
        }
        if (c.ra == c.rb) Ok("addcircletopath", {1, 32, 32, c.ra});
        else Ok("addellipsetopath", {1, 32, 32, c.ra, c.rb});
        if (c.close) Ok("closepath", {1});
        Ok("drawpath", {1, 0, 0, double(RED)});
        const std::vector<uint32_t> p = Shown(d);
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, c.name);
        size_t lit = 0;
        for (uint32_t v : p) lit += v == RED;
        EXPECT_EQ(p[32 * 64 + 32], RED) << c.name;
        // Half of each radius away from the centre, such as (42, 42) for the circle and (44, 38)
        // for the ellipse. A shape closed wrongly, with a missing part on that side, would show
        // here.
        EXPECT_EQ(p[size_t(32 + c.rb / 2) * 64 + size_t(32 + c.ra / 2)], RED) << c.name;
        // The pixel count is held to the ellipse area within a tenth: radius 20 gives about 1257,
        // give or take 126.
        EXPECT_NEAR(double(lit), M_PI * c.ra * c.rb, 0.1 * M_PI * c.ra * c.rb) << c.name;
    }
}

TEST_F(PathWindow, AnAntiAliasedCircleCoversItsArea) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 20, 20, 20});
    Ok("closepath", {1});
    Ok("drawpath", {1, 12, 12, double(WHITE)});  // centred on (32, 32)
    std::vector<uint32_t> p = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "path_circle_antialias");
    // White on black makes the blue byte the coverage of the pixel, from 0 to 255.
    auto cov = [&](int x, int y) { return int(p[size_t(y) * 64 + x] & 0xFF); };
    double sum = 0;
    int partial = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            sum += cov(x, y);
            partial += cov(x, y) > 0 && cov(x, y) < 255;
            // The centre lies on the corner between pixels 31 and 32, so x mirrors to 63 - x, and
            // likewise for y. Swapping x and y must give the same picture too, within 4 levels of
            // coverage.
            EXPECT_NEAR(cov(x, y), cov(63 - x, y), 4) << x << "," << y;
            EXPECT_NEAR(cov(x, y), cov(x, 63 - y), 4) << x << "," << y;
            EXPECT_NEAR(cov(x, y), cov(y, x), 4) << x << "," << y;
        }
    // The summed coverage is the area in pixels: 20 * 20 * pi, about 1257, within one percent.
    EXPECT_NEAR(sum / 255, 400 * M_PI, 4 * M_PI);
    EXPECT_GT(partial, 60);  // the edge is smooth
}

TEST_F(PathWindow, ShadowAndBorderOfFilledPaths) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    BoxPath(1, 0, 0, 10, 10);
    // An outline shows no shadow.
    Ok("drawpath", {1, 4, 4, double(RED)});
    Ok("setformstyle", {SHADOW, double(GREY), 4, 3});
    // The same outline, 30 pixels to the right and with the shadow set. The loops compare the two
    // areas pixel by pixel, so a shadow would show as a difference.
    Ok("drawpath", {1, 34, 4, double(RED)});
    std::vector<uint32_t> p = Shown(d);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(p[size_t(y) * 64 + x], p[size_t(y) * 64 + x + 30]) << x << "," << y;
    // Two empty areas would also be equal, so one pixel of the outline is checked.
    EXPECT_EQ(p[4 * 64 + 4], RED);

    Ok("setfillstyle", {FILLCOLOR});
    // The shadow set for the outline is still active and now takes effect.
    Ok("drawpath", {1, 4, 34, double(RED)});
    Ok("setformstyle", {EDGE, double(YELLOW), 2});
    // This drops the styles set so far, the shadow included, so the border has to be set again
    // after it. Pixel (52, 40) below would be grey if the shadow had stayed.
    Ok("setformstyle", {1});
    Ok("setformstyle", {EDGE, double(YELLOW), 2});
    Ok("drawpath", {1, 40, 34, double(RED)});
    p = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "path_shadow_border");
    auto at = [&](int x, int y) { return p[size_t(y) * 64 + x]; };
    struct Pixel {
        int x, y;
        uint32_t colour;
    } pixels[] = {
        // Shadow south-east by 4: the picture grows by 4 right and below.
        {4, 34, RED},   {13, 43, RED},   {14, 38, GREY}, {17, 47, GREY}, {8, 44, GREY},
        {14, 37, 0},    {7, 44, 0},      {18, 47, 0},    {17, 48, 0},
        // A border of 2: the outline stroked 4 wide, half of it outside.
        {38, 40, YELLOW}, {39, 40, YELLOW}, {40, 40, RED}, {49, 40, RED}, {50, 40, YELLOW}, {51, 40, YELLOW},
        {37, 40, 0},    {52, 40, 0},     {45, 32, YELLOW}, {45, 31, 0},
    };
    // Red over the shadow is red: full coverage is opaque.
    for (const Pixel& px : pixels) EXPECT_EQ(at(px.x, px.y), px.colour) << px.x << "," << px.y;
}

TEST_F(PathWindow, ForcePathUseDrawsShapesThroughTemporaryPaths) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    // One path exists before counting, so the count also shows that the user's own path is left
    // alone.
    BoxPath(1, 0, 0, 1, 1);
    const int count = PathCount();
    Ok("forcepathuse", {1});
    Ok("box", {10, 10, 20, 10, double(RED)});
    // The temporary path must be gone once the shape is drawn.
    EXPECT_EQ(PathCount(), count);
    ExpectOnlyRect(Shown(d), 64, 10, 10, 20, 10, RED);
    // The checks of the shapes stay.
    EXPECT_EQ(Call("box", {0, 0, 0, 10}), ERR_WRONGUSAGE);
    // A zero radius, and below it a negative angle, must be refused as they are without forced
    // paths. An arc from 90 to 90 sweeps nothing and is still accepted.
    EXPECT_EQ(Call("circle", {0, 0, 0}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("arc", {0, 0, 5, 5, -10, 90}), ERR_WRONGUSAGE);
    Ok("arc", {0, 0, 5, 5, 90, 90});
    // A translucent colour stays translucent without border and shadow.
    Ok("box", {40, 40, 10, 10, double(0x80FF0000)});
    const uint32_t mixed = Shown(d)[45 * 64 + 45];
    // The top byte 0x80 is transparency, so the red that remains over black is 255 - 128 = 127, or
    // 0x7F.
    EXPECT_NEAR(double(mixed >> 16), 0x7F, 1);
    EXPECT_EQ(mixed & 0xFFFF, 0u);
    EXPECT_EQ(PathCount(), count);
}

TEST_F(PathWindow, ForcedShapesLandWhereTheirBoxesAre) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("forcepathuse", {1});
    Ok("circle", {2, 2, 10, double(WHITE)});
    Ok("ellipse", {30, 2, 12, 6, double(YELLOW)});
    // The table holds x and y in turn from index 0: the corners (0, 0), (20, 0) and (0, 20).
    Kept triangle = Table([&] {
        const double v[] = {0, 0, 20, 0, 0, 20};
        for (int i = 0; i < 6; ++i) Index(i, v[i]);
    });
    Ok("polygon", {2, 30, triangle, 3, double(RED)});
    // The position is the corner of the whole ellipse's box, not of the visible quarter: the
    // centre is at 30 + 12 = 42 in both directions.
    Ok("arc", {30, 30, 12, 12, 0, 90, double(GREY)});
    std::vector<uint32_t> p = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "path_forced_shapes");
    auto at = [&](int x, int y) { return p[size_t(y) * 64 + x]; };
    struct Pixel {
        int x, y;
        uint32_t colour;
    } pixels[] = {
        {12, 12, WHITE}, {3, 12, WHITE}, {2, 2, 0},      // circle from (2, 2), radius 10
        {42, 8, YELLOW}, {31, 8, YELLOW}, {42, 1, 0},   // ellipse 24 x 12
        {4, 32, RED},    {20, 31, RED},   {20, 48, 0},   // triangle
        {46, 46, GREY},  {34, 34, 0},     {46, 40, 0},   // a quarter pie south-east of (42, 42)
    };
    for (const Pixel& px : pixels) EXPECT_EQ(at(px.x, px.y), px.colour) << px.x << "," << px.y;
}

TEST_F(PathWindow, PathLayersKeepTheirOwnCopy) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    // Switched on directly in the display record before drawing, so the draws below are kept as
    // layers.
    d->layersOn = 1;
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 10, 10);
    BoxPath(2, 0, 0, 6, 6);
    Ok("drawpath", {1, 4, 4, double(RED)});
    Ok("drawpath", {2, 30, 4, double(0x80FF0000)});
    // The list is in drawing order: the head is the red box and the next entry is the translucent
    // one.
    vcLayer* first = d->bgpic->layers.head;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->objectType, VECTORPATH);
    // basePlacement has no type of its own. The cast holds because objectType was just checked to
    // be VECTORPATH.
    const auto* record = static_cast<const vcPathPlacement*>(first->basePlacement);
    ASSERT_NE(record->job.items, nullptr);
    // A pointer shared with the path would dangle after freepath and change after clearpath, both
    // of which follow below.
    EXPECT_NE(record->job.items, Path(1)->items);
    const std::vector<uint32_t> before = Shown(d);
    EXPECT_EQ(before[8 * 64 + 8], RED);
    EXPECT_NEAR(double(before[6 * 64 + 32] >> 16), 0x7F, 1);  // translucent over black
    Ok("freepath", {1});
    Ok("clearpath", {2});
    // Drawn again from the layers' own records.
    ASSERT_EQ(RerenderLayer(L, first), 0);
    ASSERT_EQ(RerenderLayer(L, first->next), 0);
    // The window itself is painted again from the layers, so the comparison covers the new
    // pictures and not old pixels.
    RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    EXPECT_EQ(Shown(d), before);
    // The first word of the copied items is still the box type, although path 1 is gone.
    EXPECT_EQ(ReadPathU32(static_cast<const vcPathPlacement*>(first->basePlacement)->job.items), PATHITEM_BOX);
}

TEST_F(PathWindow, PathLayerBordersAreTheLayerEnginesOwn) {
    // The same outline and filled box with layers off and on.
    std::vector<uint32_t> shown[2];
    // The first round fills shown[0] without layers, the second shown[1] with them. Each opens its
    // own display, so nothing carries over in the window.
    for (int layers = 0; layers < 2; ++layers) {
        vcDisplay* d = OpenDisplay();
        ASSERT_NE(d, nullptr);
        d->layersOn = uint32_t(layers);
        Ok("setfillstyle", {FILLNONE, 4});
        BoxPath(1, 0, 0, 16, 16);
        Ok("drawpath", {1, 6, 6, double(WHITE)});
        Ok("setfillstyle", {FILLCOLOR});
        // The yellow border comes from the layer options in one round and from the form style in
        // the other. Both must end in the same pixels.
        if (layers) {
            Ok("drawpath", {1, 36, 36, double(RED), Options({{"border", 1}, {"bordersize", 2}, {"bordercolor", YELLOW}})});
        } else {
            Ok("setformstyle", {EDGE, double(YELLOW), 2});
            Ok("drawpath", {1, 36, 36, double(RED)});
            // The form style is dropped so that it cannot reach the later drawing.
            Ok("setformstyle", {1});
        }
        shown[layers] = Shown(d);
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, layers ? "path_layer_borders" : "path_borders");
        if (layers) {
            ASSERT_NE(d->bgpic->layers.head, nullptr);
            EXPECT_EQ(d->bgpic->layers.head->border.size, 2);  // the outline's width as a border
        }
        // The layer list read above belongs to this display, so the display is freed after those
        // checks.
        FreeAllDisplays(L);
    }
    // The outline's box starts at x = 6, so its stroke begins at 4 and pixel 3 is black. The
    // filled box starts at 36 and its border at 34.
    EXPECT_EQ(shown[0][6 * 64 + 4], WHITE);  // 4 wide: 2 outside
    EXPECT_EQ(shown[0][6 * 64 + 3], 0u);
    EXPECT_EQ(shown[0][40 * 64 + 34], YELLOW);
    EXPECT_EQ(shown[0][40 * 64 + 36], RED);
    int differ = 0;
    for (int i = 0; i < 64 * 64; ++i)
        if (shown[1][i] != shown[0][i] && ++differ < 10)
            ADD_FAILURE() << i % 64 << "," << i / 64 << ": " << std::hex << shown[1][i] << " vs " << shown[0][i];
    EXPECT_EQ(differ, 0);
}

// A thick outline is kept as a thin line and a layer border of its colour:
// a new colour reaches all of it, as it would draw the outline anew.
TEST_F(PathWindow, ANewColourReachesAllOfAThickOutline) {
    constexpr uint32_t kGreen = 0x00FF00;
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("setfillstyle", {FILLNONE, 6});
    BoxPath(1, 0, 0, 20, 20);
    // The box and the circle come from the draw library. They show that its outlined layers follow
    // the same rule as the path.
    const struct Case {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"path", [&] { Ok("drawpath", {1, 20, 20, double(RED)}); }},
        {"box", [&] { Ok("box", {20, 20, 20, 20, double(RED)}); }},
        {"circle", [&] { Ok("circle", {20, 20, 12, double(RED)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the new shape would be a later layer, and setlayerstyle on layer 1 would
        // recolour the previous one.
        Ok("removelayers");
        c.draw();
        const std::vector<uint32_t> before = Shown(d);
        size_t outline = 0;
        for (uint32_t v : before) outline += v == RED;
        // With too few red pixels the comparison below would prove little, so the outline must
        // have a real width.
        ASSERT_GT(outline, 100u);
        Ok("setlayerstyle", {1, Options({{"color", double(kGreen)}})});
        const std::vector<uint32_t> after = Shown(d);
        vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, std::string("path_recoloured_") + c.name);
        // The expected picture is built from the old one: red pixels become green and the others
        // stay. A border left in its old colour is thereby counted as wrong.
        int wrong = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != (before[i] == RED ? kGreen : before[i]) && ++wrong < 5)
                ADD_FAILURE() << i % 64 << "," << i / 64 << " is " << std::hex << after[i];
        EXPECT_EQ(wrong, 0);
        // A colour written again keeps it.
        Ok("setlayerstyle", {1, Options({{"color", double(kGreen)}})});
        EXPECT_EQ(Shown(d), after);
    }
}

TEST_F(PathWindow, TextInAPathIsFilled) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setfont", {":::default_sans", 30});
    Ok("startpath", {1});
    // The text stands on the current point, so y = 30 leaves room above the baseline for a letter
    // of size 30.
    Ok("moveto", {1, 0, 30});
    Ok("addtexttopath", {1, "H"});
    Ok("drawpath", {1, 10, 10, double(WHITE)});
    std::vector<uint32_t> p = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "path_text");
    int lit = 0;
    for (uint32_t v : p) lit += v == WHITE;
    // An outlined H would light far fewer pixels than a filled one, and no closepath is given to
    // help it.
    EXPECT_GT(lit, 100);
    EXPECT_EQ(p[5 * 64 + 5], 0u);
}

// A window wide enough for a line of 24-pixel text.
class WidePathWindow : public PathWindow {
protected:
    // The server's screen has to hold the 600 by 100 window opened below. The test framework calls
    // this version for the class in place of the base one.
    static void SetUpTestSuite() { StartServer(24, false, 640, 120); }
};

// Outlines FreeType's 1-bit rasteriser refuses (many edges in one band)
// still draw without anti-aliasing: a line of outlined text, and a
// 120-corner polygon drawn as a path.
TEST_F(WidePathWindow, OutlinesWithManyEdgesDrawWithoutAntiAliasing) {
    vcDisplay* d = OpenDisplay(600, 100);
    ASSERT_NE(d, nullptr);
    Ok("setfont", {":::default_sans", 24});
    Ok("startpath", {1});
    Ok("moveto", {1, 0, 24});
    Ok("addtexttopath", {1, "The quick brown fox jumps over the lazy dog"});
    Ok("drawpath", {1, 4, 4, double(WHITE)});
    Ok("forcepathuse", {1});
    // The corners go right in steps of 4, up to x = 476, and jump between y = 50 and y = 0, so
    // nearly all of the 120 edges cross the same rows.
    Kept zigzag = Table([&] {
        for (int i = 0; i < 120; ++i) Index(2 * i, 4.0 * i), Index(2 * i + 1, i % 2 ? 0.0 : 50.0);
    });
    Ok("polygon", {4, 44, zigzag, 120, double(YELLOW)});
    const std::vector<uint32_t> p = WindowRgb(d, 600, 100);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 600, 100, "path_many_edges");
    int text = 0, polygon = 0, other = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t v = p[i];
        const size_t x = i % 600, y = i / 600;
        // The rows keep the two drawings apart: text counts above row 40, and the polygon, drawn
        // at y = 44, counts from row 44 on.
        text += v == WHITE && y < 40;
        polygon += v == YELLOW && y >= 44;
        // Any blended colour lands here. A fallback that smooths the edges would therefore fail
        // the test although the shapes look right.
        other += v != 0 && v != WHITE && v != YELLOW;
        if (x > 560 && y < 40) {
            EXPECT_EQ(v, 0u) << x << "," << y;  // the text ends before
        }
    }
    EXPECT_GT(text, 1000);
    EXPECT_GT(polygon, 1000);
    EXPECT_EQ(other, 0);
}

TEST_F(PathWindow, StyleTablesChangePathLayers) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 10, 10);
    BoxPath(2, 0, 0, 20, 4);
    // Set before drawing, because the layer records the line join in force at that moment and
    // reports it below.
    Ok("setlinejoin", {JOINROUND});
    Ok("drawpath", {1, 4, 4, double(RED)});
    Ok("getlayerstyle", {1});
    struct Entry {
        const char* key;
        double value;
    } fields[] = {{"type", VECTORPATH}, {"id", 1}, {"color", RED}, {"x", 4}, {"y", 4}, {"linejoin", JOINROUND},
                  {"fillstyle", FILLCOLOR}, {"miterlimit", 10}};
    // TableNumber removes what it pushes, so the style table stays at index 1 for all keys. The
    // miter limit of 10 is never set in this test and is the default.
    for (const Entry& f : fields) EXPECT_EQ(TableNumber(1, f.key), f.value) << f.key;
    PushString(L, "vectorengine");
    GetTable(L, 1);
    EXPECT_STREQ(GetString(L, -1), "default");

    Ok("setlayerstyle", {1, Fields({{"color", double(YELLOW)}, {"x", 30}})});
    // y was not given and stays at 4, and no pixel of the old place may remain.
    ExpectOnlyRect(Shown(d), 64, 30, 4, 10, 10, YELLOW);
    // A new id makes the layer take the items of another path, while its place and colour stay.
    Ok("setlayerstyle", {1, Fields({{"id", 2}, {"fillstyle", FILLNONE}})});
    EXPECT_EQ(d->bgpic->layers.tail->objectType, VECTORPATH);
    EXPECT_EQ(d->bgpic->layers.tail->objectId.number, 2);
    // Path 2 as an outline: 20 x 4 with the line half a pixel around it.
    std::vector<uint32_t> p = Shown(d);
    EXPECT_EQ(p[4 * 64 + 30], YELLOW);
    // This pixel lies inside the 20 by 4 box, between its upper and lower lines, so the new fill
    // style has arrived along with the new path.
    EXPECT_EQ(p[6 * 64 + 35], 0u);
    EXPECT_EQ(p[4 * 64 + 49], YELLOW);
    Ok("freepath", {2});
    Ok("setlayerstyle", {1, Fields({{"color", double(RED)}})});  // the layer's own copy
    EXPECT_EQ(Shown(d)[4 * 64 + 30], RED);
    struct Case {
        vctest::Kept table;
        vcErrorCode code;
    } cases[] = {
        {Fields({{"vectorengine", "nosuch"}}), ERR_FINDPLUGIN},
        {Fields({{"id", 9}}), ERR_FINDPATH},
    };
    // Both changes are refused, for an unknown engine and for an unknown path.
    for (const Case& c : cases) EXPECT_EQ(Call("setlayerstyle", {1, c.table}), c.code);
    // After the refused changes the layer must still look as it did.
    EXPECT_EQ(Shown(d)[4 * 64 + 30], RED);
}

TEST_F(PathWindow, PathLayersAtTheWindowsScale) {
    // A 64 by 64 display shown in a 128 by 128 window; positions in the commands are in the
    // smaller size.
    vcDisplay* d = OpenLayerScaledDisplay(64, 64, 128, 128);
    ASSERT_NE(d, nullptr);
    // Opening a display scaled this way turns layers on without the test asking for it.
    ASSERT_EQ(d->layersOn, 1u);
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 10, 10);
    Ok("drawpath", {1, 20, 20, double(RED), Options({{"border", 1}, {"bordersize", 2}, {"bordercolor", YELLOW}})});
    std::vector<uint32_t> p = Shown(d, 128);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 128, 128, "path_layer_scaled");
    auto at = [&](int x, int y) { return p[size_t(y) * 128 + x]; };
    // Twice the size: the box covers 40..59, its border reaches beyond.
    const std::pair<int, int> red[] = {{40, 40}, {59, 59}, {50, 50}, {40, 59}};
    for (const auto& [x, y] : red) EXPECT_EQ(at(x, y), RED) << x << "," << y;
    EXPECT_EQ(at(60, 50), YELLOW);
    EXPECT_EQ(at(39, 50), YELLOW);
    // The border of 2 also doubles, to about 4 pixels. Ten pixels away from the box, on both
    // sides, the window must be black.
    EXPECT_EQ(at(30, 50), 0u);
    EXPECT_EQ(at(70, 50), 0u);
}

TEST_F(PathWindow, ATurnedPathLayerIsDrawnAgainByTheEngine) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    d->layersOn = 1;
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 20, 6);
    Ok("drawpath", {1, 30, 30, double(RED), Options({{"rotate", 90}})});
    vcLayer* layer = d->bgpic->layers.tail;
    ASSERT_NE(layer, nullptr);
    // The turned picture has its own record. The base record keeps the upright one, from which the
    // layer can be made again.
    EXPECT_NE(layer->renderedPlacement, layer->basePlacement);
    std::vector<uint32_t> p = Shown(d);
    vctest::SaveScreenshot(test_, X11WindowOf(d)->window, 64, 64, "path_layer_turned");
    // The limits start outside the window, at 64 and -1, so the first red pixel sets all of them.
    // With no red pixel the size checks below fail.
    int lit = 0, minX = 64, maxX = -1, minY = 64, maxY = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (p[size_t(y) * 64 + x] == RED) {
                ++lit;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // Upright 20 x 6, turned: 6 wide and 20 high.
    EXPECT_EQ(lit, 120);
    // Together with the count of 120 = 20 * 6 this means that the area is completely red, without
    // gaps or blended edges.
    EXPECT_EQ(maxX - minX + 1, 6);
    EXPECT_EQ(maxY - minY + 1, 20);
}

TEST_F(PathWindow, EnginesThatDoNotTransformGetTheirPictureTurned) {
    vctest::KitLog log;
    vctest::InstallKitPlugin("kitvectordraw", plugins.path(), "kitvectordraw.vcp");
    vctest::InstallKitPlugin("kitvector", plugins.path(), "kitvector.vcp");
    // The plugins are copied into the test's temporary directory and loaded from there by file
    // name.
    ASSERT_EQ(AddPluginFile(plugins.file("kitvectordraw.vcp").c_str(), 0, nullptr), 0);
    ASSERT_EQ(AddPluginFile(plugins.file("kitvector.vcp").c_str(), 0, nullptr), 0);
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    // The path is just 1 by 1. The 20 by 10 picture checked below is the engine's own answer for
    // its size.
    BoxPath(1, 0, 0, 1, 1);
    Ok("setvectorengine", {"kitvectordraw"});
    Kept turned = Options({{"rotate", 90}});
    Ok("drawpath", {1, 10, 12, double(0x00FF00), turned});
    // The engine's 20 x 10 picture at the origin, turned.
    double quarter[4];
    InitScaleRotateMatrix(quarter, 0, 0, 20, 10, 1.0, 1.0, 90);
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Computes where a 20 by 10 picture turned by 90 degrees lands at (10, 12). The next two lines
    // make sure that width and height have really changed places before the rectangle is used as
    // the expectation.
    GetTransformedRectBounds(quarter, &x, &y, &w, &h, 10, 12, 20, 10, 0, 0);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    ExpectOnlyRect(Shown(d), 64, x, y, w, h, 0x00FF00);
    // The engine was asked for the upright size, so the turning happened afterwards on its
    // finished picture.
    EXPECT_EQ(log.Events("kitvectordraw").back(), "DrawPath 20x10");
    Ok("setvectorengine", {"kitvector"});
    // An engine that reports a failed draw leads to the same error code as an outline that cannot
    // be built.
    EXPECT_EQ(Call("drawpath", {1, 10, 10}), ERR_DRAWPATH);
    // The default engine is selected again before its replacement is unloaded, so the setting does
    // not point to a plugin that is gone.
    Ok("setvectorengine", {"default"});
    UnloadAllPlugins();
}

TEST_F(PathWindow, SizesNoPictureCanHoldAreBitmapErrors) {
    vcDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    // 30000 by 30000 is 900 million pixels, while each side alone is a harmless number. The size
    // has to be caught as a product.
    BoxPath(1, 0, 0, 30000, 30000);
    EXPECT_EQ(Call("drawpath", {1, 0, 0}), ERR_BITMAP);
    // A shadow makes the picture larger than the path, so this size is worked out separately and
    // must end in the same error.
    Ok("setformstyle", {SHADOW, double(GREY), 64, 3});
    EXPECT_EQ(Call("drawpath", {1, 0, 0}), ERR_BITMAP);
    // Nil asks for an automatic brush id; the same limit applies when the picture is to become a
    // brush.
    EXPECT_EQ(Call("pathtobrush", {Nil{}, Table([&] { SubTable(0, [&] { Field("id", 1); }); })}), ERR_BITMAP);
}

TEST_F(PathWindow, PathsDrawIntoASelectedBrush) {
    vcDisplay* d = OpenDisplay(256);
    ASSERT_NE(d, nullptr);
    Ok("createbrush", {1, 256, 256, 0x000000});
    Ok("setfillstyle", {FILLCOLOR});
    Ok("setformstyle", {ANTIALIAS});
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 100, 100, 100});
    Ok("closepath", {1});
    Ok("selectbrush", {1});
    // The circle has radius 100 around (100, 100), so drawing at 28 puts its centre at (128, 128),
    // the middle of the brush.
    Ok("drawpath", {1, 28, 28, double(WHITE)});
    // Ends drawing into the brush: its pixels are read next, and the second drawpath goes to the
    // window.
    Ok("endselect");
    vcBrush* b = FindBrush(1);
    ASSERT_NE(b, nullptr);
    std::vector<uint32_t> argb(256 * 256);
    // The brush pixels get a full alpha byte for the saved picture. The comparisons below mask it
    // off again.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) argb[size_t(y) * 256 + x] = 0xFF000000u | ReadMaskOrPixel(b->bitmap, x, y, 0);
    vctest::SavePicture(argb.data(), 256, 256, "path_brush_circle");
    EXPECT_EQ(argb[128 * 256 + 128] & 0xFFFFFF, WHITE);
    // (29, 29) is in the corner of the circle's bounding box but outside the circle itself.
    EXPECT_EQ(argb[29 * 256 + 29] & 0xFFFFFF, 0u);
    double sum = 0;
    for (uint32_t v : argb) sum += v & 0xFF;
    // The blue bytes add up to the covered area, 100 * 100 * pi, checked to one percent.
    EXPECT_NEAR(sum / 255, 10000 * M_PI, 100 * M_PI);
    // The brush is drawn straight into its pixels, the window through a
    // picture: the same pixels.
    Ok("drawpath", {1, 28, 28, double(WHITE)});
    const std::vector<uint32_t> shown = Shown(d, 256);
    int differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != (argb[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
}

TEST_F(PathWindow, VectorBrushesFromPaths) {
    ASSERT_NE(OpenDisplay(), nullptr);
    Ok("setfillstyle", {FILLCOLOR});
    BoxPath(1, 0, 0, 50, 20);
    BoxPath(2, 0, 0, 50, 10);
    // The parts lie next to each other: path 1 covers x from 0 to 50, path 2 from 100 to 150. The
    // brush spans both, 150 wide, and is as high as the taller part, 20.
    Kept list = Table([&] {
        SubTable(0, [&] { Field("id", 1), Field("x", 0), Field("y", 0), Field("color", double(RED)); });
        SubTable(1, [&] { Field("id", 2), Field("x", 100), Field("y", 0), Field("color", double(0x80FFFF00)); });
    });
    Ok("pathtobrush", {7, list});
    vcBrush* b = FindBrush(7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 150);
    EXPECT_EQ(b->height, 20);
    // The alpha bitmap is looked up again in each call, so the same lambda reads the new pixels
    // after scalebrush. Rows are stepped by the stored row length, which may be larger than the
    // width.
    auto alpha = [&](int x, int y) {
        return reinterpret_cast<uint8_t*>(QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAPIXELS))
            [y * QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAROWBYTES) + x];
    };
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 10, 10, 0) & 0xFFFFFF, RED);
    EXPECT_EQ(alpha(10, 10), 255);
    EXPECT_EQ(alpha(120, 5), 127);  // the second part half transparent
    // The second path is 10 high, so row 15 below it is clear. Column 75 on the next line falls in
    // the gap between the parts.
    EXPECT_EQ(alpha(120, 15), 0);
    EXPECT_EQ(alpha(75, 10), 0);
    // Drawn anew, sharp, at another size.
    Ok("scalebrush", {7, 300, 40});
    // At twice the size each check is an earlier one with doubled coordinates: (20, 20) stands for
    // (10, 10), and (240, 10) for (120, 5). The alpha values stay the same.
    EXPECT_EQ(alpha(20, 20), 255);
    EXPECT_EQ(alpha(240, 10), 127);
    EXPECT_EQ(alpha(240, 30), 0);
    EXPECT_EQ(alpha(150, 10), 0);
    Ok("pathtobrush", {Nil{}, list});
    EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(Call("pathtobrush", {8, Table([] {})}), ERR_EMPTYTABLE);
    // The refused empty table must not leave a brush 8 behind.
    EXPECT_EQ(FindBrush(8), nullptr);
}

}  // namespace
}  // namespace texttest
