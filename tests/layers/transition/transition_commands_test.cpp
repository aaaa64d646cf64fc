// The ten commands: their argument forms, the engine's refusals, and how a
// run ends on a quit, a resize or a failing step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "brush/bgpic_create.h"
#include "core/runtime/memory.h"
#include "core/vm/interp.h"
#include "display/events/event_intake.h"
#include "layers/transition/transition_fixture.h"
#include "layers/transition/transition_registry.h"
#include "scene/layer_lookup.h"
#include "scene/output_selection.h"
#include "text/font_cache.h"
#include "text/text_library.h"

namespace transitiontest {
namespace {

// Adds one recorder to the shared fixture. onFrame holds a single hook, so a test that installs
// its own replaces the recorder, and the frames and the display state come from TransitionTest.
class TransitionCommandTest : public TransitionTest {
protected:
    // The effect ids the frames ran with.
    std::vector<int32_t> Effects() {
        std::vector<int32_t> ids;
        // A run reports step 1 when it starts, so the member effects gains one id per run, in the
        // order of the commands. A run restarted from its first step would be counted again.
        onFrame = [this](vcTransition* ctx) {
            if (ctx->stepIndex == 1) effects.push_back(ctx->effect);
        };
        return ids;
    }
    std::vector<int32_t> effects;
};

// The table's dx of 50 replaces the x of 10 from the arguments, while y stays 20 because no dy is
// given.
TEST_F(TransitionCommandTest, OptionsMoveTheBrushAndPickTheEffect) {
    MakePictureBrush(1, 8, 6, false);
    Effects();
    Ok("displaybrushfx", {1, 10, 20, Options({{"type", 83}, {"dx", 50}})});
    EXPECT_EQ(effects, std::vector<int32_t>{83});
    // The box of this one colour is a single pixel, which places the picture's top left corner at
    // (50, 20). The far corner of the 8 x 6 picture is then (50 + 7, 20 + 5), checked next, and
    // the place from the arguments must have stayed black.
    EXPECT_EQ(Box(display->backgroundBuffer, PictureColour(0, 0) & 0xFFFFFF), (std::vector<int32_t>{50, 20, 50, 20}));
    EXPECT_EQ(Picture(57, 25), PictureColour(7, 5) & 0xFFFFFF);
    EXPECT_EQ(Picture(10, 20), 0u);
}

TEST_F(TransitionCommandTest, LegacyArgumentsAndWholePictureEffectsOnABrush) {
    MakePictureBrush(1, 8, 6, false);
    Effects();
    // In the legacy form the numbers after the effect are speed and parameter, here both left at
    // -1.
    Ok("displaybrushfx", {1, 0, 0, 32, -1, -1});
    Ok("displaybrushfx", {1, 0, 0, 74});  // HOPENGATE needs the whole picture: HSTRIPES
    Ok("displaybrushfx", {1, 0, 0, Options({{"type", 113}})});
    EXPECT_EQ(effects.size(), 3u);
    EXPECT_EQ(effects[0], 32);
    EXPECT_EQ(effects[1], 0);
    // For type 113 the test fixes no replacement id, just the rule that a brush does not run a
    // whole-picture effect.
    EXPECT_FALSE(IsFullPictureEffect(effects[2]));
}

// Pairs such as 39 and 89 swap in both directions when a layer is hidden, while 0 and 83 have no
// partner and run as asked.
TEST_F(TransitionCommandTest, HidingRunsTheReversePartner) {
    struct Case {
        int32_t asked, ran;
    } cases[] = {{39, 89}, {89, 39}, {32, 33}, {30, 31}, {0, 0}, {83, 83}};
    display->layersOn = 1;
    MakePictureBrush(1, 8, 6, false);
    Effects();
    for (const Case& c : cases) {
        Ok("displaybrush", {1, 5, 5});
        Ok("hidelayerfx", {1, c.asked});
        // The layer is still there after the hide. Removing it makes the next displaybrush the new
        // layer 1, so the fixed number in hidelayerfx keeps pointing at a visible layer.
        Ok("removelayer", {1});
    }
    ASSERT_EQ(effects.size(), 6u);
    for (size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(effects[i], cases[i].ran) << cases[i].asked;
}

// Three layers are stacked from back to front: brush 5 at x 0, brush 1 at x 20 and brush 5 at x
// 40. The middle one gets the name, and the two of brush 5 give undofx a level to choose by.
TEST_F(TransitionCommandTest, ShowLayerFXByNameAndUndoFX) {
    display->layersOn = 1;
    MakePictureBrush(1, 8, 6, false);
    MakePictureBrush(5, 4, 4, false);
    Ok("displaybrush", {5, 0, 0});
    Ok("displaybrush", {1, 20, 20});
    Ok("displaybrush", {5, 40, 40});
    Ok("setlayername", {2, "one"});
    Ok("hidelayer", {"one"});
    Ok("showlayerfx", {"one", 32});
    EXPECT_EQ(bgpic->layers.head->next->hidden, 0);
    EXPECT_EQ(Call("showlayerfx", {"none", 32}), ERR_FINDLAYER);
    // Brush 6 has no layer at all, and brush 5 has two, so asking for its third fails with the
    // same code.
    EXPECT_EQ(Call("undofx", {3, 6, 32}), ERR_FINDARRAY);
    EXPECT_EQ(Call("undofx", {3, 5, 32, -1, -1, 3}), ERR_FINDARRAY);
    // undolevel 2: the second layer of brush 5 from the front, the back one.
    Ok("undofx", {3, 5, 30, -1, -1, 2});
    ASSERT_EQ(CountLayers(bgpic), 2);
    // With the layer at x 0 gone, brush 1's layer at x 20 has moved up to the head of the list.
    EXPECT_EQ(bgpic->layers.head->displayPlacement->screenX, 20);
    Ok("undofx", {3, 5, Options({{"type", 31}})});
    ASSERT_EQ(CountLayers(bgpic), 1);
    display->layersOn = 0;
    // One layer of brush 1 still exists here, so the refusal comes from layersOn being 0 and not
    // from a failed lookup.
    EXPECT_EQ(Call("undofx", {3, 1}), ERR_NOLAYERS);
    EXPECT_EQ(Call("showlayerfx", {1}), ERR_NOLAYERS);
}

// The bgpic has no layers yet, so 3 lies past the end, and 0 is out of range because layer numbers
// start at 1.
TEST_F(TransitionCommandTest, LayerCommandsCheckTheirLayer) {
    display->layersOn = 1;
    EXPECT_EQ(Call("hidelayerfx", {3, 0}), ERR_LAYERRANGE);
    EXPECT_EQ(Call("removelayerfx", {0, 0}), ERR_LAYERRANGE);
}

TEST_F(TransitionCommandTest, BGPicWithKeyColourOrAsyncIsRefused) {
    vcBGPic* keyed = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 64, 64, 0x00FF00, &keyed), 0);
    keyed->keyColor = 0x00FF00;
    EXPECT_EQ(Call("displaytransitionfx", {5, 32}), ERR_WRONGUSAGE);
    EXPECT_EQ(display->bgpic, bgpic);
    // Taking the key colour away again leaves async as the sole reason for the second refusal.
    // Both refusals come before the first frame and leave the old bgpic shown.
    keyed->keyColor = 0xFFFFFFFF;
    EXPECT_EQ(Call("displaytransitionfx", {5, Options({{"async", 1}})}), ERR_WRONGUSAGE);
    EXPECT_EQ(display->bgpic, bgpic);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TransitionCommandTest, DisplayTransitionFXShowsTheNewBGPic) {
    vcBGPic* next = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 64, 64, 0x336699, &next), 0);
    SyncMirror();
    Ok("displaytransitionfx", {5, 32, 8});
    EXPECT_EQ(display->bgpic, next);
    ASSERT_EQ(frames.size(), 8u);  // 64 rows, 9 a step, the last band moved back
    // The first band covers rows 0 to 8, so row 9 still has the old black. Seven bands reach row
    // 62, and the eighth is moved back to rows 55 to 63 to stay inside the picture.
    EXPECT_EQ(frames[0][size_t(8 * kScreen)], 0x336699u);
    EXPECT_EQ(frames[0][size_t(9 * kScreen)], 0u);
    for (uint32_t pixel : screen) ASSERT_EQ(pixel, 0x336699u);
    EXPECT_EQ(Picture(63, 63), 0x336699u);
}

