// Objects a layer transition draws, changed while it runs as a draw
// object: every command that rewrites the pictures of a brush, anim, text
// object or bgpic (shown as a part) is refused (1314) until the transition
// ends, the transition never reads freed pictures, and its end shows the
// scene as it is. One table of transitions (state) and one of changes
// (operation); each cell is one test.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/errors/error_codes.h"
#include "layers/transition/layer_async_fixture.h"
#include "media/anim/anim_library.h"
#include "scene/display_buffers.h"
#include "support/allocation_budget.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace transitiontest {
namespace {

// The object a change works on, and how the layer shows it.
enum class Shown { BRUSH, MASKED_BRUSH, ANIM, TEXT_OBJECT, BGPIC };

// A command on object 1 (its arguments, all numbers).
struct ObjectChange {
    const char* name;
    Shown kind;
    const char* command;
    std::vector<double> args;
};

const ObjectChange kChanges[] = {
    {"ScaleBrush", Shown::BRUSH, "scalebrush", {1, 30, 24}},
    {"RotateBrush", Shown::BRUSH, "rotatebrush", {1, 30}},
    {"TransformBrush", Shown::BRUSH, "transformbrush", {1, 1, 0.5, 0, 1}},
    {"CropBrush", Shown::BRUSH, "cropbrush", {1, 2, 2, 10, 8}},
    {"PerspectiveDistortBrush", Shown::BRUSH, "perspectivedistortbrush", {1, 0, 0, 30, 2, 28, 20, 2, 16}},
    {"ArcDistortBrush", Shown::BRUSH, "arcdistortbrush", {1, 90}},
    {"PolarDistortBrush", Shown::BRUSH, "polardistortbrush", {1}},
    {"BarrelDistortBrush", Shown::BRUSH, "barreldistortbrush", {1, 0.2, 0.1, 0.1, 0.6}},
    {"ChangeBrushTransparency", Shown::BRUSH, "changebrushtransparency", {1, 30}},
    {"InvertBrush", Shown::BRUSH, "invertbrush", {1}},
    {"FreeBrush", Shown::BRUSH, "freebrush", {1}},
    {"CreateBrushOntoTheId", Shown::BRUSH, "createbrush", {1, 8, 8, 0}},
    {"TrimBrush", Shown::MASKED_BRUSH, "trimbrush", {1}},
    {"SetBrushTransparency", Shown::MASKED_BRUSH, "setbrushtransparency", {1, 0}},
    {"DeleteMask", Shown::MASKED_BRUSH, "deletemask", {1}},
    {"ScaleAnim", Shown::ANIM, "scaleanim", {1, 30, 24}},
    {"ModifyAnimFrames", Shown::ANIM, "modifyanimframes", {1, -1, 1}},
    {"FreeAnim", Shown::ANIM, "freeanim", {1}},
    {"ScaleTextObject", Shown::TEXT_OBJECT, "scaletextobject", {1, 40, 30}},
    {"RotateTextObject", Shown::TEXT_OBJECT, "rotatetextobject", {1, 30}},
    {"FreeTextObject", Shown::TEXT_OBJECT, "freetextobject", {1}},
    {"ScaleBGPic", Shown::BGPIC, "scalebgpic", {1, 30, 24}},
    {"FreeBGPic", Shown::BGPIC, "freebgpic", {1}},
};

// An asynchronous layer transition, on the first display or a second one.
struct LayerTransition {
    const char* verb;  // showlayerfx, hidelayerfx, removelayerfx
    int32_t effect;
    bool secondDisplay;
};

std::vector<LayerTransition> Transitions() {
    std::vector<LayerTransition> all;
    for (const char* verb : {"showlayerfx", "hidelayerfx", "removelayerfx"})
        for (int32_t effect : {1, 30, 60, 84, 100, 115, 134, 139}) all.push_back({verb, effect, false});
    for (const char* verb : {"showlayerfx", "hidelayerfx", "removelayerfx"}) all.push_back({verb, 30, true});
    return all;
}

struct ChangeCell {
    LayerTransition transition;
    ObjectChange change;
};

std::vector<ChangeCell> Cells() {
    std::vector<ChangeCell> cells;
    for (const LayerTransition& t : Transitions())
        for (const ObjectChange& c : kChanges) cells.push_back({t, c});
    return cells;
}

std::string Describe(const ChangeCell& c) {
    std::string verb = c.transition.verb;
    verb = verb.substr(0, verb.size() - 7);  // "show", "hide", "remove"
    return verb + std::to_string(c.transition.effect) + (c.transition.secondDisplay ? "_Display2_" : "_") +
           c.change.name;
}
std::string CellName(const testing::TestParamInfo<ChangeCell>& info) { return Describe(info.param); }
void PrintTo(const ChangeCell& c, std::ostream* os) { *os << Describe(c); }

class ObjectUnderTransition : public LayerAsyncSession {
protected:
    void SetUp() override {
        LayerAsyncSession::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenAnimLibrary(L), 0);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitFonts(L), 0);
        display->layersOn = 1;
    }
    void TearDown() override {
        FreeAllAsyncDraws(L);
        if (second) {
            FreeDisplayLayers(L, secondPicture, 1, 1);
            FreeDisplayBGBuffers(second);
            second->bgpic = nullptr;
            GetDisplayListState()->currentDisplay = display;
            GetBGPicState()->currentTarget = bgpic;
        }
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllText(L);
        LayerAsyncSession::TearDown();
    }
    // A second 64 x 64 display showing a bgpic of its own, made current.
    void UseSecondDisplay() {
        second = NewDisplay(2, kScreen, kScreen);
        ASSERT_EQ(CreateBGPic(L, {0, reinterpret_cast<void*>(2)}, kScreen, kScreen, 0x203040, &secondPicture), 0);
        second->bgpic = secondPicture;
        second->layersOn = 1;
        ASSERT_EQ(InitDisplayBGBuffers(second, secondPicture), 0);
        GetDisplayListState()->currentDisplay = second;
        GetBGPicState()->currentTarget = secondPicture;
    }
    vcDisplay* Current() { return GetDisplayListState()->currentDisplay; }
    vcBGPic* Target() { return GetBGPicState()->currentTarget; }

    // Object 1 of the kind, shown as layer 1 at (4, 6).
    void ShowObject(Shown kind) {
        switch (kind) {
        case Shown::BRUSH:
        case Shown::MASKED_BRUSH:
            MakePictureBrush(1, 20, 16, kind == Shown::MASKED_BRUSH);
            Ok("displaybrush", {1, 4, 6});
            break;
        case Shown::ANIM:
            brushtest::MakeTestAnim({1, nullptr}, 20, 16, {0xC04020, 0x2080C0});
            Ok("displayanimframe", {1, 4, 6, 1});
            break;
        case Shown::TEXT_OBJECT:
            Ok("setfontstyle", {64, 0xFFFF00, 1});  // EDGE: a mask with holes
            Ok("createtextobject", {1, "Hi"});
            Ok("displaytextobject", {1, 4, 6});
            break;
        case Shown::BGPIC:  // the whole picture as a part, scaled before
            Ok("createbgpic", {1, 10, 8, 0xC04020});
            Ok("scalebgpic", {1, 20, 16});
            Ok("displaybgpicpart", {1, 0, 0, 20, 16, 4, 6});
            break;
        }
    }
    vcErrorCode Change(const ObjectChange& c) {
        std::vector<Arg> args(c.args.begin(), c.args.end());
        return Call(c.command, args);
    }
    // What RedrawLayerArea makes of the whole target now.
    Frame Composed() {
        vcDisplay* d = Current();
        RedrawLayerArea(L, d, Target(), d->compositionBuffer, 0, 0, kScreen, kScreen, 0);
        Frame f(size_t(kScreen * kScreen));
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x)
                f[size_t(y * kScreen + x)] = ReadMaskOrPixel(d->compositionBuffer, x, y, 0) & 0xFFFFFF;
        return f;
    }
    Kept Start(const char* verb, int32_t effect) {
        Ok(verb, {1, Options({{"type", effect}, {"speed", 5}, {"async", 1}})});
        PushValue(L, 1);
        return Keep();
    }

    vcDisplay* second = nullptr;
    vcBGPic* secondPicture = nullptr;
};

