// Layer styles: one table changes any property of an existing layer, the
// changed areas are redrawn once, and GetLayerStyle gives the description
// back in the same words.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brush/brush_constants.h"
#include "brush/display_object.h"
#include "brush/draw/draw_fixture.h"
#include "brush/draw/shape_job.h"
#include "core/runtime/memory.h"
#include "layers/layer_globals.h"
#include "layers/layer_position.h"
#include "layers/layer_style.h"
#include "layers/layer_style_scratch.h"
#include "layers/layers_library.h"
#include "media/layer_media.h"
#include "media/video/video_list.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "scene/output_selection.h"
#include "text/fonts/font_layer.h"

namespace {

using brushtest::BLUE;
using brushtest::GREEN;
using brushtest::MakeTestAnim;
using brushtest::presented;
using brushtest::RED;
using brushtest::WHITE;
using drawtest::DrawTest;
using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

// The layer a case starts from, always layer 1 of the shown picture.
enum Start { BRUSH, BRUSHPART, ANIM, BOX, CIRCLE, POLYGON, LINE };

// Fixture for the layer style tests. SetUp turns layers on and opens the layers library, Make puts
// one known layer on the shown picture, and a test then drives it through script commands. Results
// are read three ways: Field asks getlayerstyle, Composed reads a pixel of the composition buffer,
// and the presented list tells how many refreshes reached the display. TearDown takes things down
// in dependency order, with layers first and then what they show.
class LayerStyle : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        display->layersOn = 1;
        Ok("setfillstyle", {1});
        // The globals table is on the stack while the library opens; the reset of the stack top
        // afterwards drops it, so tests start with an empty stack.
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        SetStackTop(L, 0);
    }
    // Layers go before the anims and the video, because an anim or video layer refers to its
    // object by id. The media service and the font layer are shared beyond one test, so they are
    // put back here even for tests that never touched them.
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        // With the library's state go the buffers the last table was read
        // into (the sanitizer sees what stays).
        FreeLayerGlobals(L);
        FreeAllAnims(L);
        if (video) {
            // The record leaves the list before its memory is freed, otherwise the video list
            // would keep a pointer to freed memory into the next test.
            UnlinkObjectFromList(&GetVideoListState()->videoList, video);
            FreeHostMem(video);
        }
        *GetLayerMediaService() = DefaultLayerMediaService();
        display->layersOn = 0;
        // Text layers open the default font; it goes with the test, so a
        // later one starts without a font as the player does.
        ShutdownFontLayer();
        DrawTest::TearDown();
    }

    // Builds the starting layer of a case. It does not remove earlier layers, so a test that calls
    // it in a loop must free the old ones first, or the new layer would not be layer 1.
    void Make(Start setup) {
        switch (setup) {
        case BRUSH:
            Ok("createbrush", {1, 10, 10, double(RED)});
            // Brush 3 is not displayed here. It is the 4 x 4 green replacement for cases that set
            // the id to 3, and the target that the output selection tests choose.
            Ok("createbrush", {3, 4, 4, double(GREEN)});
            Ok("displaybrush", {1, 10, 10});
            break;
        case BRUSHPART:
            Ok("createbrush", {1, 10, 10, double(RED)});
            // Shows the 6 x 6 part that starts at (2, 2) inside the brush, placed at (10, 10) on
            // the display.
            Ok("displaybrushpart", {1, 2, 2, 10, 10, 6, 6});
            break;
        case ANIM: {
            MakeTestAnim({2, nullptr}, 4, 4, {RED, GREEN, BLUE});
            const vcObjectId id{2, nullptr};
            // The frame counts from 0 here, but from 1 in the style table: frame 2 is the third,
            // blue picture, and getlayerstyle reports it as 3. That is why a step to the next
            // frame wraps to 1.
            ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = 2, .x = 10, .y = 10}),
                      0);
            break;
        }
        case BOX: Ok("box", {10, 10, 8, 6, double(RED)}); break;
        case CIRCLE: Ok("circle", {20, 20, 5, double(RED)}); break;
        case POLYGON: Ok("polygon", {10, 10, List({0, 0, 8, 0, 0, 8}), 3, double(RED)}); break;
        case LINE: Ok("line", {10, 10, 20, 14, double(RED)}); break;
        }
        // Drops the refreshes caused by the setup, so that a test counts those of its own
        // commands.
        presented.clear();
    }
    // A 0-based list kept for later arguments.
    Kept List(const std::vector<double>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            PushNumber(L, values[i]);
            // Indexes run from 0 to size - 1. List({1, 0, 0}) therefore fills 0 to 2, and a matrix
            // read from it finds no fourth number.
            SetTableIndexRaw(L, -2, int(i));
        }
        return Keep();
    }
    // A field of GetLayerStyle(layer): a number, or a string as its length.
    double Field(int layer, const char* key) {
        // The table is looked up at stack index 1, so the result of the call has to be the first
        // value on the stack. A failed call is reported here as well, which means Field can also
        // be used after an error to show that the layer is still readable.
        EXPECT_EQ(Call("getlayerstyle", {layer}), 0);
        PushString(L, key);
        GetTable(L, 1);
        return GetValueType(L, -1) == VMT_STRING ? double(GetStringLength(L, -1)) : Num(-1);
    }
    // Puts a bare video record with an id and a size of 8 x 8 into the video list, enough for a
    // layer to find its object. The fixture holds a single pointer, so a second call in one test
    // would lose track of the first record.
    void AddVideo(int32_t number) {
        video = static_cast<vcVideo*>(AllocHostMem(sizeof(vcVideo), 1));
        SetObjectHeaderId(video, OBJTYPE_VIDEO, number, 0);
        video->width = video->height = 8;
        AppendObjectToList(&GetVideoListState()->videoList, video);
    }

    // Stays null in tests without a video; TearDown frees the record when it is set.
    vcVideo* video = nullptr;
};

