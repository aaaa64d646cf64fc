// Brushes made from other objects: private copies of a bgpic, brush, anim
// or sprite frame, or a layer's picture; and vector brushes composed of
// paths, drawn anew at other sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "brush/brush_fixture.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "brush/vector_brush.h"
#include "core/errors/error_state.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_library.h"
#include "scene/layer_list.h"
#include "surface/argb_bitmap.h"
#include "text/fonts/truetype_engine.h"
#include "text/vector/builtin_engine.h"
#include "text/vector/vector_library.h"
#include "text/vector/vector_paths.h"
#include "text/vector/vector_settings.h"

namespace brushtest {
namespace {

// The built-in engine measuring paths, with a drawing step that covers
// the whole measured picture: the pictures are the paths' boxes.
int32_t CoverEverything(vcPathDrawJob* job) {
    // Rows start alphaBytesPerRow bytes apart but only width bytes of each are set, so padding at
    // a row's end stays as it was. The 64-bit product keeps the offset from overflowing on a large
    // picture.
    for (int32_t y = 0; y < job->height; ++y)
        std::memset(job->alphaPixels + int64_t(y) * job->alphaBytesPerRow, 255, size_t(job->width));
    // Nonzero reports a finished drawing; the refusing engine in PathListErrors returns 0 here and
    // the command then fails with ERR_DRAWPATH.
    return 1;
}
// Copies the built-in engine's entries by value and swaps only the drawing slot, so the built-in
// engine itself is unchanged. The copy is static because the vector state keeps a bare pointer to
// it.
vcPluginInfo* BoxEngine() {
    static vcPluginInfo engine = [] {
        vcPluginInfo e = *GetBuiltinVectorEngine();
        e.vectorEntries[VECTORSLOT_DRAWPATH] = reinterpret_cast<void*>(CoverEverything);
        return e;
    }();
    return &engine;
}

// Adds sprites, vector paths and fonts to the base fixture. The draw style and the current vector
// engine are process-wide state reached through getters, so SetUp puts them into a known condition
// for each test.
class ConvertToBrush : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        // The globals table lies on the stack while the two libraries open; SetStackTop then
        // clears it, so each test begins with an empty stack.
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        ASSERT_EQ(OpenVectorLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitTrueTypeEngine(), 0);
        InitDrawStyle(GetDrawStyle());
        GetDrawStyle()->fillStyle = FILLCOLOR;
        // With this engine a picture's size and alpha follow directly from the box sizes given to
        // BoxPath, with no curves or edge smoothing to allow for.
        GetVectorState()->currentVectorEngine = BoxEngine();
        ResetErrorState();
    }
    // Objects are released through L before the base class takes its own state down. The style is
    // reset again so that FILLCOLOR does not carry over into tests of other fixtures.
    void TearDown() override {
        FreeAllSprites(L);
        FreeAllAnims(L);
        FreeAllVectorPaths(L);
        ShutdownTrueTypeEngine();
        InitDrawStyle(GetDrawStyle());
        BrushAndBGPicTest::TearDown();
    }
    // The last argument 0 reads a colour; the tests pass 1 to read a mask bit. The brush must
    // exist, as the pointer is not checked.
    uint32_t BrushPixel(int32_t id, int32_t x, int32_t y) { return ReadMaskOrPixel(Brush(id)->bitmap, x, y, 0); }
    // The attribute query returns the plane's address as a number, hence the cast. The byte is
    // found by the row stride, not the width, and the brush must have an alpha channel.
    uint8_t BrushAlpha(int32_t id, int32_t x, int32_t y) {
        auto* plane = reinterpret_cast<uint8_t*>(QueryBitMapAttr(Brush(id)->alpha, BITMAPATTR_ALPHAPIXELS));
        return plane[y * QueryBitMapAttr(Brush(id)->alpha, BITMAPATTR_ALPHAROWBYTES) + x];
    }
    // Path id: a filled box of w x h at the origin.
    void BoxPath(int32_t id, int32_t w, int32_t h) {
        Ok("startpath", {id});
        Ok("addboxtopath", {id, 0, 0, w, h});
    }
    // Builds the list a vector brush is composed from, with entries numbered from 0 and all parts
    // at y 0. The colour goes in as a double because script numbers are doubles, and 0x8000FF00
    // would not fit a signed 32-bit integer.
    Kept PartList(std::initializer_list<std::pair<int32_t, int32_t>> idAndX, uint32_t colour) {
        return Table([&] {
            int i = 0;
            for (auto [id, x] : idAndX)
                SubTable(i++, [&] { Field("id", id), Field("x", x), Field("y", 0), Field("color", double(colour)); });
        });
    }
};

