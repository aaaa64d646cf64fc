// Text objects, fonts and paths while something else holds them — a layer,
// a running transition, a move, the text style, a loop over path items —
// and the script frees them, puts another onto their id, or frees them from
// inside a callback: each holder either refuses with its code and changes
// nothing, or lets go, so that the window drawn whole and drawn again
// afterwards reads nothing freed (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brush/draw/draw_style.h"
#include "brush/library_window.h"
#include "brush/move/move_commands.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "layers/transition/transition_commands.h"
#include "libs/system/system_library.h"
#include "scene/async_draw.h"
#include "scene/layer_list.h"
#include "text/font_cache.h"
#include "text/script_values.h"
#include "text/text_layout.h"
#include "text/text_library.h"
#include "text/text_object.h"
#include "text/vector/vector_library.h"
#include "text/vector/vector_paths.h"

namespace texttest {
namespace {

using vctest::Arg;
using vctest::Kept;

enum class Act { Free, Replace, FreeInCallback };

const char* ActName(Act a) {
    switch (a) {
    case Act::Free: return "free";
    case Act::Replace: return "replace onto the id";
    default: return "free inside a callback";
    }
}

constexpr Act kActs[] = {Act::Free, Act::Replace, Act::FreeInCallback};

class TextHolders : public brushtest::LibraryWindow {
protected:
    static constexpr int kWidth = 160, kHeight = 100;
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenSystemLibrary(L)) return err;
        if (vcErrorCode err = OpenDrawLibrary(L)) return err;
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        if (vcErrorCode err = OpenTransitionLibrary(L)) return err;
        if (vcErrorCode err = OpenMoveObjectLibrary(L)) return err;
        if (vcErrorCode err = OpenTextLibrary(L)) return err;
        if (vcErrorCode err = InitFonts(L)) return err;
        return OpenVectorLibrary(L);
    }
    void FreeMoreObjects() override {
        FreeAllAsyncDraws(L);
        FreeAllVectorPaths(L);
        FreeAllText(L);
        FreeDrawBuffers(L);
        FreeLayerGlobals(L);
    }
    std::vector<uint32_t> Shown(const vcDisplay* d) { return WindowRgb(d, kWidth, kHeight); }
    // A command called from inside a native function: its code; the
    // caller's stack stays as it was.
    vcErrorCode Inside(const char* command, const std::vector<Arg>& args) {
        const int top = GetStackTop(L);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
        for (const Arg& a : args) PushArg(a);
        const vcErrorCode err = ProtectedCall(L, int(args.size()), 0, 0);
        SetStackTop(L, top);
        return err;
    }
    // The command as the script runs it: directly, or from a callback
    // (ForEach's function over a one-item table).
    vcErrorCode Run(bool inCallback, const char* command, const std::vector<Arg>& args) {
        if (!inCallback) return Call(command, args);
        NewTable(L);
        PushNumber(L, 1);
        SetTableIndexRaw(L, -2, 0);
        Kept items = Keep();
        vcErrorCode inner = -1;
        Kept function = Native([&](vcState*) {
            inner = Inside(command, args);
            return 0;
        });
        EXPECT_EQ(Call("foreach", {items, function}), 0);
        return inner;
    }
    // The action on object 1: `free` (or `free` from a callback) or `make`
    // onto its id.
    vcErrorCode Act1(Act a, const char* free, const char* make, const std::vector<Arg>& makeArgs) {
        if (a == Act::Replace) return Call(make, makeArgs);
        return Run(a == Act::FreeInCallback, free, {1});
    }
    // The whole display drawn again from what holds it, then drawn over and
    // drawn again: the window before the drawing over.
    std::vector<uint32_t> DrawWholeAndAgain(vcDisplay* d) {
        RefreshDisplayRect(L, 0, 0, kWidth, kHeight);
        const std::vector<uint32_t> shown = Shown(d);
        Ok("box", {0, 0, kWidth, kHeight});
        RefreshDisplayRect(L, 0, 0, kWidth, kHeight);
        return shown;
    }
    vcTextObject* Object(int32_t n, uint32_t flags = 0) {
        vcTextObject* o = nullptr;
        FindTextObjectById(L, {n, nullptr}, &o, flags);
        return o;
    }
    int Layers(const vcDisplay* d) {
        int n = 0;
        for (const vcLayer* l = d->bgpic->layers.head; l; l = l->next) ++n;
        return n;
    }
    // Layers off and nothing left from the last cell.
    void Clear(vcDisplay* d) {
        while (Layers(d)) Ok("removelayer", {1});
        Ok("disablelayers");
        Ok("cls");
        if (Object(1)) Ok("freetextobject", {1});
        vcVectorPath* path = nullptr;
        if (FindVectorPathById({1, nullptr}, &path) == 0) Ok("freepath", {1});
        ASSERT_EQ(CountObjectsOfType(TEXTOBJECT), 0);
    }
    // Text object 1 saying "Kept" shown at 8, 8 by a layer of its own: the
    // window, and the picture the layer shows.
    std::vector<uint32_t> ShowKeptLayer(vcDisplay* d) {
        Ok("enablelayers");
        Ok("createtextobject", {1, "Kept"});
        Ok("displaytextobject", {1, 8, 8});
        return Shown(d);
    }
};