struct Pixel {
    int32_t x, y;
    uint32_t colour;
};
// One row: the starting layer, the style table applied to it, the code expected from
// setlayerstyle, and the state afterwards. Fields and pixels are checked for failing rows too,
// where they show that the layer kept its old values. Empty lists check nothing.
struct Case {
    const char* what;
    Start setup;
    std::vector<std::pair<const char*, Arg>> table;
    vcErrorCode err;
    std::vector<std::pair<const char*, double>> fields;  // of GetLayerStyle afterwards
    std::vector<Pixel> pixels;                             // of the composition buffer
};

// Runs each row on a fresh layer. The brush rows start from a 10 x 10 red brush at (10, 10), so it
// covers 10 to 19 both ways; the pixel checks are mostly pairs, the last pixel inside and the
// first one outside.
TEST_F(LayerStyle, OneTableChangesALayer) {
    // Values near 100000 are offsets from the present place: 100005 gives 10 + 5 = 15 and 99998
    // gives 10 - 2 = 8. A percentage size goes into the scale and leaves the width at 0, while a
    // pixel size is kept as the width with a scale of 1. A tint of 50% is 127, the half of 255
    // without its fraction. An anchorx of 0.5 keeps x at 10 but draws from 10 - 5 = 5 to 14. Three
    // vertices read back as 4, because the polygon is closed.
    const std::vector<Case> cases = {
        {"x 100000 keeps the layer", BRUSH, {{"x", 100000}}, 0, {{"x", 10}, {"y", 10}}, {{10, 10, RED}}},
        {"translatex wins over x", BRUSH, {{"translatex", 10}, {"x", 500}}, 0, {{"x", 20}},
         {{9 + 10, 10, 0}, {20, 10, RED}, {29, 19, RED}}},
        {"relative coordinates", BRUSH, {{"x", 100005}, {"y", 99998}}, 0, {{"x", 15}, {"y", 8}}, {{15, 8, RED}}},
        {"next frame wraps to the first", ANIM, {{"frame", 0}}, 0, {{"frame", 1}}, {{11, 10, RED}}},
        {"-1 is the last frame", ANIM, {{"frame", -1}}, 0, {{"frame", 3}}, {{11, 10, BLUE}}},
        {"another brush is shown whole", BRUSH, {{"id", 3}}, 0, {{"id", 3}, {"partwidth", 4}},
         {{13, 13, GREEN}, {14, 14, 0}}},
        {"a frame on a brush layer is no key of it", BRUSH, {{"frame", 9}}, 0, {{"type", OBJTYPE_BRUSH}}, {}},
        {"frame 2", ANIM, {{"frame", 2}}, 0, {{"frame", 2}}, {{11, 10, GREEN}}},
        {"a frame beyond the anim", ANIM, {{"frame", 4}}, ERR_ANIMFRAME, {{"frame", 3}}, {{11, 10, BLUE}}},
        {"a part turns a brush layer into a part layer", BRUSH, {{"partwidth", 4}}, 0,
         {{"type", OBJTYPE_BRUSHPART}, {"partwidth", 4}, {"partheight", 10}}, {{13, 12, RED}, {14, 12, 0}}},
        {"the part moves inside the brush", BRUSHPART, {{"partx", 0}, {"partheight", 3}}, 0,
         {{"partx", 0}, {"partheight", 3}}, {{10, 12, RED}, {10, 13, 0}}},
        {"rotate is kept modulo 360", BRUSH, {{"rotate", 370}}, 0, {{"rotate", 10}, {"width", 0}}, {}},
        {"a negative rotation stays", BRUSH, {{"rotate", -30}}, 0, {{"rotate", -30}}, {}},
        {"a percentage scales", BRUSH, {{"width", "50%"}}, 0, {{"scalex", 0.5}, {"width", 0}, {"scaley", 1}},
         {{14, 10, RED}, {15, 10, 0}}},
        {"over 100 % is allowed", BRUSH, {{"height", "200%"}}, 0, {{"scaley", 2}}, {{10, 29, RED}}},
        {"a size in pixels", BRUSH, {{"width", 20}}, 0, {{"width", 20}, {"scalex", 1}}, {{29, 10, RED}}},
        {"a negative size", BRUSH, {{"width", -2}}, ERR_BADDIMENSIONS, {{"width", 0}}, {{10, 10, RED}}},
        {"a scale of 0", BRUSH, {{"scalex", 0}}, ERR_BADDIMENSIONS, {{"scalex", 1}}, {}},
        {"a scale of no number", BRUSH, {{"scaley", std::nan("")}}, ERR_BADDIMENSIONS, {{"scaley", 1}}, {}},
        {"an endless scale", BRUSH, {{"scalex", HUGE_VAL}}, ERR_BADDIMENSIONS, {{"scalex", 1}}, {}},
        {"a size of no number", BRUSH, {{"height", std::nan("")}}, ERR_BADDIMENSIONS, {{"height", 0}},
         {{10, 10, RED}}},
        {"a size no picture holds", BRUSH, {{"width", 1e12}}, ERR_BITMAP, {{"width", 0}}, {{10, 10, RED}}},
        {"a matrix with sx 0", BRUSH, {{"transform", List({0, 1, -1, 0})}}, ERR_WRONGUSAGE, {}, {{10, 10, RED}}},
        {"a matrix without inverse", BRUSH, {{"transform", List({1, 2, 2, 4})}}, ERR_WRONGUSAGE, {}, {}},
        {"a matrix of three numbers", BRUSH, {{"transform", List({1, 0, 0})}}, ERR_MISSINGPARAMTR, {}, {}},
        {"a mirroring matrix", BRUSH, {{"transform", List({-1, 0, 0, 1})}}, 0, {{"scalex", 1}}, {{10, 10, RED}}},
        {"tint as a percentage", BRUSH, {{"tint", "50%"}}, 0, {{"tint", 127}}, {}},
        {"tint 0 disables the tint", BRUSH, {{"tint", 0}}, 0, {{"tint", 0}}, {{10, 10, RED}}},
        {"transparency over 100 %", BRUSH, {{"transparency", "150%"}}, ERR_PERCENTFORMAT, {{"transparency", 0}}, {}},
        {"transparency clamps", BRUSH, {{"transparency", 300}}, 0, {{"transparency", 255}}, {{10, 10, 0}}},
        {"hidden", BRUSH, {{"hidden", 1}}, 0, {{"hidden", 1}}, {{10, 10, 0}}},
        {"anchor in the middle keeps the anchor point", BRUSH, {{"anchorx", 0.5}}, 0, {{"anchorx", 0.5}, {"x", 10}},
         {{5, 10, RED}, {14, 10, RED}, {15, 10, 0}}},
        {"an anchor beyond 1", BRUSH, {{"anchory", 1.5}}, ERR_WRONGUSAGE, {{"anchory", 0}}, {}},
        {"a text where a number belongs", BRUSH, {{"scalex", "big"}}, ERR_NUMTABLEARG, {}, {}},
        {"a video kind", BRUSH, {{"type", OBJTYPE_VIDEO}}, ERR_WRONGUSAGE, {{"type", OBJTYPE_BRUSH}}, {}},
        {"a brush kind needs an id", BOX, {{"type", OBJTYPE_BRUSH}}, ERR_MISSINGPARAMTR, {{"type", SHAPE_BOX}}, {}},
        {"a circle needs a radius", BOX, {{"type", SHAPE_CIRCLE}}, ERR_MISSINGPARAMTR, {{"type", SHAPE_BOX}}, {}},
        {"a box becomes a circle", BOX, {{"type", SHAPE_CIRCLE}, {"radius", 3}}, 0,
         {{"type", SHAPE_CIRCLE}, {"radius", 3}, {"x", 10}}, {{13, 13, RED}, {17, 14, 0}}},
        {"a box becomes a brush layer", BOX, {{"type", OBJTYPE_BRUSH}, {"id", 77}}, ERR_FINDBRUSH, {}, {}},
        {"a box grows", BOX, {{"sizex", 12}, {"color", double(GREEN)}}, 0, {{"sizex", 12}, {"color", GREEN}},
         {{21, 12, GREEN}, {22, 12, 0}}},
        {"one rounded corner", BOX, {{"cornerb", 30}}, 0, {{"cornera", 0}, {"cornerb", 30}}, {}},
        {"shadow of a box without rebuilding it", BOX, {{"formstyle", 32}}, 0, {{"shadow", 1}, {"formstyle", 1}},
         {{10, 10, RED}}},
        {"an arc of no angle draws nothing", CIRCLE,
         {{"type", SHAPE_ARC}, {"startangle", 10}, {"endangle", 10}}, 0, {{"type", SHAPE_CIRCLE}}, {}},
        {"a circle's radius", CIRCLE, {{"radius", 8}}, 0, {{"radius", 8}}, {}},
        {"new vertices place the polygon", POLYGON, {{"vertices", List({0, 0, 4, 0, 0, 4})}, {"x", 30}}, 0,
         {{"numvertices", 4}, {"x", 30}, {"y", 0}}, {{30, 0, RED}, {10, 10, 0}}},
        {"a line moves with its end points", LINE, {{"translatex", 5}}, 0, {{"x1", 15}, {"x2", 25}}, {}},
        {"new end points", LINE, {{"x1", 0}, {"y1", 0}, {"x2", 3}, {"y2", 0}}, 0, {{"x", 0}, {"x2", 3}},
         {{2, 0, RED}}},
        {"z beyond the end stays", BRUSH, {{"z", 5}}, 0, {{"z", 1}}, {}},
        {"no clip region to remove", BRUSH, {{"clipregion", -1}}, 0, {{"clipregion", -1}}, {{10, 10, RED}}},
        {"a clip region that is not there", BRUSH, {{"clipregion", 99}}, ERR_FINDCLIPREGION, {{"clipregion", -1}},
         {}},
        {"text output needs its text", BOX, {{"type", OBJTYPE_TEXTOUT}}, ERR_MISSINGPARAMTR, {{"type", SHAPE_BOX}}, {}},
        {"text output with no font open", BOX, {{"type", OBJTYPE_TEXTOUT}, {"text", "hi"}, {"color", 5}},
         ERR_OPENFONT, {{"type", SHAPE_BOX}}, {{10, 10, RED}}},
        {"a font that is not there", BOX, {{"type", OBJTYPE_TEXTOUT}, {"text", "hi"}, {"font", "none.font"}},
         ERR_OPENFONT, {}, {}},
        {"an encoding beyond UTF-8", BOX, {{"type", OBJTYPE_TEXTOUT}, {"text", "x"}, {"encoding", 2}}, ERR_WRONGUSAGE,
         {}, {}},
        {"a 32nd tab stop", BOX,
         {{"type", OBJTYPE_PRINT}, {"text", "x"}, {"tabs", List(std::vector<double>(32, 8.0))}}, ERR_INTERNAL, {}, {}},
        {"a cursor at a coordinate constant", BOX, {{"type", OBJTYPE_PRINT}, {"text", "x"}, {"cursory", -70000}},
         ERR_NOCOORDCST, {}, {}},
        {"a moved cursor and a moved layer", BOX,
         {{"type", OBJTYPE_PRINT}, {"text", "x"}, {"cursory", 4}, {"x", 3}}, ERR_WRONGUSAGE, {}, {}},
        {"a path kind needs its path", BOX, {{"type", OBJTYPE_VECTORPATH}}, ERR_MISSINGPARAMTR, {}, {}},
        {"a path that is not there", BOX, {{"type", OBJTYPE_VECTORPATH}, {"id", 9}}, ERR_FINDPATH, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own layer, so no row depends on the outcome of an earlier one.
        Make(c.setup);
        const Kept table = Fields(c.table);
        EXPECT_EQ(Call("setlayerstyle", {1, table}), c.err) << Message(c.err);
        // This runs after an expected error as well: a refused table must not leave half of its
        // values in the fields listed.
        for (const auto& [key, value] : c.fields) EXPECT_DOUBLE_EQ(Field(1, key), value) << key;
        for (const Pixel& p : c.pixels) EXPECT_EQ(Composed(p.x, p.y), p.colour) << p.x << "," << p.y;
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllAnims(L);
        // Composes the now empty picture over the whole 64 x 64 buffer. Without it, pixels of this
        // row could stay behind and be taken for the next row's drawing, or break its checks for
        // 0.
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    }
}

TEST_F(LayerStyle, ChangesAreRedrawnOnce) {
    Make(BOX);
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    Ok("displaybrush", {2, 16, 10});
    // Kept to compare by address later: a layer that is made again gets a new record, one that is
    // only composed anew keeps this one.
    vcLayer* box = GetLayerByIndex(bgpic, 1);
    presented.clear();

    // Nothing to change, nothing to draw.
    Ok("setlayerstyle", {1, Fields({})});
    EXPECT_TRUE(presented.empty());

    // A shadow switched on is only composed anew: the box keeps its record.
    Ok("setlayerstyle", {1, Fields({{"formstyle", 32}})});
    EXPECT_EQ(GetLayerByIndex(bgpic, 1), box);
    EXPECT_EQ(presented.size(), 1u);

    // Two pairs in one call, one redraw.
    presented.clear();
    // The two pairs touch different layers, yet their changed areas are gathered and shown by a
    // single refresh at the end of the call.
    Ok("setlayerstyle", {1, Fields({{"x", 12}}), 2, Fields({{"y", 12}})});
    EXPECT_EQ(presented.size(), 1u);
    EXPECT_EQ(Field(1, "x"), 12);
    EXPECT_EQ(Field(2, "y"), 12);

    // An error in the second pair keeps the first pair's change, shown.
    presented.clear();
    // An anchor of 2 lies outside the allowed range, so the second pair fails after the first one
    // has been applied. The call returns the error but still has to refresh, or the display would
    // show the box at its old place.
    EXPECT_EQ(Call("setlayerstyle", {1, Fields({{"x", 14}}), 2, Fields({{"anchorx", 2}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(Field(1, "x"), 14);
    EXPECT_EQ(presented.size(), 1u);
    // The box now starts at x 14 and the green brush above it at x 16, so this pixel belongs to
    // the box alone.
    EXPECT_EQ(Composed(14, 12), RED);
    // A layer that is not there, a pair without its table.
    EXPECT_EQ(Call("setlayerstyle", {3, Fields({})}), ERR_LAYERRANGE);
    EXPECT_EQ(Call("setlayerstyle", {"nobody", Fields({})}), ERR_FINDLAYER);
    // The first pair is complete and the second lacks its table, so the arguments are an odd count
    // after a valid start.
    EXPECT_EQ(Call("setlayerstyle", {1, Fields({}), 2}), ERR_TABEXPECTED);
}

// The rows run in order on one layer that is never reset, so each starts from what the earlier
// ones left. A failing row names the value that must have survived: width 10 after the refused
// scalelayer calls is the one set by the row before them. Inserting or moving a row can change
// what later rows expect.
TEST_F(LayerStyle, OneAttributeCommands) {
    Make(BRUSH);
    // The trailing underscore matters: a local type named Call would hide the fixture's method
    // Call, which the loop below uses.
    struct Call_ {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode err;
        const char* key;
        double value;
    } calls[] = {
        {"rotatelayer", {1, 370}, 0, "rotate", 10},
        {"rotatelayer", {1, 0, 1}, 0, "smoothscale", 1},
        {"scalelayer", {1, "200%", 10}, 0, "scalex", 2},
        {"scalelayer", {1, 10, 10}, 0, "width", 10},
        {"scalelayer", {1, -1, 10}, ERR_BADDIMENSIONS, "width", 10},
        {"scalelayer", {1, std::nan(""), 10}, ERR_BADDIMENSIONS, "width", 10},
        {"scalelayer", {1, 10, std::nan("")}, ERR_BADDIMENSIONS, "width", 10},
        {"rotatelayer", {1, std::nan("")}, ERR_WRONGUSAGE, "rotate", 0},
        {"rotatelayer", {1, HUGE_VAL}, ERR_WRONGUSAGE, "rotate", 0},
        {"rotatelayer", {1, -HUGE_VAL}, ERR_WRONGUSAGE, "rotate", 0},
        {"transformlayer", {1, 0, 1, -1, 0}, ERR_WRONGUSAGE, "scalex", 1},
        {"transformlayer", {1, 2, 0, 0, 2}, 0, "width", 0},
        {"setlayeranchor", {1, 0.5, 1}, 0, "anchory", 1},
        {"setlayeranchor", {1, 0.5, -1}, ERR_WRONGUSAGE, "anchory", 1},
        {"setlayertint", {1, double(BLUE), "50%"}, 0, "tint", 127},
        {"setlayerlight", {1, double(GREEN), 0}, 0, "tintcolor", GREEN},
        {"setlayertransparency", {1, "50%"}, 0, "transparency", 127},
        {"setlayerfilter", {1, 1}, ERR_WRONGUSAGE, "tint", 0},
        {"setlayershadow", {1, 1, double(BLUE), 0.5}, ERR_WRONGUSAGE, "shadow", 0},
        {"setlayershadow", {1, 1, double(BLUE), 3, 2, 4}, 0, "shadowdir", 4},
        {"setlayershadow", {1, 0}, 0, "shadow", 0},
        {"setlayerborder", {1, 1, 0, 0}, ERR_WRONGUSAGE, "border", 0},
        {"setlayerborder", {1, 1, double(WHITE), 3}, 0, "outlinethickness", 3},
        {"setlayerborder", {1, 0}, 0, "border", 0},
    };
    for (const Call_& c : calls) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Call(c.command, c.args), c.err) << Message(c.err);
        EXPECT_DOUBLE_EQ(Field(1, c.key), c.value) << c.key;
    }
}

TEST_F(LayerStyle, FiltersGoAndShadowsComeAndGo) {
    Make(BRUSH);
    // The tint is switched on through the table and cleared through the filter command, so both
    // have to work on the same filter state. The pure red pixel afterwards shows that the picture
    // was composed again without it.
    Ok("setlayerstyle", {1, Fields({{"tint", 200}})});
    Ok("setlayerfilter", {1, 0});
    EXPECT_EQ(Field(1, "tint"), 0);
    EXPECT_EQ(Composed(10, 10), RED);
    // Switching off what is not on draws nothing.
    presented.clear();
    Ok("setlayershadow", {1, 0});
    Ok("setlayerborder", {1, 0});
    EXPECT_TRUE(presented.empty());
    // A south-east shadow darkens beside the layer, and goes again.
    Ok("setlayershadow", {1, 1, double(0x00FFFFFF), 1, 4, 3});
    EXPECT_FALSE(presented.empty());
    EXPECT_NE(Composed(21, 21), 0u);
    Ok("setlayershadow", {1, 0});
    // The area of the old shadow lies outside the layer itself, so switching it off has to redraw
    // that area too, not just the layer's rectangle.
    EXPECT_EQ(Composed(21, 21), 0u);
}

// A border given a new size is drawn at that size, whichever command or
// key changes it.
TEST_F(LayerStyle, ABorderTakesItsNewSize) {
    Make(BRUSH);  // 10 x 10 at (10, 10)
    // This local type hides the Case of the big table above for the rest of the test.
    struct Case {
        const char* command;
        std::vector<Arg> args;
        int32_t size;
    } cases[] = {
        {"setlayerborder", {1, 1, double(BLUE), 2}, 2},
        {"setlayerstyle", {1, Fields({{"bordersize", 5}})}, 5},
        {"setlayerstyle", {1, Fields({{"outlinethickness", 1}})}, 1},
        {"setlayerborder", {1, 1, double(BLUE), 4}, 4},
        {"setlayerstyle", {1, Fields({{"edgesize", 3}})}, 3},
    };
    for (const Case& c : cases) {
        Ok(c.command, c.args);
        // Walks left from the layer's edge at x 10 along row 15. With size 2, x 9 and 8 are blue
        // and x 7 to 4 are empty, so a border one pixel too wide or too narrow fails.
        for (int32_t d = 1; d <= 6; ++d)
            EXPECT_EQ(Composed(10 - d, 15), d <= c.size ? BLUE : 0u) << c.command << " size " << c.size << " at " << d;
    }
}

// A border or shadow whose picture no bitmap can hold is refused with the
// allocation's code, and the layer keeps what it had; a shadow moved far
// off the display is where it was asked to be.
TEST_F(LayerStyle, BordersAndShadowsTooLargeToMakeAreRefused) {
    Make(BRUSH);  // 10 x 10 at (10, 10)
    // This border of 2 is what the refused commands below must leave in place; the loop checks it
    // after every row.
    Ok("setlayerborder", {1, 1, double(BLUE), 2});
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
        const char* key;
        double value;
    } cases[] = {
        {"setlayerborder", {1, 1, double(GREEN), 100000}, ERR_BITMAP, "bordersize", 2},
        {"setlayershadow", {1, 1, double(GREEN), 100000}, ERR_ALLOCALPHA, "shadow", 0},
        {"setlayershadow", {1, 1, double(GREEN), 1e9, 4}, ERR_ALLOCALPHA, "shadow", 0},
        {"setlayershadow", {1, 1, double(GREEN), 5, 100000}, 0, "shadowsize", 100000},
    };
    // The border covers x 8 and 9 left of the layer, so the three pixels are its outer edge, the
    // layer and the empty display. They must look the same after the last row too, which succeeds:
    // its shadow is moved 100000 pixels away, out of the 64 x 64 picture.
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.command, c.args), c.code) << c.command << " " << Message(c.code);
        EXPECT_EQ(Field(1, c.key), c.value) << c.command;
        EXPECT_EQ(Composed(8, 15), BLUE) << c.command;   // the border as it was
        EXPECT_EQ(Composed(15, 15), RED) << c.command;
        EXPECT_EQ(Composed(5, 15), 0u) << c.command;
    }
}

