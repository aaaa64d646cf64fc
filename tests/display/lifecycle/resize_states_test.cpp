// Every kind of display state survives every kind of size or scale change:
// a table of states by operations, on a 24-bit and a 16-bit server, each
// cell ending with a box over the whole output and the pixel read back at
// its far corner, from the picture and from the window. The operations are
// the changes of size a script or a person makes and the changes of what
// the display shows in place (a shown brush scaled or freed, a layer scaled,
// rotated or restyled); the states include layer transitions running as
// draw objects. An operation may be refused only with the code for a
// locked object, or for a missing layer where the state has none.
//
// To add a row: append a StateRow to States() (how the display is made and
// put in its state, what ends it, whether the final box becomes a layer,
// which layer the state shows or what layer commands give without one) or
// an OperationRow to Operations() (one change, made through Change() or
// ChangeLayer() where the player may refuse it). Every new row is crossed
// with every row of the other table, on both servers, one test per cell.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brush/draw/draw_style.h"
#include "brush/library_window.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "core/errors/error_codes.h"
#include "core/runtime/event_queue.h"
#include "display/events/event_library.h"
#include "display/lifecycle/person_resize.h"
#include "display/x11/x11_connection.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "layers/transition/transition_commands.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "surface/clip_region.h"
#include "surface/soft_bitmap.h"

namespace resizestates {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

constexpr int kW = 160, kH = 120;
constexpr uint32_t kPicture = 0x306090, kOther = 0x20A040, kDrawn = 0x4080C0, kFinal = 0xF0D020;
enum { BOX = 14, BRUSH = 3, SIMPLEBUTTON = 0 };

class ResizeSession;

// A state the display is put in before the change: how the display is
// made, what is done to it, what comes before the final box (the output
// the box is for) and what ends it afterwards.
struct StateRow {
    const char* name;
    std::function<void(ResizeSession&)> fields = {};  // extra CreateDisplay fields
    std::function<void(ResizeSession&)> enter = {};
    std::function<void(ResizeSession&)> beforeDraw = {};
    std::function<void(ResizeSession&)> leave = {};
    bool layers = false;  // the box becomes a layer: ReadPixel shows the picture
    int layer = 0;        // the layer the state shows (its position), 0 for none
    vcErrorCode noLayer = ERR_NOLAYERS;  // what layer commands give without one
};

// A change of size, scale or of what is shown, made as a script or a
// person would make it.
struct OperationRow {
    const char* name;
    std::function<void(ResizeSession&)> apply;
};

class ResizeSession : public brushtest::LibraryWindow {
public:
    vcErrorCode OpenMoreLibraries() override {
        for (auto open : {OpenDrawLibrary, OpenLayersLibrary, OpenTransitionLibrary, OpenSpriteLibrary,
                          OpenEventLibrary})
            if (vcErrorCode err = open(L)) return err;
        return InitEventQueue();
    }
    void FreeMoreObjects() override {
        FreeAllAsyncDraws(L);
        FreeAllSprites(L);
        FreeLayerGlobals(L);
        FreeDrawBuffers(L);
        FreeEventQueue();
    }

    vcDisplay* display = nullptr;
    Arg asyncHandle = Nil{};

    // Display 1 of kW x kH, sizeable, with the row's fields; bgpic 2 and
    // brush 5 to show, scale and sprite with. The row is kept: it must live
    // as long as the test.
    void OpenFor(const StateRow& state) {
        extra = &state;
        display = OpenDisplayOf(Table([&] {
            Field("width", kW), Field("height", kH), Field("borderless", 1), Field("sizeable", 1),
                Field("color", kPicture);
            if (state.fields) state.fields(*this);
        }));
        ASSERT_NE(display, nullptr);
        Ok("createbgpic", {2, kW, kH, double(kOther)});
        // With a mask: masked blits take other paths than plain ones.
        Ok("createbrush", {5, 40, 30, double(kDrawn), Options({{"mask", 1}})});
        Ok("setfillstyle", {1});
    }
    // Tolerates errors: the point is that nothing breaks.
    void Try(const char* command, const std::vector<Arg>& args = {}) { Call(command, args); }
    // A change the player may refuse only because what it changes is
    // locked by a draw object.
    void Change(const char* command, const std::vector<Arg>& args) {
        const vcErrorCode err = Call(command, args);
        EXPECT_TRUE(err == 0 || err == ERR_LOCKEDOBJ) << command << ": " << Message(err);
    }
    // A change of the state's layer; where the state shows none, refused
    // as the state refuses layer commands.
    void ChangeLayer(const char* command, std::vector<Arg> args) {
        args.insert(args.begin(), extra->layer ? extra->layer : 1);
        const vcErrorCode err = Call(command, args);
        if (extra->layer) {
            EXPECT_TRUE(err == 0 || err == ERR_LOCKEDOBJ) << command << ": " << Message(err);
        } else {
            EXPECT_EQ(err, extra->noLayer) << command << ": " << Message(err);
        }
    }