class ObjectChangeTable : public ObjectUnderTransition, public testing::WithParamInterface<ChangeCell> {};

TEST_P(ObjectChangeTable, RefusedWhileTheTransitionDrawsAndAcceptedAfter) {
    const ChangeCell& c = GetParam();
    if (c.transition.secondDisplay) UseSecondDisplay();
    ShowObject(c.change.kind);
    const bool show = std::string(c.transition.verb) == "showlayerfx";
    if (show) Ok("hidelayer", {1});
    screen = Composed();
    const Kept handle = Start(c.transition.verb, c.transition.effect);
    Ok("asyncdrawframe", {handle});
    EXPECT_EQ(Change(c.change), ERR_LOCKEDOBJ);
    ASSERT_GT(RunToEnd(handle), 0);
    // The layer ends as the transition leaves it, and the window shows the
    // scene as it is.
    const vcLayer* layer = Target()->layers.head;
    if (std::string(c.transition.verb) == "removelayerfx") {
        EXPECT_EQ(layer, nullptr);
    } else {
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->hidden, show ? 0 : 1);
    }
    EXPECT_EQ(screen, Composed());
    EXPECT_EQ(Change(c.change), 0);
}

INSTANTIATE_TEST_SUITE_P(Cells, ObjectChangeTable, testing::ValuesIn(Cells()), CellName);