// A table without filter keys leaves the layer's filters as they are,
// whether it moves the layer, changes its look or makes it again.
TEST_F(LayerStyle, FiltersStayThroughTablesWithoutFilterKeys) {
    // The four rows take different ways through the style code: a move, a change of look, a brush
    // layer turned into a part layer, and another brush. Pixel (12, 12) is inside the layer in
    // each of them; even the 4 pixel wide ones cover x 10 to 13.
    const struct {
        std::vector<std::pair<const char*, Arg>> table;
        uint32_t plain;  // the pixel at 12,12 without the tint
    } cases[] = {
        {{{"translatex", 1}}, RED},
        {{{"transparency", 10}, {"shadow", 1}}, RED},
        {{{"partwidth", 4}}, RED},
        {{{"id", 3}}, GREEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table[0].first);
        Make(BRUSH);
        // The filter is set in a call of its own, so the second table holds no filter key at all.
        Ok("setlayerstyle", {1, Fields({{"tint", 200}, {"tintcolor", double(BLUE)}})});
        Ok("setlayerstyle", {1, Fields(c.table)});
        EXPECT_DOUBLE_EQ(Field(1, "tint"), 200);
        EXPECT_DOUBLE_EQ(Field(1, "tintcolor"), BLUE);
        EXPECT_NE(Composed(12, 12), c.plain);
        // Differing from the plain colour is not enough, since an undrawn layer would pass that
        // check with 0.
        EXPECT_NE(Composed(12, 12), 0u);
        FreeDisplayLayers(L, bgpic, 1, 1);
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    }
}