    void UserResize(int width, int height) { displaytest::ResizeAsAPerson(test_, L, display, width, height); }

    // A box over the whole output, then its far corner read back; false
    // when a clip region keeps the box from the window's far corner. Drawing
    // straight into a display whose layers are scaled shows nothing (only
    // layers are scaled), so a point is put at the corner as well.
    bool FinalDrawing() {
        const vcBGPic* target = GetBGPicState()->currentTarget;
        EXPECT_NE(target, nullptr);
        if (!target) return false;
        const int w = target->width, h = target->height;
        // A region the target keeps fits it; the box reaches its far corner,
        // which is the picture's own, also where layer scaling shows it
        // fitted to the window.
        int cx = PictureWidthOf(target) - 1, cy = PictureHeightOf(target) - 1;
        if (const vcClipRegion* r = target->clipRegion) {
            EXPECT_LE(int64_t(r->x) + r->width, w) << "a clip region outlived its size";
            EXPECT_LE(int64_t(r->y) + r->height, h) << "a clip region outlived its size";
            cx = r->x + r->width - 1;
            cy = r->y + r->height - 1;
        }
        // Layers are placed in the picture's own size, which a display that
        // scales its layers shows at another.
        const int bw = std::max(w, target->scaledWidth), bh = std::max(h, target->scaledHeight);
        EXPECT_EQ(Call("box", {0, 0, bw, bh, double(kFinal)}), 0);
        if (!extra->layers) {
            EXPECT_EQ(Call("plot", {cx, cy, double(kFinal)}), 0);
        }
        const vcErrorCode err = Call("readpixel", {cx, cy});
        EXPECT_EQ(err, 0) << Message(err);
        if (!err && !extra->layers) {
            EXPECT_TRUE(Near(uint32_t(Num(1)), kFinal)) << std::hex << uint32_t(Num(1));
        }
        return !target->clipRegion;
    }

    // Every buffer a drawing command reaches has the size of the picture it
    // stands for.
    void ExpectBuffersFitThePicture() {
        const vcBGPic* b = display->bgpic;
        ASSERT_NE(b, nullptr);
        auto sized = [](const vcBitMap* m, int w, int h) { return m && m->width == w && m->height == h; };
        EXPECT_TRUE(sized(display->backgroundBuffer, b->width, b->height));
        EXPECT_TRUE(sized(display->compositionBuffer, b->width, b->height));
        if (!display->backBuffer) return;
        EXPECT_TRUE(sized(display->backBuffer, b->width, b->height));
        const vcBGPic* target = display->doubleBufferBGPic;
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->bitmap, display->backBuffer);
        EXPECT_EQ(target->width, b->width);
        EXPECT_EQ(target->height, b->height);
        if (display->doubleBufferActive) {
            EXPECT_EQ(display->outputBitMap, display->backBuffer);
        }
        const bool scaled = display->autoScale && display->scaleWidth && display->scaleHeight;
        EXPECT_TRUE(sized(display->presentBitMap, scaled ? display->scaleWidth : b->width,
                          scaled ? display->scaleHeight : b->height));
    }