TEST_F(TransitionCommandTest, ClearScreenFillsWithTheColour) {
    SyncMirror();
    Ok("clearscreen", {38, 0xFF0000, 4});
    ASSERT_EQ(frames.size(), 16u);
    for (uint32_t pixel : screen) ASSERT_EQ(pixel, 0xFF0000u);
    // The command shows a bgpic of its own in place of the fixture's, and that one carries the
    // deferredDelete mark.
    EXPECT_NE(display->bgpic, bgpic);
    EXPECT_EQ(display->bgpic->deferredDelete, 1u);
    // The type argument wins over the table's.
    Ok("clearscreen", {32, 0, Options({{"type", 0}, {"speed", 16}})});
    // frames still holds the 16 of the first run, so they are taken off. At speed 16 the 64 rows
    // need 64 / 16 = 4 steps.
    EXPECT_EQ(frames.size() - 16, 4u);
    for (uint32_t pixel : screen) ASSERT_EQ(pixel, 0u);
}

TEST_F(TransitionCommandTest, BGPicPartTakesItsSizeFromThePicture) {
    vcBGPic* source = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 40, 30, 0x00FF00, &source), 0);
    // Asked for 100 x 100 at (30, 20): only the 10 x 10 inside the bgpic.
    Ok("displaybgpicpartfx", {5, 30, 20, 100, 100, 83, 2});
    // No destination is given, so the part appears at its own source coordinates: 10 x 10 pixels
    // from (30, 20) to (39, 29).
    EXPECT_EQ(Box(display->backgroundBuffer, 0x00FF00), (std::vector<int32_t>{30, 20, 39, 29}));
    Ok("displaybgpicpartfx", {5, 0, 0, 4, 4, Options({{"type", 38}, {"dx", 60}, {"dy", 1}})});
    // With dx 60 and dy 1 the 4 x 4 part covers (60, 1) to (63, 4), and (62, 2) lies inside it.
    EXPECT_EQ(Picture(62, 2), 0x00FF00u);
    // Ten arguments, up to the destination, are accepted further down; the eleventh is what gets
    // refused. The lock taken on the source must be released on this path as well.
    EXPECT_EQ(Call("displaybgpicpartfx", {5, 0, 0, 4, 4, 83, -1, -1, 0, 0, 1}), ERR_WRONGUSAGE);
    EXPECT_EQ(source->lockCount, 0u);
    // With layers on the part becomes a layer, shown by the effect.
    display->layersOn = 1;
    Ok("displaybgpicpartfx", {5, 0, 0, 10, 8, 32, -1, -1, 3, 4});
    ASSERT_EQ(CountLayers(bgpic), 1);
    EXPECT_EQ(bgpic->layers.head->hidden, 0);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->screenX, 3);
    // The 10 x 8 part at (3, 4) ends at (12, 11), so this is its last pixel and shows that the run
    // got to the end.
    EXPECT_EQ(screen[size_t(11 * kScreen + 12)], 0x00FF00u);
    EXPECT_EQ(source->lockCount, 0u);
}