TEST_F(LayerStyle, GetLayerStyleReadsTheShownPicture) {
    Make(BOX);
    ASSERT_EQ(Call("getlayerstyle", {1}), 0);
    // While a brush is the output, the shown picture's layers are read.
    Ok("createbrush", {3, 4, 4});
    // Selecting a brush redirects drawing, but reading a layer's style still goes to the shown
    // picture, while changing it is refused.
    Ok("selectbrush", {3});
    EXPECT_EQ(Field(1, "type"), SHAPE_BOX);
    // StyleCommandsPassTheLayerGuard expects ERR_SELECTBRUSH in the same situation, so the two
    // tests agree only while that constant is 1082.
    EXPECT_EQ(Call("setlayerstyle", {1, Fields({})}), 1082);
    Ok("endselect");
    EXPECT_EQ(Call("getlayerstyle", {2}), ERR_LAYERRANGE);
    // With layers off, reading and changing fail with the same code, although the layer itself is
    // still there.
    display->layersOn = 0;
    EXPECT_EQ(Call("getlayerstyle", {1}), ERR_NOLAYERS);
    EXPECT_EQ(Call("setlayerstyle", {1, Fields({})}), ERR_NOLAYERS);
    display->layersOn = 1;
}

TEST_F(LayerStyle, StyleCommandsPassTheLayerGuard) {
    Make(BRUSH);
    // The anim has to exist before one of its frames can be selected as output below; brush 3,
    // used by the other selections, comes from Make.
    MakeTestAnim({2, nullptr}, 4, 4, {RED, GREEN});
    // The table is valid for layer 1, so an error from the calls below comes from the output state
    // and not from the values.
    const Kept table = Fields({{"x", 0}, {"rotate", 30}});
    const std::pair<const char*, std::vector<Arg>> commands[] = {
        {"setlayerstyle", {1, table}}, {"rotatelayer", {1, 30}},     {"setlayertransparency", {1, 9}},
        {"setlayershadow", {1, 1}},    {"setlayerborder", {1, 1}},
    };
    // Each entry brings the program into one state in which layers may not be changed, with the
    // code the style commands must then return.
    struct Guard {
        const char* what;
        std::function<vcErrorCode()> select;
        vcErrorCode want;
    } guards[] = {
        {"brush", [&] { return Call("selectbrush", {3}); }, ERR_SELECTBRUSH},
        {"anim frame", [&] { return SelectOutputTarget(L, OBJTYPE_ANIM, {2, nullptr}, OUTPUTKIND_BRUSH, 1, 0, 0); },
         ERR_SELECTANIM},
        {"mask", [&] { return Call("selectmask", {3}); }, ERR_SELECTMASK},
        {"alpha channel", [&] { return Call("selectalphachannel", {3}); }, ERR_SELECTALPHACHANNEL},
        {"no display",
         [&] {
             GetDisplayListState()->currentDisplay = nullptr;
             return vcErrorCode(0);
         },
         ERR_FINDDISPLAY},
    };
    for (const Guard& g : guards) {
        ASSERT_EQ(g.select(), 0) << g.what;
        for (const auto& [command, args] : commands) EXPECT_EQ(Call(command, args), g.want) << g.what << " " << command;
        // Without a current display nothing was selected, so there is nothing to end. The display
        // is then put back, which the next entry and the final reads need.
        if (GetDisplayListState()->currentDisplay) Ok("endselect");
        GetDisplayListState()->currentDisplay = display;
    }
    // Nothing changed.
    EXPECT_EQ(Field(1, "x"), 10);
    EXPECT_EQ(Field(1, "rotate"), 0);
    EXPECT_EQ(Field(1, "transparency"), 0);
    EXPECT_EQ(Field(1, "shadow"), 0);
    EXPECT_EQ(Field(1, "border"), 0);
}