    // What the window shows at the far corner of the display's picture.
    uint32_t WindowCorner() {
        SyncBackEnd();
        XSync(test_, False);
        const int w = display->width, h = display->height;
        const std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, X11WindowOf(display)->window, w, h);
        return shown.empty() ? 0 : shown.back() & 0xFFFFFF;
    }

    // Within what 5 and 6 bits of a channel keep.
    static bool Near(uint32_t a, uint32_t b) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
        return true;
    }

private:
    const StateRow* extra = nullptr;
};

// Off-screen draws after a change still use the sizes from before it.
void DrawWithOldSizes(ResizeSession& s) {
    s.Try("box", {0, 0, kW, kH, double(kDrawn)});
    s.Try("plot", {kW - 1, kH - 1, double(kDrawn)});
    s.Try("line", {0, 0, kW - 1, kH - 1, double(kDrawn)});
    s.Try("displaybrush", {5, kW - 40, kH - 30});
    s.Try("cls", {});
}

void DrawToNewSize(ResizeSession& s) {
    const vcBGPic* target = GetBGPicState()->currentTarget;
    const int w = target ? target->width : kW, h = target ? target->height : kH;
    s.Try("plot", {w - 1, h - 1, double(kDrawn)});
    s.Try("box", {0, 0, w, h, double(kDrawn)});
    s.Try("displaybrush", {5, w - 40, h - 30});
}

// The frame shown, then back to direct drawing, which keeps it (showing
// another picture ended double buffering already).
void EndDoubleBuffer(ResizeSession& s) {
    if (!s.display->doubleBufferActive && !s.display->doubleBufferSuspended) return;
    s.Try("flip");
    EXPECT_EQ(s.Call("enddoublebuffer"), 0);
    const vcBGPic* target = GetBGPicState()->currentTarget;
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(s.Call("readpixel", {target->width - 1, target->height - 1}), 0);
    EXPECT_TRUE(ResizeSession::Near(uint32_t(s.Num(1)), kFinal)) << std::hex << uint32_t(s.Num(1));
}

// An asynchronous layer transition: ShowLayerFX on layer 1, hidden
// first, as a draw object stepped once; with "bgpicemu", emulating a change
// to bgpic 3.
void ShowLayerAsync(ResizeSession& s, bool emulated = false) {
    s.Ok("hidelayer", {1});
    std::vector<std::pair<const char*, double>> options{{"type", 30}, {"speed", 5}, {"async", 1}};
    if (emulated) {
        options.push_back({"bgpicemu", 1});
        options.push_back({"bgpic", 3});
    }
    s.Ok("showlayerfx", {1, s.Options(options)});
    s.asyncHandle = vctest::Pointer{GetUserData(s.L, 1)};
    s.Ok("asyncdrawframe", {s.asyncHandle});
}

// The draw object to its end; one freed meanwhile is not found.
void RunAsyncToEnd(ResizeSession& s) {
    for (int i = 0; i < 200 && s.Call("asyncdrawframe", {s.asyncHandle}) == 0 && s.Num(1) == 0; ++i) {
    }
}

// Where a part of brush 5 or bgpic 2 comes from in its picture.
constexpr int kPartX = 10, kPartY = 8, kPartW = 24, kPartH = 18;