// While another brush is selected for output the command refuses and keeps that selection. When
// the selected brush is the one to be shown, the command ends the selection itself and draws on
// the display.
TEST_F(TransitionCommandTest, SelectionsOfTheOutput) {
    MakePictureBrush(1, 8, 6, false);
    MakePictureBrush(2, 8, 6, false);
    Ok("selectbrush", {2});
    EXPECT_EQ(Call("displaybrushfx", {1, 0, 0, 32}), ERR_SELECTBRUSH);
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_BRUSH));
    Ok("endselect");
    Ok("selectbrush", {1});
    Ok("displaybrushfx", {1, 3, 4, 32});
    EXPECT_EQ(display->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
    EXPECT_EQ(Picture(3, 4), PictureColour(0, 0) & 0xFFFFFF);
}

TEST_F(TransitionCommandTest, ArgumentErrors) {
    MakePictureBrush(1, 8, 6, false);
    struct Case {
        const char* command;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    const Kept badType = Fields({{"type", "x"}});
    const Kept table = Options({{"type", 0}});
    const std::vector<Case> cases = {
        {"displaybrushfx", {1, 0}, ERR_MISSINGPARAMTR},
        {"displaybrushfx", {1, 0, 0, 1, 1, 1, 1}, ERR_TOOMANYARGS},
        {"displaybrushfx", {1, 0, 0, badType}, ERR_NUMTABLEARG},
        {"displaybrushfx", {1, 0, 0, table, 1}, ERR_NUMEXPECTED},
        {"displaybrushfx", {9, 0, 0}, ERR_FINDBRUSH},
        {"displaybrushfx", {1, 0, 0, GetEffectCount() + 1}, ERR_WRONGUSAGE},
        {"displaybrushfx", {1, 0, 0, -1}, ERR_WRONGUSAGE},
        {"displaytextobjectfx", {1, 0, 0}, ERR_FINDTEXTOBJECT},
        {"displaytransitionfx", {}, ERR_MISSINGPARAMTR},
        {"displaytransitionfx", {9}, ERR_FINDBGPIC},
        {"getrandomfx", {}, ERR_MISSINGPARAMTR},
        {"clearscreen", {}, ERR_MISSINGPARAMTR},
        {"showlayerfx", {1, 0, 0, 0, 0}, ERR_TOOMANYARGS},
    };
    // The refusals come from different depths: some before brush 1 is looked up, others once it is
    // known. The lock count after the loop shows that none of them leaves the brush locked.
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    EXPECT_EQ(Brush(1)->lockCount, 0u);
    display->layersOn = 1;
    // Layers have to be on, or the answer would be ERR_NOLAYERS. No layer 1 exists either, so
    // bgpicemu without its bgpic is reported before the layer is looked up.
    EXPECT_EQ(Call("showlayerfx", {1, Fields({{"bgpicemu", 1}})}), ERR_MISSINGPARAMTR);
}

// A picture wholly off the display, however far, shows nothing with any
// effect, with the layers off and on; a scroll from outside still ends.
TEST_F(TransitionCommandTest, APictureFarOffTheDisplayShowsNothingWithEveryEffect) {
    // The brush is 8 x 6, so x = -8 puts its last column at -1, just off the left edge, and x =
    // kScreen starts just past the right one. At INT32_MAX - 7 the last column is INT32_MAX
    // itself, where computing x + width in 32 bits would overflow.
    MakePictureBrush(1, 8, 6, false);
    const struct {
        int32_t x, y;
    } places[] = {{INT32_MAX, 0},         {0, INT32_MAX}, {INT32_MIN, 0},         {0, INT32_MIN},
                  {INT32_MAX, INT32_MAX}, {-8, 10},       {INT32_MAX - 7, INT32_MIN}, {kScreen, 0}};
    for (int layers : {0, 1}) {
        display->layersOn = layers;
        for (const auto& at : places) {
            SyncMirror();
            const std::vector<uint32_t> before = screen;
            for (int32_t effect = 0; effect < GetEffectCount() - 1; ++effect) {
                ASSERT_EQ(Call("displaybrushfx", {1, at.x, at.y, Options({{"type", effect}, {"speed", 1000}})}), 0)
                    << "effect " << effect << " at " << at.x << ", " << at.y << ", layers " << layers;
                EXPECT_EQ(screen, before) << "effect " << effect << " at " << at.x << ", " << at.y << ", layers "
                                          << layers;
            }
            // With layers on, the calls leave unseen layers of the brush behind. They are dropped
            // before the next place is tried.
            if (layers) Ok("freelayers", {});
        }
    }
}

// Every command with every effect at the ends of the speed and parameter
// range: each run ends without undefined behaviour, in a bounded number of
// frames (a run past the bound is stopped by a quit and fails the test).
class ExtremeTransitionArguments : public TransitionCommandTest {
protected:
    // Text objects are among the commands under test, so the text library is opened on the globals
    // table before the fonts are set up. Clearing the stack in between lets the commands start
    // from an empty one.
    void SetUp() override {
        TransitionCommandTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitFonts(L), 0);
    }
    // The text objects are freed while the state L still exists, before the base class takes it
    // down.
    void TearDown() override {
        FreeAllText(L);
        TransitionCommandTest::TearDown();
    }
    // CROSSFADE at speed 1 takes 511 frames, the most of any effect here; a
    // run past the bound is stopped by a quit and fails its check.
    static constexpr size_t kMostFrames = 1000;
    void StopRunaways() {
        // The hook counts on the caller to clear frames before a run and to withdraw the quit
        // after it. Without the first, frames of earlier runs would add up to the bound; without
        // the second, a stopped run would cut short the ones after it. A stopped run has more than
        // kMostFrames frames, so the check on the count fails.
        onFrame = [this](vcTransition*) {
            if (frames.size() > kMostFrames) SetQuitRequested(1);
        };
    }
};