// What a table is read into (here the vertices) stays in the library's work
// slots until the next call; the layer keeps its own copy.
TEST_F(LayerStyle, ReadBuffersLastUntilTheNextCall) {
    Make(POLYGON);
    // Points at the slots themselves, so the checks below see each call's change without fetching
    // the globals again.
    void* const* slots = GetLayerGlobals()->styleWork;
    Ok("setlayerstyle", {1, Fields({{"vertices", List({0, 0, 6, 0, 0, 6})}})});
    EXPECT_NE(slots[STYLESCRATCH_POINTS], nullptr);
    // A table without vertices is enough to empty the slot: the buffers are released at the start
    // of the next call, whether or not it reads the same key.
    Ok("setlayerstyle", {1, Fields({{"translatex", 1}})});
    EXPECT_EQ(slots[STYLESCRATCH_POINTS], nullptr);
    EXPECT_EQ(Field(1, "numvertices"), 4);  // closed
    EXPECT_EQ(Field(1, "x"), 1);
    // The triangle now has its corners at (1, 0), (7, 0) and (1, 6). (2, 1) is inside it and (6,
    // 5) is beyond its slanting side, so the drawing uses the layer's own points after the read
    // buffer has gone.
    EXPECT_EQ(Composed(2, 1), RED);
    EXPECT_EQ(Composed(6, 5), 0u);
    Ok("setlayerstyle", {1, Fields({{"vertices", List({0, 0, 4, 0, 0, 4})}})});
    EXPECT_NE(slots[STYLESCRATCH_POINTS], nullptr);
    FreeLayerGlobals(L);
    EXPECT_EQ(slots[STYLESCRATCH_POINTS], nullptr);
    EXPECT_EQ(GetLayerGlobals()->sharedRects.rects, nullptr);
    // TearDown frees the library's globals once more, so they are set up again here.
    ASSERT_EQ(InitLayerGlobals(), 0);
}