const std::vector<StateRow>& States() {
    static const std::vector<StateRow> rows = {
        {.name = "Plain"},
        // Drawing goes to an off-screen output: layer commands are refused
        // as while a brush is selected.
        {.name = "DoubleBuffer",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("begindoublebuffer");
                 s.Ok("box", {10, 10, kW - 20, kH - 20, double(kDrawn)});
             },
         .leave = EndDoubleBuffer,
         .noLayer = ERR_SELECTBRUSH},
        {.name = "SuspendedDoubleBuffer",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("begindoublebuffer");
                 s.Ok("box", {10, 10, kW - 20, kH - 20, double(kDrawn)});
                 s.Ok("createbrush", {6, 50, 40, 0});
                 s.Ok("selectbrush", {6});
             },
         .beforeDraw = [](ResizeSession& s) { s.Try("endselect"); },
         .leave = EndDoubleBuffer,
         .noLayer = ERR_SELECTBRUSH},
        {.name = "ClipRegion",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("createclipregion", {1, BOX, 20, 20, kW - 30, kH - 30});
                 s.Ok("setclipregion", {1});
             }},
        // Layers remember the region they were made under.
        {.name = "RegionWithLayers",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("createclipregion", {1, BOX, 20, 20, kW - 30, kH - 30});
                 s.Ok("setclipregion", {1});
                 s.Ok("displaybrush", {5, kW - 40, kH - 30});
                 s.Ok("box", {0, 0, kW, kH, double(kDrawn)});
             },
         .layers = true,
         .layer = 1},
        // Bgpic 2 keeps the region it was given while it was shown, until
        // it is shown again, which clears it.
        {.name = "RegionOnABGPic",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("createbgpic", {3, kW, kH, double(kPicture)});
                 s.Ok("displaybgpic", {2});
                 s.Ok("createclipregion", {1, BOX, 20, 20, kW - 30, kH - 30});
                 s.Ok("setclipregion", {1});
                 s.Ok("displaybgpic", {3});
             }},
        {.name = "Layers",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("displaybrush", {5, kW - 40, kH - 30});
                 s.Ok("box", {10, 10, 50, 40, double(kDrawn)});
             },
         .layers = true,
         .layer = 1},
        // Switched on later, layer scaling switches layers on: what is
        // drawn after becomes layers, scaled with the picture.
        {.name = "LayerScaling",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("setdisplayattributes",
                      {s.Options({{"scalemode", 2}, {"scalewidth", kW * 5 / 4}, {"scaleheight", kH * 5 / 4}})});
                 s.Ok("box", {kW - 10, kH - 10, 10, 10, double(kDrawn)});
             },
         .layers = true,
         .layer = 1},
        {.name = "ScaledLayers",
         .fields =
             [](ResizeSession& s) {
                 s.Field("scalemode", 2), s.Field("scalewidth", kW * 5 / 4), s.Field("scaleheight", kH * 5 / 4);
             },
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("displaybrush", {5, kW - 40, kH - 30});
             },
         .layers = true,
         .layer = 1},
        {.name = "AutoScale",
         .fields =
             [](ResizeSession& s) {
                 s.Field("scalemode", 1), s.Field("scalewidth", kW * 5 / 4), s.Field("scaleheight", kH * 5 / 4);
             },
         .enter = [](ResizeSession& s) { s.Ok("box", {10, 10, 50, 40, double(kDrawn)}); }},
        // Its last frame draws the brush, over the final box where the size
        // left it under the far corner: it ends first.
        {.name = "AsyncDraw",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("displaybrushfx", {5, kW - 40, kH - 30, s.Options({{"type", 1}, {"async", 1}})});
                 s.asyncHandle = vctest::Pointer{GetUserData(s.L, 1)};
                 s.Ok("asyncdrawframe", {s.asyncHandle});
             },
         .beforeDraw = RunAsyncToEnd},
        {.name = "SelectedBGPic",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("selectbgpic", {Nil{}});
                 s.Ok("box", {0, 0, kW, kH, double(kDrawn)});
             },
         .leave = [](ResizeSession& s) { s.Try("endselect"); },
         .layers = true,
         .layer = 1},
        {.name = "Button",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("makebutton", {1, SIMPLEBUTTON, kW - 60, kH - 40, 60, 40,
                                     s.Fields({{"onmousedown", s.Native([](vcState*) { return 0; })}})});
             }},
        {.name = "Sprite",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("createsprite", {1, BRUSH, 5});
                 s.Ok("displaysprite", {1, kW - 60, 20});
             }},
        // A layer transition draws brush 5 from pictures it made at its
        // start.
        {.name = "LayerTransition",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("displaybrush", {5, kW - 40, kH - 30});
                 ShowLayerAsync(s);
             },
         .leave = RunAsyncToEnd,
         .layers = true,
         .layer = 1},
        // Part layers: the transition's pictures start at the part's source
        // offset, not at the picture's corner.
        {.name = "BrushPartTransition",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("displaybrushpart", {5, kPartX, kPartY, kW - 40, kH - 30, kPartW, kPartH});
                 ShowLayerAsync(s);
             },
         .leave = RunAsyncToEnd,
         .layers = true,
         .layer = 1},
        {.name = "BGPicPartTransition",
         .enter =
             [](ResizeSession& s) {
                 s.Ok("enablelayers");
                 s.Ok("displaybgpicpart", {2, kPartX, kPartY, kPartW, kPartH, kW - 40, kH - 30});
                 ShowLayerAsync(s);
             },
         .leave = RunAsyncToEnd,
         .layers = true,
         .layer = 1},
        // A transition that emulates showing bgpic 3 keeps it busy; the
        // display scales its layers, so a change of window size fits the
        // picture anew while the transition runs.
        {.name = "BGPicEmuTransition",
         .fields =
             [](ResizeSession& s) {
                 s.Field("scalemode", 2), s.Field("scalewidth", kW * 5 / 4), s.Field("scaleheight", kH * 5 / 4);
             },
         .enter =
             [](ResizeSession& s) {
                 s.Ok("createbgpic", {3, kW, kH, double(kDrawn)});
                 s.Ok("displaybgpicpart", {3, 0, 0, kW, kH, 0, 0});
                 ShowLayerAsync(s, true);
             },
         .leave = RunAsyncToEnd,
         .layers = true,
         .layer = 1},
    };
    return rows;
}