// Every way a transition ends gives the object back: a scaled brush is
// accepted after it. Closing the display, switching its bgpic and shutting
// down free every draw object ("freed").
enum class EndKind { COMPLETED, FINISHED, CANCELLED, FREED };

class ObjectLockEnds : public ObjectUnderTransition {};

TEST_F(ObjectLockEnds, EveryEndReleasesTheObject) {
    const struct {
        const char* name;
        EndKind kind;
    } ends[] = {{"completed", EndKind::COMPLETED},
           {"finished", EndKind::FINISHED},
           {"cancelled", EndKind::CANCELLED},
           {"freed", EndKind::FREED}};
    for (const auto& e : ends) {
        MakePictureBrush(1, 20, 16, false);
        Ok("displaybrush", {1, 4, 6});
        const Kept handle = Start("hidelayerfx", 30);
        Ok("asyncdrawframe", {handle});
        ASSERT_EQ(Call("scalebrush", {1, 30, 24}), ERR_LOCKEDOBJ) << e.name;
        switch (e.kind) {
        case EndKind::COMPLETED: RunToEnd(handle); break;
        case EndKind::FINISHED: Ok("finishasyncdraw", {handle}); break;
        case EndKind::CANCELLED: Ok("cancelasyncdraw", {handle}); break;
        case EndKind::FREED: FreeAllAsyncDraws(L); break;
        }
        EXPECT_EQ(Call("scalebrush", {1, 30, 24}), 0) << e.name;
        FreeDisplayLayers(L, bgpic, 1, 1);
        Ok("freebrush", {1});
    }
}

TEST_F(ObjectLockEnds, ARunInsideTheCommandHoldsTheObjectForItsFrames) {
    MakePictureBrush(1, 20, 16, false);
    Ok("displaybrush", {1, 4, 6});
    Ok("hidelayer", {1});
    vcErrorCode during = 0;
    onFrame = [&](vcTransition*) {
        if (!during) during = Call("scalebrush", {1, 30, 24});
    };
    Ok("showlayerfx", {1, Options({{"type", 30}, {"speed", 5}})});
    EXPECT_EQ(during, ERR_LOCKEDOBJ);
    EXPECT_EQ(Call("scalebrush", {1, 30, 24}), 0);
}

TEST_F(ObjectLockEnds, AFailedSetUpReleasesTheObject) {
    // The brush fits the budget; the layer's transition images do not.
    MakePictureBrush(1, 40, 40, false);
    Ok("displaybrush", {1, 4, 6});
    {
        vctest::AllocationBudget budget(40 * 40 * 4 - 1);
        EXPECT_EQ(Call("hidelayerfx", {1, Options({{"type", 30}, {"async", 1}})}), ERR_BITMAP);
    }
    EXPECT_EQ(Call("scalebrush", {1, 30, 24}), 0);
}

// A layer replaced mid-way (a new "id") moves the lock to the object the
// new layer shows; the old object, freed by the script and kept alive only
// by the old layer, goes with it.
TEST_F(ObjectLockEnds, TheLockFollowsAReplacedLayer) {
    MakePictureBrush(1, 20, 16, false);
    MakePictureBrush(2, 20, 16, true);
    Ok("displaybrush", {1, 4, 6});
    Ok("freebrush", {1});  // shown still, under an automatic id
    const Kept handle = Start("hidelayerfx", 30);
    Ok("asyncdrawframe", {handle});
    Ok("setlayerstyle", {1, Options({{"id", 2}})});
    EXPECT_EQ(Call("scalebrush", {2, 30, 24}), ERR_LOCKEDOBJ);
    RunToEnd(handle);
    EXPECT_EQ(Call("scalebrush", {2, 30, 24}), 0);
}

}  // namespace
}  // namespace transitiontest