TEST_F(LayerStyle, GroupsChangeTogetherButKeepTheirContent) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    Ok("createbrush", {2, 4, 4, double(GREEN)});
    for (int i = 0; i < 3; ++i) Ok("displaybrush", {1, 10 * i, 0});
    SetLayerGroupName(GetLayerByIndex(bgpic, 1), "row");
    SetLayerGroupName(GetLayerByIndex(bgpic, 3), "row");
    // The name addresses layers 1 and 3, at x 0 and 20; layer 2 between them is in no group and
    // must not move.
    Ok("setlayerstyle", {"row", Fields({{"translatey", 20}, {"id", 2}})});
    EXPECT_EQ(Field(1, "y"), 20);
    EXPECT_EQ(Field(2, "y"), 0);
    EXPECT_EQ(Field(3, "y"), 20);
    // The id is a kind key: members keep their brush.
    EXPECT_EQ(Composed(20, 20), RED);
}

TEST_F(LayerStyle, AVideoPlayerFollowsItsLayer) {
    // Static because the replacement service function captures nothing, and a lambda without
    // captures can still reach a static variable.
    static vcLayer* told = nullptr;
    GetLayerMediaService()->setLayerVideoLayer = [](vcState*, vcLayer* layer) { told = layer; };
    AddVideo(5);
    const vcObjectId id{5, nullptr};
    vcBitMap* frame = AllocColorBitMap(8, 8, 0, nullptr);
    RectFillBitMap(frame, 0, 0, 8, 8, BLUE);
    ASSERT_EQ(DisplayImageObject(L, {.objectType = OBJTYPE_VIDEO, .objectId = id, .bitmap = frame, .x = 20, .y = 20,
                                     .width = 8, .height = 8}),
              0);
    // Narrowing the part changes an 8 pixel wide video to x 20 to 23. The player has to be told
    // which layer now shows it, and the address it gets must be that of the layer in the list, not
    // of a record that was replaced.
    Ok("setlayerstyle", {1, Fields({{"partwidth", 4}})});
    EXPECT_EQ(told, GetLayerByIndex(bgpic, 1));
    EXPECT_EQ(Field(1, "partwidth"), 4);
    // The last frame stays shown until the next one comes.
    EXPECT_EQ(Composed(21, 21), BLUE);
    EXPECT_EQ(Composed(25, 21), 0u);
}