const std::vector<OperationRow>& Operations() {
    static const std::vector<OperationRow> rows = {
        {"Shrink", [](ResizeSession& s) { s.Ok("changedisplaysize", {100, 80}); }},
        {"Grow", [](ResizeSession& s) { s.Ok("changedisplaysize", {240, 180}); }},
        {"Attributes",
         [](ResizeSession& s) { s.Ok("setdisplayattributes", {s.Options({{"width", 200}, {"height", 100}})}); }},
        {"UserResize", [](ResizeSession& s) { s.UserResize(120, 90); }},
        {"UserGrow", [](ResizeSession& s) { s.UserResize(240, 180); }},
        {"ScaleBGPicThenShow",
         [](ResizeSession& s) {
             s.Change("scalebgpic", {2, 100, 80});
             s.Ok("displaybgpic", {2});
         }},
        {"ShrinkAndDraw",
         [](ResizeSession& s) {
             s.Ok("changedisplaysize", {100, 80});
             DrawWithOldSizes(s);
         }},
        {"GrowAndDraw",
         [](ResizeSession& s) {
             s.Ok("changedisplaysize", {240, 180});
             DrawToNewSize(s);
         }},
        // Brush 5 is the one the states show, as a layer, a part, a sprite
        // or a draw object.
        {"ScaleShownBrush", [](ResizeSession& s) { s.Change("scalebrush", {5, 60, 45}); }},
        {"RotateShownBrush", [](ResizeSession& s) { s.Change("rotatebrush", {5, 30}); }},
        {"FreeShownBrush", [](ResizeSession& s) { s.Change("freebrush", {5}); }},
        {"ScaleLayerUp", [](ResizeSession& s) { s.ChangeLayer("scalelayer", {70, 50}); }},
        {"RotateLayer", [](ResizeSession& s) { s.ChangeLayer("rotatelayer", {30}); }},
        {"SetLayerStyleSize",
         [](ResizeSession& s) { s.ChangeLayer("setlayerstyle", {s.Options({{"width", 70}, {"height", 50}})}); }},
    };
    return rows;
}

struct Cell {
    size_t state, operation;
};

std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    for (size_t s = 0; s < States().size(); ++s)
        for (size_t o = 0; o < Operations().size(); ++o) cells.push_back({s, o});
    return cells;
}

std::string CellName(const testing::TestParamInfo<Cell>& info) {
    return std::string(States()[info.param.state].name) + "_" + Operations()[info.param.operation].name;
}

// Pictures are made in the pixel format of the server's screen, as the
// player's first display makes them.
template <int Depth>
class ResizeScreen : public ResizeSession {
protected:
    static void SetUpTestSuite() { StartServer(Depth, false, 400, 300); }
    void SetUp() override {
        ResizeSession::SetUp();
        if (HasFatalFailure()) return;
        vcDisplay screen{};
        CopyStringBounded(screen.xServer, sizeof screen.xServer, server().c_str());
        ASSERT_EQ(X11OpenScreen(&screen), 0);
        ASSERT_EQ(GetPixelFormatBytes(GetDefaultPixelFormat()), Depth == 16 ? 2 : 4);
    }
};