TEST_F(ExtremeTransitionArguments, EveryCommandEndsWithExtremeSpeedsAndParameters) {
    // The last value, 2^32 - 1, fits an unsigned 32-bit integer but not a signed one, so it tests
    // the conversion from the script's double as well as the range.
    const double extremes[] = {double(INT32_MIN), -4, 0, 1, double(INT32_MAX), 4294967295.0};
    struct Setting {
        double speed, parameter;
    };
    std::vector<Setting> settings;
    // Three settings per value: the extreme as speed with a random parameter, as parameter with
    // speed -1, and as both. Six values make 18 runs for one command and effect.
    for (double v : extremes) {
        settings.push_back({v, RANDOMPARAMETER});
        settings.push_back({-1, v});
        settings.push_back({v, v});
    }
    MakePictureBrush(1, 8, 6, false);
    Ok("createtextobject", {1, "Hi"});
    for (int32_t id : {5, 6, 7}) {
        vcBGPic* made = nullptr;
        ASSERT_EQ(CreateBGPic(L, {id, nullptr}, kScreen, kScreen, 0x336699 * uint32_t(id), &made), 0);
    }
    StopRunaways();
    struct Command {
        const char* name;
        int layers;             // 1: a layer of brush 1 first, 2: that layer hidden
        std::vector<Arg> args;  // the options table follows
    };
    // Commands that show another bgpic come last: the layer ones work on
    // the fixture's.
    const Command commands[] = {
        {"displaybrushfx", 0, {1, 5, 5}},
        {"displaybrushfx", 1, {1, 5, 5}},
        {"displaytextobjectfx", 0, {1, 3, 3}},
        {"displaybgpicpartfx", 0, {5, 2, 2, 30, 20}},
        {"displaybgpicpartfx", 1, {5, 2, 2, 30, 20}},
        {"showlayerfx", 2, {1}},
        {"hidelayerfx", 1, {1}},
        {"removelayerfx", 1, {1}},
        {"undofx", 1, {OBJTYPE_BRUSH, 1}},
        {"displaytransitionfx", 0, {6}},
        {"clearscreen", 0, {}},
    };
    int32_t shown = 6;
    for (const Command& c : commands) {
        for (int32_t effect = 0; effect < GetEffectCount() - 1; ++effect) {
            if (effect == FX_UNNAMED) continue;  // one of the others, at random
            for (const Setting& s : settings) {
                display->layersOn = c.layers != 0;
                // The layer is rebuilt for each setting, because removelayerfx and undofx use it
                // up and hidelayerfx leaves it hidden.
                if (c.layers) {
                    Ok("freelayers", {});
                    Ok("displaybrush", {1, 5, 5});
                }
                if (c.layers == 2) Ok("hidelayer", {1});
                std::vector<Arg> args = c.args;
                if (std::string(c.name) == "displaytransitionfx") {
                    // Switching between bgpics 6 and 7 means a run does not ask for the picture it
                    // showed last. The first run gets 7, since shown starts at 6, and this
                    // replaces the 6 in the command table.
                    shown = shown == 6 ? 7 : 6;
                    args = {shown};
                }
                // The effect goes in as the first argument too, and the options table appended
                // below names the same type.
                if (std::string(c.name) == "clearscreen") args = {effect, 0x102030};
                args.push_back(Options({{"type", effect}, {"speed", s.speed}, {"parameter", s.parameter}}));
                frames.clear();
                const vcErrorCode err = Call(c.name, args);
                SetQuitRequested(0);
                // The mover of the SCROLL effects takes the speed as it is
                // and refuses what is no speed of its own.
                const bool scroll = effect >= FX_SCROLLLEFT && effect <= FX_SCROLLNORTHWEST;
                // Speeds -3 to -1 are accepted by the SCROLL effects besides those from 1 up. So
                // -4, 0 and INT32_MIN are refused there, while the other effects take them and
                // finish with 0.
                const bool namedSpeed = s.speed >= -3 && s.speed <= -1;
                EXPECT_EQ(err, scroll && s.speed < 1 && !namedSpeed ? ERR_WRONGUSAGE : 0)
                    << c.name << " effect " << effect << " speed " << s.speed << " parameter " << s.parameter << ": "
                    << Message(err);
                EXPECT_LE(frames.size(), kMostFrames)
                    << c.name << " effect " << effect << " speed " << s.speed << " parameter " << s.parameter;
            }
        }
        if (c.layers) Ok("freelayers", {});
    }
}