TEST_F(ConvertToBrush, RefusalsAndRanges) {
    // Two frames, while the sprite below has one. The command counts frames from 1, so 0 and 3 are
    // out of range for the anim, and 0 and 2 for the sprite.
    MakeTestAnim({1, nullptr}, 4, 4, {RED, GREEN});
    Ok("createbrush", {1, 10, 10, double(RED)});
    Ok("createsprite", {1, BRUSH, 1});
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    } cases[] = {
        {{BRUSH, 1, 1}, ERR_WRONGUSAGE},
        {{ANIM, 1, 2, 0}, ERR_ANIMFRAME},
        {{ANIM, 1, 2, 3}, ERR_ANIMFRAME},
        {{SPRITE, 1, 2, 0}, ERR_ANIMFRAME},
        {{SPRITE, 1, 2, 2}, ERR_ANIMFRAME},
        {{BGPIC, 9, 2}, ERR_FINDBGPIC},
        {{BRUSH, 9, 2}, ERR_FINDBRUSH},
        {{TEXTOBJECT, 1, 2}, ERR_FINDTEXTOBJECT},
        {{ICON, 1, 2}, ERR_FINDICON},
        {{LAYER, 1, 2}, ERR_NOLAYERS},
        {{99, 1, 2}, ERR_WRONGUSAGE},
        {{2, 1, 2}, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("converttobrush", c.args), c.code) << c.args.size();
    // Brush 2 is the destination of nearly every refused call, so its absence shows that a refusal
    // leaves nothing half made.
    EXPECT_EQ(Brush(2), nullptr);
    // The last frame is there, and a masked frame keeps its mask (its left
    // column hidden).
    Ok("converttobrush", {ANIM, 1, 2, 2});
    EXPECT_EQ(BrushPixel(2, 1, 1), GREEN);
    ASSERT_NE(Brush(2)->mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Brush(2)->mask, 0, 0, 1), 0u);
    EXPECT_EQ(ReadMaskOrPixel(Brush(2)->mask, 1, 0, 1), 1u);
}

TEST_F(ConvertToBrush, CopiesArePrivateAndReplaceTheDestination) {
    Ok("createbrush", {1, 6, 4, double(RED)});
    // The destination starts as 3 x 3 blue, unlike any expected result in size, so a conversion
    // that left it in place would be noticed.
    Ok("createbrush", {2, 3, 3, double(BLUE)});
    Ok("createsprite", {1, BRUSH, 1});
    RectFillBitMap(bgpic->scaledBitMap, 0, 0, 64, 64, BLUE);
    struct Case {
        std::vector<Arg> args;
        int32_t width, height;
        uint32_t colour;
    } cases[] = {
        {{BRUSH, 1, 2}, 6, 4, RED},
        {{SPRITE, 1, 2, 1}, 6, 4, RED},
        {{BGPIC, Pointer{bgpic}, 2}, 64, 64, BLUE},
    };
    for (const Case& c : cases) {
        Ok("converttobrush", c.args);
        ASSERT_NE(Brush(2), nullptr);
        EXPECT_EQ(Brush(2)->width, c.width);
        EXPECT_EQ(Brush(2)->height, c.height);
        EXPECT_EQ(BrushPixel(2, 1, 1), c.colour);
    }
    // The sprite's frame is a copy of its own: changing the brush made from
    // it leaves the sprite alone.
    Ok("converttobrush", {SPRITE, 1, 3});
    // Were the pixels shared, this fill would turn the sprite's frame green and the read below
    // would not find RED.
    RectFillBitMap(Brush(3)->bitmap, 0, 0, 6, 4, GREEN);
    vcSprite* s = nullptr;
    ASSERT_EQ(FindSpriteById(L, {1, nullptr}, &s, 0), 0);
    vcBitMap* frame = nullptr;
    // GetSpriteFrame counts from 0, whereas the script command calls the same frame 1.
    GetSpriteFrame(s, 0, &frame, nullptr, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(frame, 1, 1, 0), RED);
    // Nil gives a new automatic id; GetBrushLink takes the other order.
    SetStackTop(L, 0);
    // The stack was emptied first so that the value read at -1 can only come from this call. The
    // automatic id is a light userdata, not a number.
    ASSERT_EQ(Call("converttobrush", {BRUSH, 1, Nil{}}), 0);
    EXPECT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    Ok("getbrushlink", {4, SPRITE, 1});
    EXPECT_EQ(BrushPixel(4, 0, 0), RED);
    EXPECT_EQ(Call("getbrushlink", {4, SPRITE, 1, 2}), ERR_ANIMFRAME);
}