template <int Depth>
class ResizeCells : public ResizeScreen<Depth>, public testing::WithParamInterface<Cell> {
protected:
    void RunCell() {
        const StateRow& state = States()[this->GetParam().state];
        this->OpenFor(state);
        if (this->HasFatalFailure()) return;
        if (state.enter) state.enter(*this);
        if (this->HasFatalFailure()) return;
        Operations()[this->GetParam().operation].apply(*this);
        if (this->HasFatalFailure()) return;
        this->ExpectBuffersFitThePicture();
        if (state.beforeDraw) state.beforeDraw(*this);
        const bool shown = this->FinalDrawing();
        if (state.leave) state.leave(*this);
        if (shown) {
            const uint32_t corner = this->WindowCorner();
            EXPECT_TRUE(ResizeSession::Near(corner, kFinal)) << std::hex << corner;
        }
        vctest::SaveScreenshot(this->test_, X11WindowOf(this->display)->window, this->display->width,
                               this->display->height,
                               "resize_" + std::to_string(Depth) + "_" + std::string(state.name) + "_" +
                                   Operations()[this->GetParam().operation].name);
    }
};

class ResizeCells24 : public ResizeCells<24> {};
class ResizeCells16 : public ResizeCells<16> {};

TEST_P(ResizeCells24, EndsWithTheFinalDrawing) { RunCell(); }
TEST_P(ResizeCells16, EndsWithTheFinalDrawing) { RunCell(); }

INSTANTIATE_TEST_SUITE_P(States, ResizeCells24, testing::ValuesIn(AllCells()), CellName);
INSTANTIATE_TEST_SUITE_P(States, ResizeCells16, testing::ValuesIn(AllCells()), CellName);

// A size the display changes to.
struct SizeCase {
    const char* name;
    int w, h;
};

class KeptFrames : public ResizeScreen<24>, public testing::WithParamInterface<SizeCase> {
protected:
    uint32_t PixelAt(int x, int y) {
        EXPECT_EQ(Call("readpixel", {x, y}), 0) << x << "," << y;
        return uint32_t(Num(1));
    }
};