// A speed that is no number would run at the slowest step: every command
// refuses it, in its options table and in its legacy arguments alike.
TEST_F(ExtremeTransitionArguments, EveryCommandRefusesASpeedOfNaN) {
    // Comparisons with NaN are false, so a check of the form speed < 1 lets it through, and it has
    // to be tested for by itself.
    const double nan = std::nan("");
    MakePictureBrush(1, 8, 6, false);
    Ok("createtextobject", {1, "Hi"});
    vcBGPic* made = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, kScreen, kScreen, 0x336699, &made), 0);
    StopRunaways();
    struct Command {
        const char* name;
        int layers;                   // 1: a layer of brush 1 first, 2: that layer hidden
        std::vector<Arg> args;        // before the effect
        std::vector<Arg> legacyTail;  // the legacy form after the arguments: type, speed, parameter
    };
    const Command commands[] = {
        {"displaybrushfx", 0, {1, 5, 5}, {0, nan}},
        {"displaytextobjectfx", 0, {1, 3, 3}, {0, nan}},
        {"displaybgpicpartfx", 0, {5, 2, 2, 30, 20}, {0, nan}},
        {"showlayerfx", 2, {1}, {0, nan}},
        {"hidelayerfx", 1, {1}, {0, nan}},
        {"removelayerfx", 1, {1}, {0, nan}},
        {"undofx", 1, {OBJTYPE_BRUSH, 1}, {0, nan}},
        {"displaytransitionfx", 0, {5}, {0, nan}},
        {"clearscreen", 0, {0, 0x102030}, {nan}},
    };
    for (const Command& c : commands) {
        // Both forms share the leading arguments. The table form appends an options table, the
        // legacy form its tail, which for clearscreen is the speed alone because type and colour
        // already come first.
        for (bool table : {true, false}) {
            display->layersOn = c.layers != 0;
            if (c.layers) {
                Ok("freelayers", {});
                Ok("displaybrush", {1, 5, 5});
            }
            if (c.layers == 2) Ok("hidelayer", {1});
            std::vector<Arg> args = c.args;
            if (table) args.push_back(Options({{"type", 0}, {"speed", nan}}));
            else args.insert(args.end(), c.legacyTail.begin(), c.legacyTail.end());
            frames.clear();
            EXPECT_EQ(Call(c.name, args), ERR_WRONGUSAGE) << c.name << (table ? " options" : " arguments");
            SetQuitRequested(0);
            // The refusal has to come before the first step, so not one frame may have been shown.
            EXPECT_TRUE(frames.empty()) << c.name;
        }
        if (c.layers) Ok("freelayers", {});
    }
}

