// Everything that holds a brush, against the ways a brush goes: freed,
// replaced by another brush made onto its id, or freed from inside a
// script callback. Each holder either refuses the free or lets go of the
// brush (a drawing holder keeps it, deferred), and a full redraw after it
// reads nothing freed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brush/draw/draw_fixture.h"
#include "brush/move/move_commands.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "core/vm/errors.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "layers/transition/transition_commands.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "text/font_cache.h"
#include "text/text_library.h"
#include "text/vector/vector_library.h"
#include "text/vector/vector_paths.h"

namespace brushholders {
namespace {

using drawtest::DrawTest;
using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

enum : uint32_t { HELD_RED = 0xFF0000, NEW_GREEN = 0x00FF00 };
enum { FILL_COLOUR = 1, FILL_TEXTURE = 3, BRUSH_TYPE = 3 };

// How the brush of id 1 goes.
enum Way { FREE, REPLACE, FREE_IN_CALLBACK };
const char* WayName(Way w) { return w == FREE ? "free" : w == REPLACE ? "replace" : "free in a callback"; }

enum Holder : int;

class BrushHolders : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenLayersLibrary(L), 0);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        ASSERT_EQ(OpenMoveObjectLibrary(L), 0);
        ASSERT_EQ(OpenTransitionLibrary(L), 0);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        ASSERT_EQ(OpenVectorLibrary(L), 0);
        SetStackTop(L, 0);
        // Paths are drawn by the font engine.
        ASSERT_EQ(InitFonts(L), 0);
        // A script function that frees brush 1 when the player calls it.
        const Kept handler = Native([](vcState* L) {
            PushString(L, "freebrush");
            GetTable(L, VM_GLOBALSINDEX);
            PushNumber(L, 1);
            if (vcErrorCode err = CallFunction(L, 1, 0)) RaiseError(L, err);
            return 0;
        });
        PushString(L, "freebrushone");
        PushArg(handler);
        SetTable(L, VM_GLOBALSINDEX);
    }
    void TearDown() override {
        Reset();
        FreeAllText(L);
        FreeLayerGlobals(L);
        DrawTest::TearDown();
    }
    void Reset() {
        FreeAllAsyncDraws(L);
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllSprites(L);
        FreeAllBrushes(L);
        FreeAllVectorPaths(L);
        display->layersOn = 0;
        Ok("setfillstyle", {FILL_COLOUR});
        Ok("cls", {0});
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
    }
    vcErrorCode Go(Way w) {
        switch (w) {
        case FREE: return Call("freebrush", {1});
        case REPLACE: return Call("createbrush", {1, 10, 10, double(NEW_GREEN)});
        case FREE_IN_CALLBACK: return Call("freebrushone");
        }
        return 0;
    }
    // Brushes listed, kept ones too.
    int BrushCount() {
        int n = 0;
        for (const vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next) ++n;
        return n;
    }
    uint32_t Shown(int32_t x, int32_t y) { return display->layersOn ? Composed(x, y) : Picture(x, y); }
    void Hold(Holder h);
    void Check(Holder h, Way w);
};

// The holders, each set up on brush 1 (10 x 10, red).
enum Holder : int {
    LAYER,
    SHAPE_LAYER,
    PATH_LAYER,
    LAYER_STYLE,
    DRAW_STYLE,
    SPRITE,
    VECTOR_BRUSH,
    OUTPUT,
    MOVE,
    BRUSH_FX,
    LAYER_FX,
};
const char* HolderName(Holder h) {
    const char* names[] = {"a layer showing it",
                           "a shape layer filled with it",
                           "a path layer filled with it",
                           "a layer style given it",
                           "the drawing style",
                           "a sprite made from it",
                           "a vector brush filled with it",
                           "the output selected",
                           "a running move",
                           "a running transition",
                           "a layer's running transition"};
    return names[h];
}
// A 20 x 20 box path of id 1.
void BoxPath(BrushHolders* t) {
    t->Ok("startpath", {1});
    t->Ok("addboxtopath", {1, 0, 0, 20, 20});
}
// Holders that draw the brush or into it while the script goes on refuse
// to let it go: the code, or 0.
vcErrorCode Refusal(Holder h) {
    if (h == OUTPUT) return ERR_MODIFYABR;
    return h == MOVE || h == BRUSH_FX || h == LAYER_FX ? ERR_LOCKEDOBJ : 0;
}

void BrushHolders::Hold(Holder h) {
    display->layersOn = h != DRAW_STYLE && h != SPRITE && h != VECTOR_BRUSH && h != OUTPUT && h != MOVE;
    Ok("createbrush", {1, 10, 10, double(HELD_RED)});
    switch (h) {
    case LAYER: Ok("displaybrush", {1, 0, 0}); break;
    case SHAPE_LAYER:
        Ok("setfillstyle", {FILL_TEXTURE, 1});
        Ok("box", {0, 0, 20, 20});
        break;
    case PATH_LAYER:
        Ok("setfillstyle", {FILL_TEXTURE, 1});
        BoxPath(this);
        Ok("drawpath", {1, 0, 0});
        break;
    case LAYER_STYLE: Ok("box", {0, 0, 20, 20, 0x0000FF}); break;
    case DRAW_STYLE: Ok("setfillstyle", {FILL_TEXTURE, 1}); break;
    case SPRITE:
        Ok("createsprite", {1, BRUSH_TYPE, 1});
        Ok("displaysprite", {1, 0, 0});
        break;
    case VECTOR_BRUSH: {
        Ok("setfillstyle", {FILL_TEXTURE, 1});
        BoxPath(this);
        NewTable(L);
        PushNumber(L, 0);
        const Kept part = Fields({{"id", 1}, {"x", 0}, {"y", 0}});
        PushArg(part);
        SetTableRaw(L, -3);
        const Kept parts = Keep();
        Ok("pathtobrush", {2, parts});
        break;
    }
    case OUTPUT: Ok("selectbrush", {1}); break;
    case MOVE: Ok("movebrush", {1, 0, 0, 40, 40, Fields({{"async", 1}})}); break;
    case BRUSH_FX: Ok("displaybrushfx", {1, 0, 0, Fields({{"type", 5}, {"async", 1}})}); break;
    case LAYER_FX:
        Ok("displaybrush", {1, 0, 0});
        Ok("hidelayer", {1});
        Ok("showlayerfx", {1, Fields({{"type", 5}, {"async", 1}})});
        break;
    }
}