// The back buffer follows the display: what was drawn stays where it fits,
// what the display gains shows its picture, and ending double buffering
// keeps that frame.
TEST_P(KeptFrames, TheBackBufferKeepsWhatFits) {
    const SizeCase& c = GetParam();
    const StateRow plain{.name = "Plain"};
    OpenFor(plain);
    ASSERT_FALSE(HasFatalFailure());
    const int keptX = std::min(c.w, kW) - 1, keptY = std::min(c.h, kH) - 1;
    Ok("begindoublebuffer");
    Ok("box", {0, 0, kW, kH, double(kDrawn)});
    Ok("plot", {keptX, keptY, double(kFinal)});
    Ok("changedisplaysize", {c.w, c.h});
    ExpectBuffersFitThePicture();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "ended" : "double-buffered");
        EXPECT_EQ(PixelAt(0, 0), kDrawn);
        EXPECT_EQ(PixelAt(keptX, keptY), kFinal);
        if (c.w > kW) {
            EXPECT_EQ(PixelAt(c.w - 1, 0), kPicture);
        }
        if (c.h > kH) {
            EXPECT_EQ(PixelAt(0, c.h - 1), kPicture);
        }
        if (!pass) {
            Ok("plot", {c.w - 1, c.h - 1, double(kFinal)});
            Ok("flip");
            Ok("enddoublebuffer");
        }
    }
    EXPECT_EQ(PixelAt(c.w - 1, c.h - 1), kFinal);
    EXPECT_EQ(WindowCorner(), kFinal);
    vctest::SaveScreenshot(test_, X11WindowOf(display)->window, c.w, c.h,
                           std::string("double_buffer_resized_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeptFrames,
                         testing::Values(SizeCase{"Shrink", 100, 80}, SizeCase{"Grow", 240, 180},
                                         SizeCase{"WiderAndLower", 200, 60}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// How a clip region set on bgpic 2 meets a change of its size.
struct RegionCase {
    const char* name;
    std::function<void(ResizeSession&)> change;
    bool ended;
};

class EndedRegions : public ResizeScreen<24>, public testing::WithParamInterface<RegionCase> {};

// A clip region that no longer fits after a resize or a scale stops being
// current, as if the script had ended it; it stays for the script, which
// can set it again once it fits. One that still fits stays current.
TEST_P(EndedRegions, AClipRegionThatNoLongerFitsIsEnded) {
    const RegionCase& c = GetParam();
    const StateRow plain{.name = "Plain"};
    OpenFor(plain);
    ASSERT_FALSE(HasFatalFailure());
    Ok("displaybgpic", {2});
    Ok("createclipregion", {1, BOX, 20, 20, kW - 30, kH - 30});
    Ok("setclipregion", {1});
    EXPECT_EQ(Call("readpixel", {5, 5}), ERR_PIXELRANGE);
    c.change(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(display->bgpic, GetBGPicState()->currentTarget);
    EXPECT_EQ(Call("readpixel", {5, 5}), c.ended ? 0 : ERR_PIXELRANGE);
    EXPECT_EQ(Call("plot", {5, 5, double(kFinal)}), 0);
    if (!c.ended) return;
    ASSERT_EQ(Call("readpixel", {5, 5}), 0);
    EXPECT_TRUE(Near(uint32_t(Num(1)), kFinal));
    EXPECT_EQ(display->drawLimits[3], display->bgpic->width - 1);
    EXPECT_EQ(Call("setclipregion", {1}), ERR_WRONGCLIPREG);
    Ok("changedisplaysize", {kW, kH});
    Ok("setclipregion", {1});
    EXPECT_EQ(Call("readpixel", {5, 5}), ERR_PIXELRANGE);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EndedRegions,
    testing::Values(RegionCase{"Shrink", [](ResizeSession& s) { s.Ok("changedisplaysize", {100, 80}); }, true},
                    RegionCase{"UserResize", [](ResizeSession& s) { s.UserResize(120, 90); }, true},
                    RegionCase{"Grow", [](ResizeSession& s) { s.Ok("changedisplaysize", {240, 180}); }, false},
                    // Showing it again would clear the region whatever its size.
                    RegionCase{"ScaledWhileNotShown",
                               [](ResizeSession& s) {
                                   s.Ok("createbgpic", {3, kW, kH, double(kPicture)});
                                   s.Ok("displaybgpic", {3});
                                   s.Ok("scalebgpic", {2, 100, 80});
                                   s.Ok("displaybgpic", {2});
                               },
                               true}),
    [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

class ShownAgain : public ResizeScreen<24> {};

// Showing a bgpic clears the clip region it was given when it was shown
// before; the region stays for the script, which can set it again.
TEST_F(ShownAgain, ShowingABGPicClearsItsClipRegion) {
    const StateRow plain{.name = "Plain"};
    OpenFor(plain);
    ASSERT_FALSE(HasFatalFailure());
    Ok("createbgpic", {3, kW, kH, double(kPicture)});
    Ok("displaybgpic", {2});
    Ok("createclipregion", {1, BOX, 20, 20, kW - 30, kH - 30});
    Ok("setclipregion", {1});
    EXPECT_EQ(Call("readpixel", {5, 5}), ERR_PIXELRANGE);
    Ok("displaybgpic", {3});
    Ok("displaybgpic", {2});
    ASSERT_EQ(GetBGPicState()->currentTarget, display->bgpic);
    EXPECT_EQ(display->bgpic->clipRegion, nullptr);
    EXPECT_EQ(display->drawLimits[3], kW - 1);
    Ok("plot", {5, 5, double(kFinal)});
    ASSERT_EQ(Call("readpixel", {5, 5}), 0);
    EXPECT_EQ(uint32_t(Num(1)), kFinal);
    Ok("setclipregion", {1});
    EXPECT_EQ(Call("readpixel", {5, 5}), ERR_PIXELRANGE);
}

// Sprites shown on a bgpic do not come back when it is shown again; the
// sprite can be shown anew.
TEST_F(ShownAgain, ShowingABGPicEmptiesItsSprites) {
    const StateRow plain{.name = "Plain"};
    OpenFor(plain);
    ASSERT_FALSE(HasFatalFailure());
    Ok("createbgpic", {3, kW, kH, double(kPicture)});
    Ok("displaybgpic", {2});
    Ok("createsprite", {1, BRUSH, 5});
    Ok("displaysprite", {1, 10, 10});
    Ok("displaybgpic", {3});
    Ok("displaybgpic", {2});
    EXPECT_EQ(display->bgpic->screenEntries, nullptr);
    auto at = [&](int x, int y) {
        SyncBackEnd();
        XSync(test_, False);
        const std::vector<uint32_t> shown = vctest::ReadDrawableArgb(test_, X11WindowOf(display)->window, kW, kH);
        return shown.empty() ? 0u : shown[size_t(y * kW + x)] & 0xFFFFFF;
    };
    EXPECT_EQ(at(20, 20), kOther);
    Ok("displaysprite", {1, 10, 10});
    EXPECT_EQ(at(20, 20), kDrawn);
}

// What the display is doing when SetDisplayAttributes turns layer scaling
// on, and the answer: layers switched on, or refused as EnableLayers
// refuses.
struct LayerModeCase {
    const char* name;
    std::function<void(ResizeSession&)> before;
    vcErrorCode code;
};

class LayerScalingSwitch : public ResizeScreen<24>, public testing::WithParamInterface<LayerModeCase> {};

// Layer scaling draws through layers: switching it on switches them on,
// and where layers cannot be switched on the display stays as it was.
TEST_P(LayerScalingSwitch, LayerScalingTurnsLayersOnOrIsRefused) {
    const LayerModeCase& c = GetParam();
    const StateRow plain{.name = c.name};
    OpenFor(plain);
    ASSERT_FALSE(HasFatalFailure());
    if (c.before) c.before(*this);
    ASSERT_FALSE(HasFatalFailure());
    const Kept scaling = Options({{"scalemode", 2}, {"scalewidth", kW * 5 / 4}, {"scaleheight", kH * 5 / 4}});
    EXPECT_EQ(Call("setdisplayattributes", {scaling}), c.code);
    if (c.code) {
        EXPECT_EQ(display->layersOn, 0u);
        EXPECT_EQ(display->layerScale, 0u);
        EXPECT_EQ(display->scaleWidth, 0);
        EXPECT_EQ(display->width, kW);
        return;
    }
    EXPECT_EQ(display->layersOn, 1u);
    EXPECT_EQ(display->layerScale, 1u);
    EXPECT_EQ(Call("disablelayers"), ERR_NODISLAYERS);
    EXPECT_EQ(Call("plot", {0, 0, double(kFinal)}), ERR_LAYERSUPPORT2);
}

INSTANTIATE_TEST_SUITE_P(
    States, LayerScalingSwitch,
    testing::Values(LayerModeCase{"Plain", nullptr, 0},
                    LayerModeCase{"LayersOn", [](ResizeSession& s) { s.Ok("enablelayers"); }, 0},
                    LayerModeCase{"DoubleBuffer", [](ResizeSession& s) { s.Ok("begindoublebuffer"); },
                                  ERR_ENDDOUBLEBUFFER},
                    LayerModeCase{"AsyncDraw",
                                  [](ResizeSession& s) {
                                      s.Ok("displaybrushfx", {5, 10, 10, s.Options({{"type", 1}, {"async", 1}})});
                                  },
                                  ERR_LAYERSWITCH},
                    LayerModeCase{"Sprite",
                                  [](ResizeSession& s) {
                                      s.Ok("createsprite", {1, BRUSH, 5});
                                      s.Ok("displaysprite", {1, 10, 10});
                                  },
                                  ERR_NOSPRITES},
                    LayerModeCase{"SelectedBrush", [](ResizeSession& s) { s.Ok("selectbrush", {5}); }, ERR_LAYERSON}),
    [](const testing::TestParamInfo<LayerModeCase>& info) { return std::string(info.param.name); });

}  // namespace resizestates