// A part of a bgpic at the ends of the range of its place and size, with
// every effect: cut to the bgpic, or nothing to show.
TEST_F(ExtremeTransitionArguments, EveryEffectEndsWithExtremePartsOfABGPic) {
    const double extremes[] = {double(INT32_MIN), -4, 0, 1, double(INT32_MAX), 4294967295.0};
    struct Part {
        double x, y, width, height;
    };
    std::vector<Part> parts;
    // The 36 pairs of values serve twice, once as the place of a 30 x 20 part and once as the size
    // of a part at (2, 2), which keeps errors of place and of size apart.
    for (double a : extremes)
        for (double b : extremes) {
            parts.push_back({a, b, 30, 20});
            parts.push_back({2, 2, a, b});
        }
    vcBGPic* made = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 40, 30, 0x336699, &made), 0);
    StopRunaways();
    for (int layers : {0, 1}) {
        display->layersOn = layers;
        for (int32_t effect = 0; effect < GetEffectCount() - 1; ++effect) {
            for (const Part& p : parts) {
                frames.clear();
                const vcErrorCode err =
                    Call("displaybgpicpartfx", {5, p.x, p.y, p.width, p.height, Options({{"type", effect}})});
                vcErrorCode refusal = 0;
                // The order matters where a part breaks two rules: size first, then negative
                // coordinates, then the range. A place of (-4, INT32_MAX) gives ERR_NEGCOORDS. A
                // width of INT32_MAX at x = 2 is no error and is cut to the 38 columns left of 40.
                if (p.width < 1 || p.height < 1) refusal = ERR_BADDIMENSIONS;
                else if (p.x < 0 || p.y < 0) refusal = ERR_NEGCOORDS;
                else if (p.x >= 40 || p.y >= 30) refusal = ERR_COORDSRANGE;
                EXPECT_EQ(err, refusal) << "effect " << effect << " part " << p.x << ", " << p.y << ", " << p.width
                                        << " x " << p.height << ", layers " << layers;
                EXPECT_LE(frames.size(), kMostFrames) << "effect " << effect;
                SetQuitRequested(0);
            }
            if (layers) Ok("freelayers", {});
        }
    }
}

TEST_F(TransitionCommandTest, GetRandomFX) {
    srand48(5);
    // The effect is drawn at random, so the loop samples 200 results against the rule and does not
    // compare them with a fixed list.
    for (int i = 0; i < 200; ++i) {
        Ok("getrandomfx", {1});
        const int32_t id = int32_t(Num(1));
        ASSERT_FALSE(IsFullPictureEffect(id) || id == FX_UNNAMED || id == RANDOMEFFECT) << id;
    }
}

TEST_F(TransitionCommandTest, AQuitEndsTheRunInItsEndState) {
    display->layersOn = 1;
    MakePictureBrush(1, 20, 10, false);
    Ok("displaybrush", {1, 4, 4});
    Ok("displaybrush", {1, 30, 30});
    // The 10 rows need five steps at 2 a step, so a quit at the second stops the run well before
    // its end. The hook stays in place for the hide and the show below.
    onFrame = [](vcTransition* ctx) {
        if (ctx->stepIndex == 2) SetQuitRequested(1);
    };
    Ok("removelayerfx", {1, 32});
    SetQuitRequested(0);
    EXPECT_EQ(frames.size(), 2u);
    // Although cut short, the removal is completed. The layer at (30, 30) is now layer 1, the one
    // the next two commands work on.
    ASSERT_EQ(CountLayers(bgpic), 1);
    Ok("hidelayerfx", {1, Options({{"type", 30}, {"forcerealtimelayers", 1}})});
    // The request stays set until it is withdrawn, so it is cleared after each of the three
    // commands to give the next one a fresh start.
    SetQuitRequested(0);
    EXPECT_EQ(bgpic->layers.head->hidden, 1);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    Ok("showlayerfx", {1, 30});
    SetQuitRequested(0);
    EXPECT_EQ(bgpic->layers.head->hidden, 0);
}

TEST_F(TransitionCommandTest, AFailingStepEndsTheRunWithItsCode) {
    display->layersOn = 1;
    MakePictureBrush(1, 20, 10, false);
    onFrame = [](vcTransition* ctx) {
        // The hook runs after a frame has been drawn, so the first step still succeeds and the
        // replaced function fails at the second. That is why one frame is expected.
        ctx->step = [](vcTransition*, int*) -> vcErrorCode { return ERR_BITMAP; };
    };
    EXPECT_EQ(Call("displaybrushfx", {1, 0, 0, Options({{"type", 32}, {"forcerealtimelayers", 1}})}), ERR_BITMAP);
    EXPECT_EQ(frames.size(), 1u);
    // The show did not finish: the layer stays, hidden, with its own picture.
    ASSERT_EQ(CountLayers(bgpic), 1);
    EXPECT_EQ(bgpic->layers.head->hidden, 1);
    EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    EXPECT_EQ(Brush(1)->lockCount, 0u);
}