// A table's keys are listed once, with their number values: each reading
// matches the table lookup, which the same fields behind a metatable's
// __index alone can answer.
TEST_F(LayerStyle, ListedKeysReadAsTheTableLookupsDo) {
    using Fields_ = std::vector<std::pair<std::string, Arg>>;
    // Two real keys among 32 that mean nothing to a layer: a long table must not lose the ones
    // that count.
    Fields_ crowded = {{"width", 20}, {"x", 3}};
    for (int i = 0; i < 32; ++i) crowded.push_back({"filler" + std::to_string(i), i});
    // Besides plain numbers the tables hold numbers written as text, also in hexadecimal, values
    // beyond any coordinate, NaN, percentages and values that are refused. The expected results
    // are not written down; what counts is that both ways of reading agree, errors included.
    const std::vector<Fields_> tables = {
        {{"translatex", 15}, {"translatey", -4}},
        {{"translatex", "15"}, {"y", "0x10"}},
        {{"x", 1e12}, {"y", -2.5}},
        {{"x", std::nan("")}, {"y", -1e12}},
        {{"rotate", 30}, {"scalex", "2"}, {"anchorx", 0.5}},
        {{"tint", 128}, {"tintcolor", 4294967295.0}},
        {{"tint", "50%"}, {"tintcolor", -1}},
        {{"transparency", "50%"}, {"hidden", 1}},
        {{"clipregion", -1}, {"smoothscale", 1}, {"clipregion2", 5}},
        {{"clipregion", 99}},
        {{"scalex", "big"}},
        {{std::string("translatex\0z", 12), 7}, {std::string("y\0", 2), 9}},
        crowded,
    };
    const char* const shown[] = {"x",     "y",      "rotate",     "scalex", "anchorx",
                                 "tint",  "hidden", "clipregion", "width",  "transparency"};
    for (size_t t = 0; t < tables.size(); ++t) {
        std::vector<double> seen[2];
        vcErrorCode errors[2] = {0, 0};
        // The first round sets the fields in the table itself, the second leaves the table empty
        // and lets its metatable supply the same fields.
        for (int behind = 0; behind < 2; ++behind) {
            SCOPED_TRACE(testing::Message() << "table " << t << (behind ? " behind __index" : " listed"));
            Make(BRUSH);
            NewTable(L);
            for (const auto& [key, value] : tables[t]) {
                // The length is passed because two keys contain a zero byte. Pushed as plain C
                // strings they would be cut to translatex and y, and would then move the layer.
                PushLString(L, key.data(), key.size());
                PushArg(value);
                SetTableRaw(L, -3);
            }
            if (behind) {
                NewTable(L);  // the table the command gets: empty but for its metatable
                NewTable(L);
                PushString(L, "__index");
                // The stack holds the fields, the empty table, its metatable and the key, so -4 is
                // the table of fields, which becomes the __index value.
                PushValue(L, -4);
                SetTableRaw(L, -3);
                SetValueMetaTable(L, -2);
                // Takes the fields out from under the empty table. They stay alive through the
                // metatable, and Keep takes the table on top.
                RemoveValue(L, -2);
            }
            const Kept table = Keep();
            errors[behind] = Call("setlayerstyle", {1, table});
            for (const char* key : shown) seen[behind].push_back(Field(1, key));
            seen[behind].push_back(double(Composed(12, 12)));
            FreeDisplayLayers(L, bgpic, 1, 1);
            RedrawDisplayRect(L, 0, 0, 64, 64, 0);
        }
        EXPECT_EQ(errors[0], errors[1]) << "table " << t;
        // Compares the ten style fields and the pixel at (12, 12) in one go. A NaN read back in
        // both rounds would fail here, since it is not equal to itself.
        EXPECT_EQ(seen[0], seen[1]) << "table " << t;
    }
}