// After the brush went: what a use of the holder answers and shows.
void BrushHolders::Check(Holder h, Way w) {
    switch (h) {
    case LAYER: EXPECT_EQ(Shown(2, 2), HELD_RED); break;
    case SHAPE_LAYER:
        // A new size draws the shape again.
        EXPECT_EQ(Call("setlayerstyle", {1, Fields({{"sizex", 22}})}), 0);
        EXPECT_EQ(Shown(2, 2), HELD_RED);
        break;
    case PATH_LAYER:
        // A new texture phase draws the path again.
        EXPECT_EQ(Call("setlayerstyle", {1, Fields({{"texturex", 1}})}), 0);
        EXPECT_EQ(Shown(2, 2), HELD_RED);
        break;
    case LAYER_STYLE:
        EXPECT_EQ(Call("setlayerstyle", {1, Fields({{"fillstyle", FILL_TEXTURE}, {"texturebrush", 1}})}),
                  w == REPLACE ? 0 : ERR_FINDBRUSH);
        if (w == REPLACE) {
            EXPECT_EQ(Shown(2, 2), NEW_GREEN);
        }
        break;
    case DRAW_STYLE:
        EXPECT_EQ(Call("box", {0, 0, 20, 20}), w == REPLACE ? 0 : ERR_FINDBRUSH);
        if (w == REPLACE) {
            EXPECT_EQ(Shown(2, 2), NEW_GREEN);
        }
        break;
    case SPRITE:
        Ok("displaysprite", {1, 1, 1});
        EXPECT_EQ(Composed(2, 2), HELD_RED);
        break;
    case VECTOR_BRUSH:
        // A new size draws the paths again, filled with the kept brush.
        EXPECT_EQ(Call("scalebrush", {2, 30, 30}), 0);
        Ok("displaybrush", {2, 0, 0});
        EXPECT_EQ(Shown(2, 2), HELD_RED);
        break;
    case OUTPUT:
    case MOVE:
    case BRUSH_FX:
    case LAYER_FX:
        // Refused: the brush is as it was, and goes once the draw ends.
        ASSERT_NE(Brush(1), nullptr);
        EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 0, 0, 0), HELD_RED);
        if (h == OUTPUT) Ok("endselect");
        FreeAllAsyncDraws(L);
        Ok("freebrush", {1});
        break;
    }
}

TEST_F(BrushHolders, EveryHolderLetsGoOrRefuses) {
    for (Holder h : {LAYER, SHAPE_LAYER, PATH_LAYER, LAYER_STYLE, DRAW_STYLE, SPRITE, VECTOR_BRUSH, OUTPUT, MOVE,
                     BRUSH_FX, LAYER_FX})
        for (Way w : {FREE, REPLACE, FREE_IN_CALLBACK}) {
            SCOPED_TRACE(std::string(HolderName(h)) + ", " + WayName(w));
            Hold(h);
            EXPECT_EQ(Go(w), Refusal(h));
            RedrawDisplayRect(L, 0, 0, 64, 64, 0);
            Check(h, w);
            RedrawDisplayRect(L, 0, 0, 64, 64, 0);
            Reset();
        }
}

// The script's automatic id of a freed brush finds nothing, also while a
// shape layer keeps the brush to fill with; the brush goes once the shape
// fills with another brush or goes itself.
TEST_F(BrushHolders, AFreedAutomaticIdFindsNothingWhileAShapeKeepsItsBrush) {
    const std::vector<std::pair<const char*, std::function<void()>>> lettingGo = {
        {"another texture", [&] { Ok("setlayerstyle", {1, Fields({{"texturebrush", 2}})}); }},
        {"the shape removed", [&] { Ok("removelayer", {1}); }},
    };
    for (const auto& [how, letGo] : lettingGo) {
        SCOPED_TRACE(how);
        display->layersOn = 1;
        Ok("createbrush", {Nil{}, 10, 10, double(HELD_RED)});
        const Kept brush = Keep();
        Ok("createbrush", {2, 10, 10, double(NEW_GREEN)});
        Ok("setfillstyle", {FILL_TEXTURE, brush});
        Ok("box", {0, 0, 20, 20});
        Ok("freebrush", {brush});
        EXPECT_EQ(Call("box", {30, 30, 10, 10}), ERR_FINDARRAY);
        EXPECT_EQ(Call("setlayerstyle", {1, Fields({{"texturebrush", brush}})}), ERR_FINDARRAY);
        Ok("setlayerstyle", {1, Fields({{"sizex", 22}})});
        EXPECT_EQ(Composed(21, 2), HELD_RED);
        ASSERT_EQ(BrushCount(), 2);
        letGo();
        EXPECT_EQ(BrushCount(), 1);
        RedrawDisplayRect(L, 0, 0, 64, 64, 0);
        Reset();
    }
}

}  // namespace
}  // namespace brushholders