TEST_F(TransitionCommandTest, ImagesThatCannotBeMadeLeaveTheLayerHidden) {
    display->layersOn = 1;
    MakePictureBrush(1, 20, 10, false);
    Ok("displaybrush", {1, 0, 0});
    // The first, second and third host allocation fail in turn, and 0 switches the failure off
    // again before anything is checked. Which code comes back depends on the allocation hit, so
    // three are accepted. What must hold is that no transitionImage stays on the layer after an
    // error.
    for (int64_t n = 1; n <= 3; ++n) {
        FailHostAllocationAt(n);
        const vcErrorCode err = Call("showlayerfx", {1, Options({{"type", 32}, {"forcerealtimelayers", 1}})});
        FailHostAllocationAt(0);
        if (err == 0) continue;
        EXPECT_TRUE(err == ERR_MEM || err == ERR_BITMAP || err == ERR_ALLOCMASK) << err;
        EXPECT_EQ(bgpic->layers.head->displayPlacement->transitionImage, nullptr);
    }
}

}  // namespace
}  // namespace transitiontest

namespace transitiontest {
namespace {

// A resize of the window through the adapter intake, as a window manager's
// would arrive.
void ResizeWindow(vcState* L, vcDisplay* d, int32_t w, int32_t h) {
    void* saved = d->windowHandle;
    // The event names its window in data[0]. The display is lent its own address as window handle
    // for the length of the call so that the two match, and gets the old handle back afterwards.
    d->windowHandle = d;
    const uintptr_t data[3] = {reinterpret_cast<uintptr_t>(d), uintptr_t(w), uintptr_t(h)};
    EXPECT_EQ(PostAdapterEvent(L, ADAPTEREVENT_RESIZE, data), 0);
    d->windowHandle = saved;
}

TEST_F(TransitionCommandTest, AResizeRestartsABrushAndStopsABGPicTransition) {
    MakePictureBrush(1, 20, 10, false);
    std::vector<int32_t> indexes;
    bool resized = false;
    int32_t newW = 48, newH = 40;
    onFrame = [&](vcTransition* ctx) {
        indexes.push_back(ctx->stepIndex);
        // The resized flag keeps the rerun from being resized at its own third step, which would
        // restart it again and again. The expected indexes are 1, 2, 3 and then 1 to 5.
        if (ctx->stepIndex == 3 && !resized) {
            resized = true;
            ResizeWindow(L, display, newW, newH);
        }
    };
    Ok("displaybrushfx", {1, 0, 0, 32});
    ASSERT_TRUE(resized);
    EXPECT_EQ(GetBGPicState()->currentTarget->width, 48);
    ASSERT_GE(indexes.size(), 4u);
    EXPECT_EQ(indexes[3], 1);  // from the first step again
    EXPECT_EQ(indexes.back(), 5);  // 10 rows, 2 a step

    vcBGPic* next = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 48, 40, 0x336699, &next), 0);
    indexes.clear();
    resized = false;
    // The hook holds newW and newH by reference, so the second run resizes to 40 x 32 and not to
    // the 48 x 40 the display has by now.
    newW = 40;
    newH = 32;
    Ok("displaytransitionfx", {5, 32});
    // Stopped after the third step, the new bgpic shown whole.
    EXPECT_EQ(display->bgpic, next);
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(screen[size_t(20 * kScreen + 20)], 0x336699u);
}

}  // namespace
}  // namespace transitiontest