// Text objects shown by a layer, by a transition still running (its own or
// its layer's), or moved: a layer keeps showing the object after the
// script lets go of it (its id finds nothing, or the new object), and it
// goes with the last layer; a running transition or move holds it locked,
// so freeing or replacing it is refused and the object stays as it was.
TEST_F(TextHolders, TextObjects) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    const std::vector<uint32_t> kept = ShowKeptLayer(d);
    int lit = 0;
    for (uint32_t v : kept) lit += v == WHITE;
    ASSERT_GT(lit, 20);
    Clear(d);

    enum class Holder { Layer, LayerShowing, Transition, Move };
    const struct {
        const char* name;
        Holder holder;
    } holders[] = {{"layer", Holder::Layer},
                   {"layer a transition is showing", Holder::LayerShowing},
                   {"running transition", Holder::Transition},
                   {"move", Holder::Move}};
    for (const auto& h : holders) {
        for (Act a : kActs) {
            SCOPED_TRACE(std::string(h.name) + ", " + ActName(a));
            Kept handle;
            if (h.holder == Holder::Layer) {
                ShowKeptLayer(d);
            } else if (h.holder == Holder::LayerShowing) {
                ShowKeptLayer(d);
                Ok("hidelayer", {1});
                Ok("showlayerfx", {1, Options({{"type", 83}, {"async", 1}})});
                ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
                handle = Keep();
                Ok("asyncdrawframe", {handle});
            } else if (h.holder == Holder::Transition) {
                Ok("enablelayers");
                Ok("createtextobject", {1, "Kept"});
                Ok("displaytextobjectfx", {1, 8, 8, Options({{"type", 83}, {"async", 1}})});
                ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
                handle = Keep();
                Ok("asyncdrawframe", {handle});
            } else {
                Ok("createtextobject", {1, "Kept"});
                Ok("movetextobject", {1, 0, 0, 100, 0, Options({{"async", 1}})});
                ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
                handle = Keep();
                Ok("asyncdrawframe", {handle});
            }
            const vcErrorCode err = Act1(a, "freetextobject", "createtextobject", {1, "New"});
            if (h.holder != Holder::Layer) {
                // Locked while it runs: refused, and nothing changed.
                EXPECT_EQ(err, ERR_LOCKEDOBJ);
                ASSERT_NE(Object(1), nullptr);
                EXPECT_STREQ(Object(1)->record->text, "Kept");
                EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), 1);
                Ok("finishasyncdraw", {handle});
                const std::vector<uint32_t> shown = DrawWholeAndAgain(d);
                if (h.holder != Holder::Move) {
                    EXPECT_EQ(shown, kept);
                    // Once the run has ended the layer lets go as any does.
                    EXPECT_EQ(Act1(a, "freetextobject", "createtextobject", {1, "New"}), 0);
                    DrawWholeAndAgain(d);
                }
                Clear(d);
                continue;
            }
            EXPECT_EQ(err, 0);
            if (a == Act::Replace) {
                ASSERT_NE(Object(1), nullptr);
                EXPECT_STREQ(Object(1)->record->text, "New");
            } else {
                EXPECT_EQ(Call("freetextobject", {1}), ERR_FINDTEXTOBJECT);
            }
            EXPECT_EQ(Layers(d), 1);
            // The layer shows the old text under its own id.
            EXPECT_EQ(DrawWholeAndAgain(d), kept);
            while (Layers(d)) Ok("removelayer", {1});
            // The old object went with its last layer.
            EXPECT_EQ(CountObjectsOfType(TEXTOBJECT), a == Act::Replace ? 1 : 0);
            DrawWholeAndAgain(d);
            Clear(d);
        }
    }
}