TEST_F(ConvertToBrush, LayerPictureByPosition) {
    Ok("createbrush", {1, 8, 8, double(GREEN)});
    // With layers on, displaybrush adds a layer to the bgpic, which gives the command something to
    // convert. Positions count from 1, so 2 is out of range with a single layer.
    display->layersOn = 1;
    Ok("displaybrush", {1, 4, 4});
    ASSERT_EQ(CountLayers(bgpic), 1);
    EXPECT_EQ(Call("converttobrush", {LAYER, 2, 2}), ERR_LAYERRANGE);
    Ok("converttobrush", {LAYER, 1, 2});
    EXPECT_EQ(Brush(2)->width, 8);
    EXPECT_EQ(BrushPixel(2, 7, 7), GREEN);
    EXPECT_EQ(Brush(2)->keyColor, NOTRANSPARENCY);
    // Undoes the test's own set-up in reverse order: first the layer goes, then layer mode.
    FreeDisplayLayers(L, bgpic, 1, 0);
    display->layersOn = 0;
}

TEST_F(ConvertToBrush, IconImagesByEntry) {
    PushValue(L, VM_GLOBALSINDEX);
    ASSERT_EQ(OpenIconLibrary(L), 0);
    SetStackTop(L, 0);
    Ok("createbrush", {1, 16, 16, double(RED)});
    Ok("createbrush", {2, 16, 16, double(BLUE)});
    Ok("createbrush", {3, 32, 32, double(GREEN)});
    // Table keys start at 0 but the command counts entries from 1: entry 1 has a normal and a
    // selected image, entry 2 only a normal one.
    const Kept entries = Table([&] {
        SubTable(0, [&] { Field("image", 1), Field("selimage", 2); });
        SubTable(1, [&] { Field("image", 3); });
    });
    Ok("createicon", {1, entries});
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    } cases[] = {
        {{ICON, 1, 5, 0}, ERR_ICONENTRY},
        {{ICON, 1, 5, -1}, ERR_ICONENTRY},
        {{ICON, 1, 5, 3}, ERR_ICONENTRY},
        {{ICON, 1, 5, 2, 1}, ERR_WRONGUSAGE},  // no selected image
    };
    for (const Case& c : cases) EXPECT_EQ(Call("converttobrush", c.args), c.code);
    // The trailing 1 asks for the selected image, which for entry 1 is blue brush 2; without it
    // the normal image is taken.
    Ok("converttobrush", {ICON, 1, 5, 1, 1});
    EXPECT_EQ(BrushPixel(5, 3, 3), BLUE);
    Ok("converttobrush", {ICON, 1, 5, 2});
    EXPECT_EQ(Brush(5)->width, 32);
    EXPECT_EQ(BrushPixel(5, 3, 3), GREEN);
    // Freed here because the fixture's TearDown does not release icons.
    FreeAllIcons(L);
}