namespace transitiontest {
namespace {

// The brush is twice as wide as high. At speed 20 the width grows by 20 a step, which takes 200 /
// 20 = 10 frames, and the height follows at half that rate, from 12 to 22.
TEST_F(TransitionCommandTest, RectCenterGrowsInThePicturesProportions) {
    vcBGPic* wide = nullptr;
    ASSERT_EQ(CreateBGPic(L, {7, nullptr}, 256, 128, 0x000000, &wide), 0);
    // The fixture's own bgpic is too small for a 200 x 100 brush, so a larger black one is shown,
    // on which any pixel that is not black belongs to the brush.
    ShowBGPic(wide);
    MakePictureBrush(1, 200, 100, false);
    std::vector<std::vector<int32_t>> boxes;
    onFrame = [&](vcTransition*) {
        // The box starts inside out, with the minima above any coordinate and the maxima below, so
        // the first pixel found sets all four sides.
        std::vector<int32_t> box{999, 999, -1, -1};
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 256; ++x)
                if (ReadMaskOrPixel(display->backgroundBuffer, x, y, 0) & 0xFFFFFF) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        boxes.push_back(box);
    };
    Ok("displaybrushfx", {1, 0, 0, 38, 20});
    ASSERT_EQ(boxes.size(), 10u);
    EXPECT_EQ(boxes[0], (std::vector<int32_t>{90, 44, 109, 55}));  // 20 x 12
    EXPECT_EQ(boxes[1], (std::vector<int32_t>{80, 39, 119, 60}));  // 40 x 22
    EXPECT_EQ(boxes[9], (std::vector<int32_t>{0, 0, 199, 99}));
    // The fixture's bgpic, buffers of its size and the current target are put back before the
    // teardown runs.
    display->bgpic = bgpic;
    ASSERT_EQ(InitDisplayBGBuffers(display, bgpic), 0);
    GetBGPicState()->currentTarget = bgpic;
}

// Unlike a brush, whose layer stays hidden after a failed step, a bgpic change is carried through:
// the error code is returned, yet the new picture is shown whole after the single frame.
TEST_F(TransitionCommandTest, AFailedBGPicTransitionStillShowsTheNewBGPic) {
    vcBGPic* next = nullptr;
    ASSERT_EQ(CreateBGPic(L, {5, nullptr}, 64, 64, 0x336699, &next), 0);
    SyncMirror();
    onFrame = [](vcTransition* ctx) {
        ctx->step = [](vcTransition*, int*) -> vcErrorCode { return ERR_MEM; };
    };
    EXPECT_EQ(Call("displaytransitionfx", {5, 32}), ERR_MEM);
    EXPECT_EQ(display->bgpic, next);
    EXPECT_EQ(frames.size(), 1u);
    for (uint32_t pixel : screen) ASSERT_EQ(pixel, 0x336699u);
}

}  // namespace
}  // namespace transitiontest

namespace transitiontest {
namespace {

// Under layer scaling a resize puts the layer back before the rerun: the
// layer the brush transition made is removed (and forgotten by the run),
// the rerun makes a new one.
TEST_F(TransitionCommandTest, AResizeUnderLayerScalingRemovesTheLayerItMade) {
    display->layersOn = 1;
    display->layerScale = 1;
    display->scaleWidth = display->scaleHeight = kScreen;
    MakePictureBrush(1, 20, 10, false);
    bool resized = false;
    std::vector<int32_t> indexes;
    onFrame = [&](vcTransition* ctx) {
        indexes.push_back(ctx->stepIndex);
        if (ctx->stepIndex == 2 && !resized) {
            resized = true;
            ResizeWindow(L, display, 48, 40);
        }
    };
    Ok("displaybrushfx", {1, 0, 0, 32});
    ASSERT_TRUE(resized);
    EXPECT_EQ(indexes[2], 1);
    // A count of 2 would mean that the layer of the interrupted run was left behind next to the
    // one the rerun made.
    EXPECT_EQ(CountLayers(GetBGPicState()->currentTarget), 1);
    EXPECT_EQ(Brush(1)->lockCount, 0u);
    display->layerScale = 0;
    display->scaleWidth = display->scaleHeight = 0;
}

}  // namespace
}  // namespace transitiontest

namespace transitiontest {
namespace {

// A plain layer nothing covers is drawn straight onto the output; a layer in
// front of it, transparency or a forced option draw into its own images.
TEST_F(TransitionCommandTest, LayerModeIsChosenByWhatMustStayRight) {
    display->layersOn = 1;
    MakePictureBrush(1, 20, 10, false);
    MakePictureBrush(2, 6, 6, false);
    Ok("displaybrush", {1, 10, 10});
    // Set back to -1 before each show, so a show that draws no frame fails the comparison and
    // cannot pass on the mode of the case before.
    int32_t mode = -1;
    onFrame = [&](vcTransition* ctx) { mode = ctx->layerMode; };
    struct Case {
        const char* setUp;
        int32_t layerMode;
    } cases[] = {{"alone", 0}, {"covered", 1}, {"beside", 0}, {"forced", 1}, {"transparent", 1}};
    for (const Case& c : cases) {
        const std::string what = c.setUp;
        if (what == "covered") Ok("displaybrush", {2, 25, 15});
        if (what == "beside") Ok("setlayerstyle", {2, Options({{"x", 50}, {"y", 50}})});
        if (what == "transparent") Ok("setlayerstyle", {1, Options({{"transparency", 100}})});
        Ok("hidelayer", {1});
        mode = -1;
        if (what == "forced") Ok("showlayerfx", {1, Options({{"type", 32}, {"forcerealtimelayers", 1}})});
        else Ok("showlayerfx", {1, 32});
        EXPECT_EQ(mode, c.layerMode) << what;
        EXPECT_EQ(bgpic->layers.head->hidden, 0) << what;
    }
}

}  // namespace
}  // namespace transitiontest