// One table for many layers is listed once while reading it can run no
// script; a nested table's __index can, and may change the table between
// two layers: the next layer reads it as it is then.
TEST_F(LayerStyle, ATableChangedWhileReadIsReadAgainForTheNextLayer) {
    Ok("createbrush", {1, 4, 4, double(RED)});
    for (int i = 0; i < 3; ++i) Ok("displaybrush", {1, 10 * i, 0});
    const Kept plain = Fields({{"translatey", 5}});
    // The simple case first: one unchanging table for three layers must move each by 5, so reuse
    // of its listed keys may not add up or skip a layer.
    Ok("setlayerstyle", {1, plain, 2, plain, 3, plain});
    for (int layer = 1; layer <= 3; ++layer) EXPECT_EQ(Field(layer, "y"), 5) << "layer " << layer;

    const Kept style = Fields({{"translatey", 5}});
    // An "invert" entry whose absent fields are asked of a function that
    // sets the style's translatey to 50.
    const Kept grow = Native([&](vcState* L) {
        PushArg(style);
        PushString(L, "translatey");
        PushNumber(L, 50);
        SetTableRaw(L, -3);
        // No value is returned, so the field that was asked for still counts as absent; the
        // function is there for its side effect on the style table.
        return 0;
    });
    NewTable(L);
    PushString(L, "__index");
    PushArg(grow);
    SetTableRaw(L, -3);
    const Kept meta = Keep();
    // The entry holds nothing but its name. Any other setting looked up in it goes to the
    // metatable's __index, which runs the function above in the middle of the read.
    const Kept entry = Fields({{"name", "invert"}});
    PushArg(entry);
    PushArg(meta);
    SetValueMetaTable(L, -2);
    SetStackTop(L, -2);
    PushArg(style);
    PushString(L, "filters");
    NewTable(L);
    // The entry is stored at index 0 of the filters list. It is the same table that received the
    // metatable, not a copy, so the function stays attached.
    PushArg(entry);
    SetTableIndexRaw(L, -2, 0);
    SetTableRaw(L, -3);
    SetStackTop(L, 0);
    Ok("setlayerstyle", {1, style, 2, style});
    // Layer 1 took 5 before its filters were read; layer 2 takes 50.
    EXPECT_EQ(Field(1, "y"), 10);
    // Layer 2 starts at y 5 from the first call and takes the changed value: 5 + 50 = 55. With the
    // keys listed for layer 1 it would end at 10.
    EXPECT_EQ(Field(2, "y"), 55);
    EXPECT_EQ(Field(3, "y"), 5);
}

TEST_F(LayerStyle, InternalCallersMoveAndStepLayers) {
    Make(ANIM);
    vcLayer* layer = GetLayerByIndex(bgpic, 1);
    SetLayerNameText(layer, CopyHostText("walker", 6));
    // Moves to x 30, keeps y and shows frame 1, counted from 1 as in the style table, so the red
    // picture appears.
    ASSERT_EQ(SetLayerPosAndFrame(L, layer, 30, LAYERPOS_KEEP, 1, 0), 0);
    EXPECT_EQ(Field(1, "x"), 30);
    EXPECT_EQ(Field(1, "y"), 10);
    EXPECT_EQ(Field(1, "frame"), 1);
    EXPECT_EQ(Composed(31, 11), RED);
    // The layer is looked up again instead of reusing the old pointer, so the test does not depend
    // on the record outliving the step.
    layer = GetLayerByIndex(bgpic, 1);
    EXPECT_EQ(SetLayerPosAndFrame(L, layer, LAYERPOS_KEEP, LAYERPOS_KEEP, 9, 0), ERR_ANIMFRAME);
    // The name has come through both the successful step and the refused frame 9 of a three-frame
    // anim.
    EXPECT_STREQ(GetLayerByIndex(bgpic, 1)->name, "walker");
}

}  // namespace