// A font in the text style and in a text layer stays while its font
// object goes: the id finds nothing (or the new font), what the layer shows
// and what the style measures stay as they were.
TEST_F(TextHolders, Fonts) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    for (Act a : kActs) {
        SCOPED_TRACE(ActName(a));
        Ok("enablelayers");
        Ok("openfont", {1, ":::default_sans", 20});
        Ok("usefont", {1});
        Ok("textout", {8, 8, "Kept"});
        const std::vector<uint32_t> before = Shown(d);
        Ok("textwidth", {"Kept"});
        const double width = Num(1);
        EXPECT_EQ(Act1(a, "closefont", "openfont", {1, ":::default_serif", 12}), 0);
        if (a == Act::Replace) Ok("usefont", {1});
        else EXPECT_EQ(Call("usefont", {1}), ERR_FINDFONT2);
        EXPECT_EQ(DrawWholeAndAgain(d), before);
        if (a != Act::Replace) {
            // The style still holds the font it had.
            Ok("textwidth", {"Kept"});
            EXPECT_EQ(Num(1), width);
            Ok("textout", {8, 40, "Kept"});
        }
        DrawWholeAndAgain(d);
        Ok("setfont", {":::default_bitmap", 8});
        Call("closefont", {1});
        Clear(d);
    }
}

// A path in a layer of its own, in a loop over its items and in a vector
// brush: the layer and the brush keep their own copies and draw on; a loop
// over the items ends when the path is freed, cleared or replaced from the
// loop's body, and never reads the items of a path put onto the id since.
TEST_F(TextHolders, Paths) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    Ok("setfillstyle", {1});
    enum class PathAct { Free, Replace, Clear, FreeInCallback, ClearInCallback };
    const struct {
        const char* name;
        PathAct act;
    } acts[] = {{"free", PathAct::Free},
                {"replace onto the id", PathAct::Replace},
                {"clear", PathAct::Clear},
                {"free inside a callback", PathAct::FreeInCallback},
                {"clear inside a callback", PathAct::ClearInCallback}};
    auto run = [&](PathAct a) -> vcErrorCode {
        switch (a) {
        case PathAct::Free: return Call("freepath", {1});
        case PathAct::Replace: return Call("startpath", {1});
        case PathAct::Clear: return Call("clearpath", {1});
        case PathAct::FreeInCallback: return Run(true, "freepath", {1});
        default: return Run(true, "clearpath", {1});
        }
    };
    for (const auto& c : acts) {
        SCOPED_TRACE(c.name);
        // Held by a layer.
        Ok("enablelayers");
        Ok("startpath", {1});
        Ok("addboxtopath", {1, 0, 0, 20, 10});
        Ok("drawpath", {1, 4, 4, double(RED)});
        const std::vector<uint32_t> before = Shown(d);
        EXPECT_EQ(before[size_t(8) * kWidth + 8], RED);
        EXPECT_EQ(run(c.act), 0);
        EXPECT_EQ(DrawWholeAndAgain(d), before);
        Clear(d);

        // Held by a loop over its items.
        Ok("startpath", {1});
        Ok("moveto", {1, 1, 1});
        Ok("lineto", {1, 2, 2});
        Ok("lineto", {1, 3, 3});
        Ok("pathitems", {1});
        Kept next = Keep();
        auto step = [&] {
            SetStackTop(L, 0);
            PushArg(next);
            EXPECT_EQ(ProtectedCall(L, 0, -1, 0), 0);
            const bool item = GetStackTop(L) > 0 && GetValueType(L, 1) == VMT_TABLE;
            SetStackTop(L, 0);
            return item;
        };
        ASSERT_TRUE(step());
        EXPECT_EQ(run(c.act), 0);
        // Path 1 again, with other items where the loop would go on.
        if (c.act != PathAct::Clear && c.act != PathAct::ClearInCallback && c.act != PathAct::Replace)
            Ok("startpath", {1});
        Ok("moveto", {1, 4, 4});
        Ok("lineto", {1, 5, 5});
        Ok("lineto", {1, 6, 6});
        EXPECT_FALSE(step());
        EXPECT_FALSE(step());
        Clear(d);

        // Held by a vector brush made from it, which draws itself anew at
        // a new size.
        Ok("startpath", {1});
        Ok("addboxtopath", {1, 0, 0, 20, 10});
        Ok("pathtobrush", {7, Table([&] {
                               SubTable(0, [&] { Field("id", 1), Field("color", double(RED)); });
                           })});
        EXPECT_EQ(run(c.act), 0);
        Ok("scalebrush", {7, 40, 20});
        Ok("displaybrush", {7, 0, 0});
        const std::vector<uint32_t> scaled = DrawWholeAndAgain(d);
        EXPECT_EQ(scaled[size_t(15) * kWidth + 35], RED);
        EXPECT_EQ(scaled[size_t(15) * kWidth + 45], 0u);
        Ok("freebrush", {7});
        Clear(d);
    }
}

}  // namespace
}  // namespace texttest