TEST_F(ConvertToBrush, VectorBrushCoversEveryPath) {
    BoxPath(1, 50, 20);
    BoxPath(2, 50, 20);
    // The second box starts at 100 and is 50 wide, so the brush spans 0 to 150 with a gap from 50
    // to 100. The colour's top byte is 0x80, or 128, and the alpha expected below is 255 - 128 =
    // 127.
    Ok("converttobrush", {VECTORPATH, 0, 5, PartList({{1, 0}, {2, 100}}, 0x8000FF00)});
    vcBrush* b = Brush(5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, BRUSHKIND_VECTOR);
    EXPECT_EQ(b->width, 150);
    EXPECT_EQ(b->height, 20);
    // Blended onto the empty brush (rounding may leave one step of red and blue).
    EXPECT_EQ(BrushPixel(5, 10, 10) & 0xFEFEFE, GREEN & 0xFEFEFE);
    // Half transparent where the paths are, empty between them.
    EXPECT_EQ(BrushAlpha(5, 10, 10), 127);
    EXPECT_EQ(BrushAlpha(5, 120, 10), 127);
    EXPECT_EQ(BrushAlpha(5, 75, 10), 0);

    // Drawn anew at twice the width, from a copy that outlives the brush
    // it was made from.
    Ok("copybrush", {5, 6});
    // Freeing the source before scaling proves that the copy holds its own path data, since
    // scaling has to draw the paths again.
    Ok("freebrush", {5});
    // At twice the width the boxes cover 0 to 100 and 200 to 300, so x 210 falls in the second box
    // and x 150 in the gap.
    Ok("scalebrush", {6, 300, 20});
    EXPECT_EQ(Brush(6)->width, 300);
    EXPECT_EQ(BrushAlpha(6, 210, 10), 127);
    EXPECT_EQ(BrushAlpha(6, 150, 10), 0);
}

TEST_F(ConvertToBrush, PathListErrors) {
    BoxPath(1, 10, 10);
    const Kept empty = Table([] {});
    const Kept number = Table([&] { Index(0, 5); });
    const Kept noId = Table([&] { SubTable(0, [&] { Field("x", 1); }); });
    // The first entry is valid and only the second names an unknown path, so the check has to
    // reach past the first part.
    const Kept missing = Table([&] {
        SubTable(0, [&] { Field("id", 1); });
        SubTable(1, [&] { Field("id", 7); });
    });
    struct Case {
        Arg list;
        vcErrorCode code;
    } cases[] = {
        {empty, ERR_EMPTYTABLE},
        {number, ERR_TABEXPECTED3},
        {noId, ERR_MISSINGFIELD},
        {missing, ERR_FINDPATH},
        {5, ERR_TABEXPECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("converttobrush", {VECTORPATH, 0, 5, c.list}), c.code);
    // Called again because the message buffer holds the latest error, and the loop ran other
    // failing cases after this one.
    EXPECT_EQ(Call("converttobrush", {VECTORPATH, 0, 5, noId}), ERR_MISSINGFIELD);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "id");
    EXPECT_EQ(Brush(5), nullptr);
    // An engine that cannot draw: nothing is made.
    static vcPluginInfo refusing = [] {
        vcPluginInfo e = *GetBuiltinVectorEngine();
        // The unary plus turns the lambda into a plain function pointer, which the cast to void*
        // needs; int32_t(0) gives it the return type of a drawing step.
        e.vectorEntries[VECTORSLOT_DRAWPATH] = reinterpret_cast<void*>(+[](vcPathDrawJob*) { return int32_t(0); });
        return e;
    }();
    GetVectorState()->currentVectorEngine = &refusing;
    BoxPath(2, 10, 10);
    EXPECT_EQ(Call("converttobrush", {VECTORPATH, 0, 5, PartList({{2, 0}}, 0)}), ERR_DRAWPATH);
    EXPECT_EQ(Brush(5), nullptr);
}

}  // namespace
}  // namespace brushtest
