// However a show or a hide ends (run to its end, stepped to its end as a
// draw object, finished early before or after its first frame, or
// cancelled and then done plainly), the window holds the scene as
// ShowLayer or HideLayer draws it: every effect id on every kind of layer,
// read back from the X server. A layer moved while it scrolls ends where
// the move took it; a layer moved, scaled, shown or hidden half-way, by the
// script or by an interval's callback, ends where and as the script put it,
// and so does a layer far off the display; a layer being removed refuses
// every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "brush/move/move_commands.h"
#include "core/host/poll_wait.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/run_state.h"
#include "display/events/event_library.h"
#include "display/events/intervals.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "layers/transition/transition_end_fixture.h"
#include "platform/timers.h"

namespace transitiontest {
namespace {

// Each test of the class runs once for each KindCase in kKinds at the end of the file. The window,
// the scene and the command helpers come from TransitionEndWindow; the parameter says which kind
// of layer MakeScene is to build.
class TransitionEnds : public TransitionEndWindow, public ::testing::WithParamInterface<KindCase> {};

// Two reference pictures are read first, one after a plain HideLayer and one after a plain
// ShowLayer. Then each effect runs in both directions with each of the five ends, and the window
// is compared pixel by pixel with the picture of its direction. Differences are gathered in a
// string, so one run reports all of them.
TEST_P(TransitionEnds, EveryShowAndHideEndsOnTheSceneDrawnPlainly) {
    const KindCase& c = GetParam();
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    // MakeScene fills in the options that belong to its kind of layer, and Run gets them back with
    // every effect.
    std::vector<std::pair<const char*, vctest::Arg>> extra;
    MakeScene(c.kind, &extra);
    // Hidden first and shown second, so both references come from the same plain commands that the
    // transitions have to match, and not from the scene as MakeScene left it.
    Ok("hidelayer", {kLayer});
    const std::vector<uint32_t> without = Shown(d);
    Ok("showlayer", {kLayer});
    const std::vector<uint32_t> with = Shown(d);
    Save(d, std::string("transition_end_") + c.name + "_plain");
    std::string failures;
    for (const bool show : {true, false})
        for (End end : {End::Sync, End::AsyncToEnd, End::FinishFirst, End::FinishAfterOne, End::CancelThenPlainly}) {
            const std::vector<uint32_t>& plain = show ? with : without;
            std::vector<int32_t> wrongIds;
            std::string firstWrong;
            for (int32_t id = 0; id < GetEffectCount(); ++id) {
                const vcEffectInfo* info = GetEffectInfo(id);
                // An id without an entry, or with an entry that has no step, cannot be run as a
                // transition here and is passed over. The other loops over effect ids in this file
                // use the same filter.
                if (!info || !info->step) continue;
                Run(show, id, end, extra);
                // A command that failed inside Run leaves the window in an unknown state, so
                // comparing it would add noise. Pixel differences do not get here: they go into
                // failures, which is not checked until the end.
                if (HasFailure()) return;
                const std::vector<uint32_t> shown = Shown(d);
                // A picture of this one case is saved whether or not it matches.
                if (show && id == 116 && end == End::AsyncToEnd)
                    Save(d, std::string("transition_end_") + c.name + "_fade");
                size_t wrong = 0, first = 0;
                // The condition counts and remembers in one go: wrong++ yields the old count, so
                // first is set at the first difference alone. With differences at 5 and 9, index 5
                // sees 0 and sets first to 5; index 9 sees 1 and just raises wrong to 2.
                for (size_t i = 0; i < shown.size(); ++i)
                    if (shown[i] != plain[i] && !wrong++) first = i;
                if (!wrong) continue;
                // The first id that differs under this direction and end gets a saved picture and
                // a detailed text. Later ones are just added to the list, which keeps the number
                // of pictures and the message small.
                if (wrongIds.empty()) {
                    Save(d, std::string("transition_end_") + c.name + (show ? "_show_" : "_hide_") +
                                std::to_string(int(end)));
                    char text[96];
                    // The index runs row by row, so the remainder is the column and the quotient
                    // the row. In a window 100 wide, index 250 would be reported as 50,2.
                    std::snprintf(text, sizeof text, " (id %d: %zu pixels, first at %zu,%zu: %06x for %06x)", id,
                                  wrong, first % kWidth, first / kWidth, shown[first], plain[first]);
                    firstWrong = text;
                }
                // The id is recorded after its details, because the emptiness of the list is what
                // marks the first one.
                wrongIds.push_back(id);
            }
            if (!wrongIds.empty())
                failures += std::string("\n  ") + (show ? "show, " : "hide, ") + EndName(end) + ": " +
                            Ranges(wrongIds) + firstWrong;
        }
    // One comparison with the empty string: when it fails, the message holds a line for each
    // direction and end that went wrong, with the ids collected by Ranges.
    EXPECT_EQ(failures, "") << c.name;
}

// A layer the script moves while a scroll brings it in or takes it out is
// not put back where the scroll started: a move by an offset shifts the
// rest of the scroll, its end and the layer's resting place by as much; a
// move to a place makes that place the end and the resting place.
TEST_F(TransitionEndWindow, AMoveDuringAScrollMovesWhereItEnds) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    MakeBackdrop();
    Ok("createanim", {1, 1, 13, 20, 2, 2});
    // All four moves are set up to end on the same spot, 20 + 7 = 27 and 12 - 5 = 7, so one pair
    // of expectations serves for the offset and for the places.
    constexpr int32_t kHomeX = 20, kHomeY = 12, kDx = 7, kDy = -5;
    Ok("displayanimframe", {1, kHomeX, kHomeY, 1});
    // Translate passes the offset itself; the other three pass the place it leads to. The two
    // forms have to act differently on a scroll under way and still give the same resting place.
    enum class Move { Translate, Style, ShowAt, NextFrame };
    // MoveFirst and ToEnd differ in when the move comes, before any frame or after two; both are
    // then stepped to the end. Finish and Cancel also move after two frames and cut the scroll
    // short.
    enum class Run { MoveFirst, ToEnd, Finish, Cancel };
    const struct MoveCase {
        Move move;
        const char* name;
    } moves[] = {{Move::Translate, "TranslateLayer"},
                 {Move::Style, "SetLayerStyle x, y"},
                 {Move::ShowAt, "ShowLayer x, y"},
                 {Move::NextFrame, "NextFrame x, y"}};
    const struct RunCase {
        Run run;
        const char* name;
    } runs[] = {{Run::MoveFirst, "moved before the first frame, stepped to the end"},
                {Run::ToEnd, "moved after two frames, stepped to the end"},
                {Run::Finish, "moved after two frames, finished"},
                {Run::Cancel, "moved after two frames, cancelled"}};
    // The layer is looked up anew at each use, so no pointer is carried from one command to the
    // next.
    auto layer = [&] { return GetLayerByIndex(CurrentTargetForTest(), kLayer); };
    auto moveLayer = [&](Move m) {
        const int32_t x = kHomeX + kDx, y = kHomeY + kDy;
        switch (m) {
        case Move::Translate: Ok("translatelayer", {kLayer, kDx, kDy}); break;
        case Move::Style: Ok("setlayerstyle", {kLayer, Options({{"x", x}, {"y", y}})}); break;
        case Move::ShowAt: Ok("showlayer", {kLayer, x, y}); break;
        case Move::NextFrame: Ok("nextframe", {kLayer, x, y}); break;
        }
    };
    for (const char* command : {"showlayerfx", "hidelayerfx"})
        for (int32_t id = FX_SCROLLLEFT; id <= FX_SCROLLNORTHWEST; ++id)
            for (const MoveCase& m : moves)
                for (const RunCase& r : runs) {
                    SCOPED_TRACE(std::string(command) + " " + std::to_string(id) + ", " + m.name + ", " + r.name);
                    // The round before left the layer at 27,7 and perhaps hidden. Showing it at
                    // its home puts both right, so each round starts from 20,12 with a visible
                    // layer.
                    Ok("showlayer", {kLayer, kHomeX, kHomeY});
                    const bool show = std::string(command) == "showlayerfx";
                    // ShowLayer during a hide ends it: the script's last word.
                    const bool shownDuringHide = !show && m.move == Move::ShowAt;
                    // A show needs a hidden layer to start from; a hide starts from the visible
                    // one left by the line above.
                    if (show) Ok("hidelayer", {kLayer});
                    Ok(command, {kLayer, Options({{"type", id}, {"speed", 6}, {"async", 1}})});
                    // The handle is taken straight after the command, while it is still that
                    // command's result. The same holds wherever Keep follows an asynchronous
                    // command.
                    const vctest::Kept handle = Keep();
                    if (r.run == Run::MoveFirst) {
                        moveLayer(m.move);
                    } else {
                        // Each call draws a frame and answers 1 once the transition is over. The 0
                        // asserted after the second call proves that the move really falls in the
                        // middle of the scroll.
                        for (int frame = 0; frame < 2; ++frame) Ok("asyncdrawframe", {handle});
                        ASSERT_EQ(Num(1), 0);
                        moveLayer(m.move);
                        // A move must leave the scroll running, with its path shifted. The
                        // exception is ShowLayer during a hide, which ends the scroll at once.
                        EXPECT_EQ(HasScrollingLayer(CurrentTargetForTest()), !shownDuringHide);
                    }
                    if (r.run == Run::Finish) Ok("finishasyncdraw", {handle});
                    else if (r.run == Run::Cancel) Ok("cancelasyncdraw", {handle});
                    else
                        for (int calls = 0; calls < 1000; ++calls) {
                            // The loop gives up after 1000 calls. A scroll that never ends then
                            // fails the assertion below instead of hanging the test.
                            Ok("asyncdrawframe", {handle});
                            if (Num(1) == 1) break;
                        }
                    // Wherever the scroll was ended, nothing may go on moving the layer now;
                    // otherwise the place read below would be that of a passing frame.
                    ASSERT_FALSE(HasScrollingLayer(CurrentTargetForTest()));
                    // A cancelled show leaves the layer hidden, a cancelled
                    // hide shown, and so does ShowLayer during a hide; the
                    // others end as asked.
                    EXPECT_EQ(layer()->hidden, int32_t(!shownDuringHide && show == (r.run == Run::Cancel)));
                    // The resting place is the moved one even after a cancel: 27,7 and not the
                    // 20,12 at which the scroll began.
                    EXPECT_EQ(layer()->renderedPlacement->x, kHomeX + kDx);
                    EXPECT_EQ(layer()->renderedPlacement->y, kHomeY + kDy);
                    // The window is read into a variable before ShownPlainly is called, so what
                    // the transition left is captured ahead of the plain drawing it is compared
                    // with.
                    const std::vector<uint32_t> shown = Shown(d);
                    EXPECT_TRUE(shown == ShownPlainly(d, kLayer));
                    // The first failing combination ends the test, and the trace above names its
                    // command, effect, move and run.
                    if (HasFailure()) return;
                }
}

// HideLayer during an asynchronous show (ShowLayer during a hide) ends the
// transition there: the layer stays as the script left it, and the handle
// goes on taking whatever the script does with it, changing nothing.
TEST_F(TransitionEndWindow, TheOtherWayEndsTheTransitionAndLeavesAHarmlessHandle) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    MakeBackdrop();
    Ok("displaybrush", {1, 12, 9});
    // What the script does with the old handle after the transition was ended from outside: step
    // it, jump to a numbered frame, finish it or cancel it. None of these may change the layer or
    // the window.
    enum class Next { Frame, Jump, Finish, Cancel };
    const struct NextCase {
        Next next;
        const char* name;
    } nexts[] = {{Next::Frame, "AsyncDrawFrame"},
                 {Next::Jump, "AsyncDrawFrame to frame 3"},
                 {Next::Finish, "FinishAsyncDraw"},
                 {Next::Cancel, "CancelAsyncDraw"}};
    for (const bool show : {true, false})
        for (const int32_t id : {1, int32_t(FX_SCROLLLEFT), 116})
            for (const NextCase& n : nexts) {
                SCOPED_TRACE(std::string(show ? "show " : "hide ") + std::to_string(id) + ", then " + n.name);
                Ok("showlayer", {kLayer});
                if (show) Ok("hidelayer", {kLayer});
                // The options are kept because the same table is used twice in a round, for the
                // transition that is broken off and for the new one at the end.
                const vctest::Kept fx = Options({{"type", id}, {"speed", 8}, {"async", 1}});
                Ok(show ? "showlayerfx" : "hidelayerfx", {kLayer, fx});
                const vctest::Kept handle = Keep();
                Ok("asyncdrawframe", {handle});
                // The transition must still be running after one frame, or the opposite command
                // below would find nothing to end.
                ASSERT_EQ(Num(1), 0);
                // The opposite command comes while the handle is alive: HideLayer in a show,
                // ShowLayer in a hide.
                Ok(show ? "hidelayer" : "showlayer", {kLayer});
                // The window as the script's command left it is the reference for everything done
                // with the handle afterwards.
                const std::vector<uint32_t> ended = Shown(d);
                switch (n.next) {
                case Next::Frame:
                    Ok("asyncdrawframe", {handle});
                    // One plain call is enough to learn that the transition is over: it answers 1
                    // straight away and does not draw the remaining frames.
                    EXPECT_EQ(Num(1), 1);
                    break;
                // The answer to the jump itself is not checked. Plain calls follow it, and one of
                // them has to report the end.
                case Next::Jump: {
                    Ok("asyncdrawframe", {handle, 3});
                    int calls = 0;
                    // If the first call answers 1, calls stays 0. If ten calls in a row do not,
                    // calls reaches 10 and the expectation below fails, so the loop cannot run on
                    // for ever.
                    do {
                        Ok("asyncdrawframe", {handle});
                    } while (Num(1) != 1 && ++calls < 10);
                    EXPECT_LT(calls, 10);
                    break;
                }
                case Next::Finish: Ok("finishasyncdraw", {handle}); break;
                case Next::Cancel: Ok("cancelasyncdraw", {handle}); break;
                }
                // Whichever way the handle was used, the display must no longer list an
                // asynchronous draw.
                EXPECT_FALSE(HasAsyncDrawOnDisplay(d));
                const vcLayer* l = GetLayerByIndex(CurrentTargetForTest(), kLayer);
                ASSERT_NE(l, nullptr);
                // The expectation is the script's last command and not the transition's aim: a
                // show broken off by HideLayer leaves hidden at 1, a hide broken off by ShowLayer
                // leaves it at 0.
                EXPECT_EQ(l->hidden, int32_t(show));
                EXPECT_EQ(l->renderedPlacement->x, 12);
                EXPECT_EQ(l->renderedPlacement->y, 9);
                EXPECT_TRUE(Shown(d) == ended);
                // A refresh draws the scene again from the layers. If the picture stays the same,
                // the window already agreed with them and no leftover of a frame was hiding a
                // difference.
                ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
                EXPECT_TRUE(Shown(d) == ended);
                // Nothing holds the layer: it takes the next transition.
                Ok(show ? "showlayerfx" : "hidelayerfx", {kLayer, fx});
                // The new transition is cancelled at once, so the next round does not start with
                // one still running.
                Ok("cancelasyncdraw", {Keep()});
                if (HasFailure()) return;
            }
}

// A command that names a layer being removed, alone, in a group or among
// other layers, is refused as a whole: nothing changes, on the layers or
// on the window, and the removal ends as it started.
TEST_F(TransitionEndWindow, ALayerBeingRemovedRefusesChangesAndSoDoesEveryCallNamingIt) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    MakeBackdrop();
    Ok("displaybrush", {1, 12, 9});
    Ok("displaybrush", {1, 24, 18});
    // Layer 3 starts hidden, so a refused command that showed it all the same would be noticed
    // both in its hidden field and on the window.
    Ok("hidelayer", {3});
    // The group joins the layer about to be removed with one that is not, so a command naming the
    // group always reaches the locked layer too.
    for (int32_t i : {2, 3}) SetLayerGroupName(GetLayerByIndex(CurrentTargetForTest(), i), "pair");
    Ok("removelayerfx", {kLayer, Options({{"type", 1}, {"speed", 8}, {"async", 1}})});
    const vctest::Kept handle = Keep();
    Ok("asyncdrawframe", {handle});
    ASSERT_EQ(Num(1), 0);
    // Every row names the layer being removed, directly or through the group. The row that lists
    // layer 3 first matters most: its change is valid and comes before the locked layer, so the
    // whole call has to be checked before any part of it is applied.
    const struct Row {
        const char* name;
        const char* command;
        std::vector<vctest::Arg> args;
    } rows[] = {
        {"ShowLayer of the group", "showlayer", {"pair", 2, 3}},
        {"HideLayer of the group", "hidelayer", {"pair"}},
        {"SetLayerStyle of the group", "setlayerstyle", {"pair", Options({{"hidden", 0}, {"x", 2}})}},
        {"SetLayerStyle of another layer and it",
         "setlayerstyle",
         {3, Options({{"hidden", 0}, {"x", 2}}), kLayer, Options({{"transparency", 50}})}},
        {"ScaleLayer", "scalelayer", {kLayer, 40, 30}},
    };
    // The pointer is held through the removal, because the number 3 no longer names this layer
    // once the one below it is gone.
    const vcLayer* other = GetLayerByIndex(CurrentTargetForTest(), 3);
    const std::vector<uint32_t> before = Shown(d);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Call hands back the error code, which is what is wanted here; the commands run through
        // Ok are those that must succeed.
        EXPECT_EQ(Call(row.command, row.args), ERR_LOCKEDOBJ);
        EXPECT_EQ(other->hidden, 1);
        EXPECT_EQ(other->renderedPlacement->x, 24);
        EXPECT_EQ(WindowDifference(Shown(d), before, kWidth), "");
    }
    int calls = 0;
    // The removal runs on to its end after all the refusals, which shows that they did not disturb
    // it.
    do {
        Ok("asyncdrawframe", {handle});
    } while (Num(1) != 1 && ++calls < 1000);
    // Of the backdrop and the two brush layers, two remain.
    ASSERT_EQ(CountLayers(CurrentTargetForTest()), 2);
    // The rest of the group takes the commands again.
    Ok("showlayer", {"pair"});
    EXPECT_EQ(other->hidden, 0);
    // The number kLayer now names the former layer 3, which moved down into the freed place.
    EXPECT_EQ(WindowDifference(Shown(d), ShownPlainly(d, kLayer), kWidth), "");
}

// A show or hide of a layer far off the display, run inside the command or
// stepped to its end, ends with the layer where the script put it, with
// every effect, also at a place whose number a move would take for an
// offset (near 100000); the window holds the scene drawn plainly, and a
// move afterwards brings the layer back on from there.
TEST_F(TransitionEndWindow, AShowOrHideFarOffTheDisplayEndsWhereTheLayerWasPut) {
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    // The places lie off each side of the display and off two corners, some of them near 100000 in
    // x, in y or in both.
    const struct Place {
        int32_t x, y;
    } places[] = {{100000, 10}, {99000, 10},    {30000, 10},    {-30000, 10},
                  {10, -30001},  {10, 100000}, {-30000, 30000}, {100000, -100000}};
    constexpr int32_t kBackX = 12, kBackY = 9;
    Ok("enablelayers");
    std::string failures;
    for (const Place& at : places)
        for (const bool show : {true, false})
            for (const bool async : {false, true}) {
                // Ids that go wrong are collected for each place, direction and way of running, so
                // each line of the final message covers one such combination.
                std::vector<int32_t> wrongIds;
                std::string firstWrong;
                for (int32_t id = 0; id < GetEffectCount(); ++id) {
                    const vcEffectInfo* info = GetEffectInfo(id);
                    if (!info || !info->step) continue;
                    SCOPED_TRACE(std::to_string(id));
                    // The round before moved the layer back and changed whether it is shown, so
                    // the scene is built again from nothing for each effect.
                    Ok("removelayers");
                    MakeBackdrop();
                    // The layer starts in the state opposite to the transition's aim: hidden
                    // before a show, visible before a hide.
                    Ok("displaybrush", {1, at.x, at.y, Options({{"hidden", show ? 1 : 0}})});
                    // Where the layer was put (-30001 is a place beside the
                    // top edge).
                    const vcLayer* put = GetLayerByIndex(CurrentTargetForTest(), kLayer);
                    ASSERT_NE(put, nullptr);
                    // The home is read back from the layer and not taken from the table, so the
                    // test compares with where the command really put it.
                    const int32_t homeX = put->renderedPlacement->x, homeY = put->renderedPlacement->y;
                    const vctest::Kept fx = Options({{"type", id}, {"speed", 6}, {"async", async ? 1 : 0}});
                    Ok(show ? "showlayerfx" : "hidelayerfx", {kLayer, fx});
                    if (HasFatalFailure()) return;
                    if (async) {
                        const vctest::Kept handle = Keep();
                        // The limit is 20000 calls, far above the 1000 used for layers near the
                        // display, because a scroll here may have tens of thousands of pixels to
                        // cover.
                        int calls = 0;
                        // A scroll comes from (or goes to) the side of the
                        // display, past it as far as the layer is.
                        do {
                            Ok("asyncdrawframe", {handle});
                        } while (Num(1) != 1 && ++calls < 20000);
                        ASSERT_LT(calls, 20000);
                    }
                    const vcLayer* l = GetLayerByIndex(CurrentTargetForTest(), kLayer);
                    ASSERT_NE(l, nullptr);
                    // An empty text means that nothing is wrong so far. The checks below run in
                    // order and stop at the first fault, so each id is reported with one reason.
                    char text[160] = "";
                    // Read before the refresh, which would draw over whatever the transition left
                    // behind.
                    const std::vector<uint32_t> ended = Shown(d);
                    ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
                    const std::string wrong = WindowDifference(ended, Shown(d), kWidth);
                    // The place is checked first: a layer in the wrong place would make the later
                    // checks, and the move back, meaningless.
                    if (l->renderedPlacement->x != homeX || l->renderedPlacement->y != homeY) {
                        std::snprintf(text, sizeof text, " (id %d: at %d,%d)", id, l->renderedPlacement->x,
                                      l->renderedPlacement->y);
                    } else if (l->hidden != int32_t(!show)) {
                        std::snprintf(text, sizeof text, " (id %d: %s)", id, l->hidden ? "hidden" : "shown");
                    } else if (!wrong.empty()) {
                        std::snprintf(text, sizeof text, " (id %d: %s)", id, wrong.c_str());
                    } else {
                        // The offset is worked out from the home: from 30000,10 it is -29988,-1,
                        // which leads to 12,9. Landing there proves that the layer's stored place
                        // is the true one and not a clipped or shifted number.
                        Ok("translatelayer", {kLayer, double(kBackX) - homeX, double(kBackY) - homeY});
                        if (l->renderedPlacement->x != kBackX || l->renderedPlacement->y != kBackY)
                            std::snprintf(text, sizeof text, " (id %d: moved back to %d,%d)", id,
                                          l->renderedPlacement->x, l->renderedPlacement->y);
                    }
                    if (!*text) continue;
                    // The text is kept for the first wrong id alone; the others show up as numbers
                    // in the list.
                    if (wrongIds.empty()) firstWrong = text;
                    wrongIds.push_back(id);
                }
                if (!wrongIds.empty())
                    failures += "\n  " + std::to_string(at.x) + "," + std::to_string(at.y) + (show ? " show" : " hide") +
                                (async ? " async: " : ": ") + Ranges(wrongIds) + firstWrong;
            }
    EXPECT_EQ(failures, "");
}

// Every command that changes a layer an asynchronous removal is taking
// answers 1314 and changes nothing, on a display shown as it is, scaled as
// a whole picture or by its layers, whatever the effect: the layers keep
// their places, order and looks, the window stays as it was, and the
// removal ends as it started.
struct RemovalScale {
    int32_t mode;  // the display's "scalemode"
    const char* name;
};

// The window of the base class with one more command library, run once for each entry of
// kRemovalScales.
class RemovalRefusals : public TransitionEndWindow, public ::testing::WithParamInterface<RemovalScale> {
protected:
    // MoveLayer is the moveobject library's.
    vcErrorCode OpenMoreLibraries() override {
        // The base class opens its libraries first, and its error is passed on before the extra
        // one is tried.
        if (vcErrorCode err = TransitionEndWindow::OpenMoreLibraries()) return err;
        return OpenMoveObjectLibrary(L);
    }
};
// GoogleTest finds this function by argument-dependent lookup and prints the parameter by its
// name; without it a failure would show the bytes of the struct.
void PrintTo(const RemovalScale& scale, std::ostream* out) { *out << scale.name; }

// A removal is started and stepped by one frame, then a long table of commands is tried on the
// layer. After each one the order, place, looks and window are compared with copies taken
// beforehand, and at the end the removal is stepped to its finish.
TEST_P(RemovalRefusals, EveryChangeToALayerBeingRemovedIsRefused) {
    const int32_t mode = GetParam().mode;
    // Scaled, the window shows the picture at twice its size.
    const int windowW = mode ? 2 * kWidth : kWidth, windowH = mode ? 2 * kHeight : kHeight;
    // The scaling fields are added for modes other than 0, so the unscaled case opens a display
    // that names no scaling at all.
    vcDisplay* d = OpenDisplayOf(Table([&] {
        Field("width", kWidth), Field("height", kHeight), Field("borderless", 1);
        if (mode) Field("scalewidth", windowW), Field("scaleheight", windowH), Field("scalemode", mode);
    }));
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    // The window is read at its own size, which in the scaled modes is twice the display's in each
    // direction; row widths passed to WindowDifference must match it.
    auto shown = [&] { return WindowRgb(d, windowW, windowH); };
    struct Row {
        const char* name;
        const char* command;
        std::vector<vctest::Arg> args;
    };
    // The layer being removed (g) in the middle, or at the front, with
    // another brush layer (o) beside it and the backdrop at the back.
    const struct Arrangement {
        // Both numbers are layer positions. Whichever is chosen, the pair fills positions 2 and 3
        // above the backdrop.
        int32_t going, other;
        const char* name;
    } arrangements[] = {{2, 3, "in the middle"}, {3, 2, "at the front"}};
    for (const Arrangement& at : arrangements)
        for (const int32_t id : {1, int32_t(FX_SCROLLLEFT), 116}) {
            SCOPED_TRACE("effect " + std::to_string(id) + ", " + GetParam().name + ", " + at.name);
            const int32_t g = at.going, o = at.other;
            Ok("removelayers");
            MakeBackdrop();
            // The layer to be removed always gets 12,9 and the other one 24,18. With g = 2 the
            // first brush is the one that goes; with g = 3 the first brush is the other layer and
            // takes 24,18.
            Ok("displaybrush", {1, g == 2 ? 12 : 24, g == 2 ? 9 : 18});
            Ok("displaybrush", {1, g == 2 ? 24 : 12, g == 2 ? 18 : 9});
            vcBGPic* target = CurrentTargetForTest();
            Ok("addmove", {7, 22, g, 5, 5});  // #MOVELAYER: a move list that moves it
            Ok("removelayerfx", {g, Options({{"type", id}, {"speed", 4}, {"async", 1}})});
            const vctest::Kept handle = Keep();
            Ok("asyncdrawframe", {handle});
            // The removal has to be still under way, since the refusals are expected for just as
            // long as it lasts.
            ASSERT_EQ(Num(1), 0);
            const vcLayer* going = GetLayerByIndex(target, g);
            ASSERT_NE(going, nullptr);
            // The pointers record which layer stands at which position, so any swap or shift shows
            // up as a different pointer at that position.
            const vcLayer* order[] = {GetLayerByIndex(target, 1), GetLayerByIndex(target, 2),
                                      GetLayerByIndex(target, 3)};
            // Copied by value, because going points at the live layer and would show a change on
            // both sides of the comparison.
            const vcLayerPlacement placed = *going->renderedPlacement;
            const vcLayer look = *going;
            const std::vector<uint32_t> before = shown();
            // The table is built inside the loop because its arguments depend on which positions g
            // and o stand for. It is a vector so that a row can be added for one arrangement.
            std::vector<Row> rows = {
                {"ShowLayer", "showlayer", {g}},
                {"ShowLayer at a place", "showlayer", {g, 3, 4}},
                {"HideLayer", "hidelayer", {g}},
                {"SetLayerStyle", "setlayerstyle", {g, Options({{"x", 2}, {"y", 3}})}},
                {"MoveLayer", "movelayer", {g, 12, 9, 30, 20, Options({{"speed", 20}})}},
                {"MoveLayer async", "movelayer", {g, 12, 9, 30, 20, Options({{"speed", 20}, {"async", 1}})}},
                {"DoMove", "domove", {7}},
                {"TranslateLayer", "translatelayer", {g, 5, 3}},
                {"SwapLayers with another", "swaplayers", {g, o}},
                {"SwapLayers of another with it", "swaplayers", {o, g}},
                {"SwapLayers of the back one with it", "swaplayers", {1, g}},
                {"LayerToFront", "layertofront", {g}},
                {"LayerToFront shifting", "layertofront", {g, 0}},
                {"LayerToBack", "layertoback", {g}},
                {"LayerToBack shifting", "layertoback", {g, 0}},
                {"SetLayerZPos", "setlayerzpos", {g, 1}},
                {"ScaleLayer", "scalelayer", {g, 40, 30}},
                {"RotateLayer", "rotatelayer", {g, 45}},
                {"TransformLayer", "transformlayer", {g, 1, 0.5, 0, 1}},
                {"SetLayerAnchor", "setlayeranchor", {g, 0.5, 0.5}},
                {"SetLayerTransparency", "setlayertransparency", {g, 100}},
                {"SetLayerLight", "setlayerlight", {g, 0xFF0000, 128}},
                {"SetLayerTint", "setlayertint", {g, 0xFF0000, 128}},
                {"SetLayerShadow", "setlayershadow", {g, 1}},
                {"SetLayerBorder", "setlayerborder", {g, 1, 0xFFFFFF, 2}},
                {"SetLayerFilter", "setlayerfilter", {g, 0}},
                {"SetLayerName", "setlayername", {g, "going"}},
                {"NextFrame", "nextframe", {g, 3, 4}},
                {"ModifyLayerFrames", "modifylayerframes", {g, 2}},
                {"SelectLayer", "selectlayer", {g}},
            };
            // Another layer brought to the front takes its place there.
            if (g == 3) rows.push_back({"LayerToFront of another", "layertofront", {o}});
            // The commands run one after another on the same half-removed layer, each checked
            // against the state before the first, so a change that slips through is caught at the
            // row that caused it.
            for (const Row& row : rows) {
                SCOPED_TRACE(row.name);
                EXPECT_EQ(Call(row.command, row.args), ERR_LOCKEDOBJ);
                for (int32_t i = 0; i < 3; ++i)
                    EXPECT_EQ(GetLayerByIndex(target, i + 1), order[i]) << "position " << i + 1;
                EXPECT_EQ(going->renderedPlacement->x, placed.x);
                EXPECT_EQ(going->renderedPlacement->y, placed.y);
                EXPECT_EQ(going->renderedPlacement->width, placed.width);
                EXPECT_EQ(going->hidden, look.hidden);
                EXPECT_EQ(going->transparency, look.transparency);
                EXPECT_EQ(going->shadow.enabled, look.shadow.enabled);
                EXPECT_EQ(going->border.enabled, look.border.enabled);
                EXPECT_STREQ(going->name, look.name);
                // A refused SelectLayer must not have turned the output towards the layer: drawing
                // still goes to the display.
                EXPECT_EQ(d->outputKind, uint32_t(OUTPUTKIND_DISPLAY));
                EXPECT_EQ(WindowDifference(shown(), before, windowW), "");
                // After a failure the later rows would compare against a state that is already
                // changed, so the window is saved and the test stops.
                if (HasFailure()) {
                    Save(d, std::string("removal_refusals_") + GetParam().name + "_" + std::to_string(id));
                    return;
                }
            }
            // Move list 7 is filled again in each round, with another layer number in the other
            // arrangement. Without clearing it, entries from earlier rounds would pile up.
            Ok("clearmove", {7});
            int calls = 0;
            do {
                Ok("asyncdrawframe", {handle});
            } while (Num(1) != 1 && ++calls < 1000);
            ASSERT_LT(calls, 1000);
            EXPECT_EQ(CountLayers(target), 2);
            // With g = 2 the former third layer moves down to position 2, so order[2] is expected;
            // with g = 3 the second layer stays where it was, so it is order[1].
            EXPECT_EQ(GetLayerByIndex(target, 2), order[g == 2 ? 2 : 1]);
            const std::vector<uint32_t> ended = shown();
            // The same check as for shows and hides: a redraw from the remaining layers must not
            // alter what the finished removal left on the window.
            ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
            EXPECT_EQ(WindowDifference(ended, shown(), windowW), "");
        }
}

// The names become part of the test names, where GoogleTest accepts ASCII letters and digits, and
// also of the names of saved pictures.
const RemovalScale kRemovalScales[] = {{0, "unscaled"}, {1, "wholepicture"}, {2, "layers"}};
INSTANTIATE_TEST_SUITE_P(Modes, RemovalRefusals, ::testing::ValuesIn(kRemovalScales),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes made half-way through an asynchronous show, hide or removal,
// straight from the script or from an interval's callback that WaitEvent
// runs between two frames.
class TransitionChangedMidway : public TransitionEndWindow, public ::testing::WithParamInterface<KindCase> {
protected:
    // Sets up what a timer callback needs before the event library is opened: the VM in the run
    // state, the event queue, the timer signal and the pipe. Each step returns its error at once,
    // so a later one never runs on a failed one.
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = TransitionEndWindow::OpenMoreLibraries()) return err;
        GetRunState()->vmState = L;
        if (vcErrorCode err = InitEventQueue()) return err;
        if (vcErrorCode err = InstallTimerSignal()) return err;
        // CreateEventPipe reports success with 1, unlike the calls around it, where 0 means no
        // error.
        if (CreateEventPipe(nullptr, nullptr) != 1) return ERR_INTERNAL;
        // Empties the pipe, so nothing left in it from before can wake a wait in the test.
        DrainEventPipe();
        return OpenEventLibrary(L);
    }
    // Timers go first, while the VM and the queue still exist, and the queue is emptied before it
    // is destroyed. The base class comes last, as it came first when opening.
    void FreeMoreObjects() override {
        FreeAllTimers(L);
        FreeEventQueue();
        ShutdownTimers();
        DrainEventPipe();
        DestroyEventQueue();
        ResetRunState();
        TransitionEndWindow::FreeMoreObjects();
    }
    // The time of interval 1 (the only timer) has come: the test plays it,
    // so no time passes.
    static void ExpireInterval() {
        // The head of the list is used without a search, which holds as long as the test sets a
        // single timer. An assertion that fails here leaves this function alone and not the test
        // that called it.
        ASSERT_NE(GetTimerState()->timerList, nullptr);
        // Makes the timer due now. The callback is not called from here; it runs when the test
        // next calls WaitEvent.
        SetTimerDue(GetTimerState()->timerList, MonotonicMicros());
    }
    // The command run on S, the state a callback was called with.
    vcErrorCode CallOn(vcState* S, const char* command, const std::vector<vctest::Arg>& args) {
        // Call works on the fixture's L, so L is exchanged for the length of one command and put
        // back whatever the command answered. Without that, the rest of the test would go on using
        // the callback's state.
        vcState* const outer = L;
        L = S;
        const vcErrorCode err = Call(command, args);
        L = outer;
        return err;
    }
};

// For each way, change and source of the change, every effect is stepped half-way, the change is
// made, and the transition is stepped to its end. The answer, the layer's state and place, and the
// window are then checked against what the script asked for.
TEST_P(TransitionChangedMidway, EveryEffectEndsWhereAndAsTheScriptPutTheLayer) {
    const KindCase& k = GetParam();
    vcDisplay* d = OpenDisplay(kWidth, kHeight);
    ASSERT_NE(d, nullptr);
    Ok("enablelayers");
    // The place and the offset are different on purpose, so a command that took one for the other
    // would end somewhere else.
    constexpr int32_t kPlaceX = 4, kPlaceY = 19, kDx = 9, kDy = -6;
    // Grown well past its size: a scroll that left with the old size would
    // leave part of it on the window.
    static constexpr int32_t kScaledW = 50, kScaledH = 34, kStyledW = 40, kStyledH = 14;
    // The first three change the place, though ShowAt also shows the layer. Scale, StyleSize and
    // Look leave the place alone, and the last two turn the transition round.
    enum class Change { Style, ShowAt, Translate, Scale, StyleSize, Look, OtherWay, StyleOtherWay };
    const struct ChangeCase {
        Change change;
        const char* name;
    } changes[] = {{Change::Style, "SetLayerStyle x, y"},
                   {Change::ShowAt, "ShowLayer x, y"},
                   {Change::Translate, "TranslateLayer"},
                   {Change::Scale, "ScaleLayer"},
                   {Change::StyleSize, "SetLayerStyle width, height"},
                   {Change::Look, "SetLayerStyle border, shadow, transparency"},
                   {Change::OtherWay, "HideLayer (ShowLayer while hiding)"},
                   {Change::StyleOtherWay, "SetLayerStyle hidden = 1 (0 while hiding or removing)"}};
    // The change, made on the state it is given.
    auto change = [&](vcState* S, Change c, Way way) -> vcErrorCode {
        // A removal counts as a hide here, so its opposite command is ShowLayer and its opposite
        // style is hidden = 0.
        const bool show = way == Way::Show;
        switch (c) {
        case Change::Style: return CallOn(S, "setlayerstyle", {kLayer, Options({{"x", kPlaceX}, {"y", kPlaceY}})});
        case Change::ShowAt: return CallOn(S, "showlayer", {kLayer, kPlaceX, kPlaceY});
        case Change::Translate: return CallOn(S, "translatelayer", {kLayer, kDx, kDy});
        case Change::Scale: return CallOn(S, "scalelayer", {kLayer, kScaledW, kScaledH});
        case Change::StyleSize:
            return CallOn(S, "setlayerstyle", {kLayer, Options({{"width", kStyledW}, {"height", kStyledH}})});
        case Change::Look:
            return CallOn(S, "setlayerstyle",
                          {kLayer, Options({{"border", 1}, {"bordercolor", 0x30F0A0}, {"bordersize", 3}, {"shadow", 1},
                                            {"shadowsize", 4}, {"transparency", 90}})});
        case Change::OtherWay: return CallOn(S, show ? "hidelayer" : "showlayer", {kLayer});
        // The style does what the opposite command does: hidden = 1 during a show and hidden = 0
        // during a hide or a removal.
        case Change::StyleOtherWay: return CallOn(S, "setlayerstyle", {kLayer, Options({{"hidden", show ? 1 : 0}})});
        }
        return 0;
    };
    // The change the interval's callback is to make. It is empty outside the rounds that use the
    // callback, and the callback then just counts its run.
    std::function<vcErrorCode(vcState*)> pending;
    vcErrorCode fromCallback = 0;
    int callbackRuns = 0;
    // One interval serves the whole test. Its length is never waited for, because ExpireInterval
    // makes it due when a round wants it. The command's error is passed out through fromCallback,
    // so the callback itself can return normally.
    Ok("setinterval", {1, Native([&](vcState* S) {
                           ++callbackRuns;
                           fromCallback = pending ? pending(S) : 0;
                           return 0;
                       }),
                       60000});
    auto layer = [&] { return GetLayerByIndex(CurrentTargetForTest(), kLayer); };
    std::string failures;
    for (const WayCase& way : kWays)
        for (const ChangeCase& c : changes)
            for (const bool byCallback : {false, true}) {
                const bool show = way.way == Way::Show;
                // These two reverse the transition. A show therefore ends shown unless one of them
                // came, while a hide ends shown if one of them came, or ShowLayer with a place,
                // which shows the layer too.
                const bool otherWay = c.change == Change::OtherWay || c.change == Change::StyleOtherWay;
                // A layer being removed goes: every change to it is
                // refused and changes nothing.
                const bool refused = way.way == Way::Remove;
                const vcErrorCode answer = refused ? ERR_LOCKEDOBJ : 0;
                // The script's last word on the layer: where it is and
                // whether it is shown.
                const bool shownAtEnd = show ? !otherWay : otherWay || c.change == Change::ShowAt;
                // A refused change must not move anything, so both flags are false for a removal.
                const bool placed = !refused && (c.change == Change::Style || c.change == Change::ShowAt);
                const bool translated = !refused && c.change == Change::Translate;
                std::vector<int32_t> wrongIds;
                std::string firstWrong;
                for (int32_t id = 0; id < GetEffectCount(); ++id) {
                    const vcEffectInfo* info = GetEffectInfo(id);
                    if (!info || !info->step) continue;
                    SCOPED_TRACE(std::string(way.name) + " " + std::to_string(id) + ", " + c.name +
                                 (byCallback ? " from a callback" : ""));
                    // Sizes, looks and places changed in the round before must not carry over, so
                    // each effect gets a new scene.
                    Ok("removelayers");
                    std::vector<std::pair<const char*, vctest::Arg>> extra;
                    MakeScene(k.kind, &extra);
                    if (HasFatalFailure()) return;
                    const int32_t homeX = layer()->renderedPlacement->x, homeY = layer()->renderedPlacement->y;
                    // A place replaces the home, an offset is added to it, and any other change
                    // leaves it. From a home of 10,20 the offset 9,-6 leads to 19,14, while a
                    // placed layer ends at 4,19 wherever it began.
                    const int32_t endX = placed ? kPlaceX : homeX + (translated ? kDx : 0);
                    const int32_t endY = placed ? kPlaceY : homeY + (translated ? kDy : 0);
                    if (show) Ok("hidelayer", {kLayer});
                    Ok(way.command, {kLayer, FxOptions(id, true, extra)});
                    if (HasFatalFailure()) return;
                    // The handle is a plain pointer to the draw record. It is read from the first
                    // result before Keep is called, so that the number of frames can be asked for.
                    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
                    auto* record = static_cast<vcAsyncDraw*>(GetUserData(L, 1));
                    const vctest::Kept handle = Keep();
                    // Half the frames, but at least one: 9 frames give 4, and a single frame gives
                    // 1 where the division alone would give 0. The change then never comes before
                    // the first frame.
                    const int32_t half = std::max<int32_t>(1, int32_t(QueryAsyncDraw(record, ASYNCQUERY_FRAMECOUNT, nullptr)) / 2);
                    bool ended = false;
                    for (int32_t frame = 0; frame < half && !ended; ++frame) {
                        Ok("asyncdrawframe", {handle});
                        ended = Num(1) == 1;
                    }
                    // Had the transition ended already, the change would fall after it and the
                    // round would prove nothing.
                    ASSERT_FALSE(ended) << id;
                    vcErrorCode answered = 0;
                    if (byCallback) {
                        // The change and the way are captured by value, the rest by reference. The
                        // function is cleared again as soon as the callback has run.
                        pending = [&, c, way](vcState* S) { return change(S, c.change, way.way); };
                        // The count is noted before the timer is made due. WaitEvent may return
                        // for something else first, so it is called again until the count has
                        // moved.
                        const int runs = callbackRuns;
                        ExpireInterval();
                        while (callbackRuns == runs) Ok("waitevent");
                        pending = nullptr;
                        // Both branches leave the command's error in answered, so the checks below
                        // are the same for a direct call and for a callback.
                        answered = fromCallback;
                    } else {
                        answered = change(L, c.change, way.way);
                    }
                    // The handle goes on answering until its object is gone.
                    int calls = 0;
                    // Stepping goes on even if the change has ended the transition, since the
                    // handle then has to report the end by itself.
                    do {
                        Ok("asyncdrawframe", {handle});
                    } while (Num(1) != 1 && ++calls < 2000);
                    ASSERT_LT(calls, 2000) << id;
                    ASSERT_FALSE(HasAsyncDrawOnDisplay(d)) << id;
                    // Looked up again after the end, because a finished removal leaves no layer
                    // here and the result is then null.
                    const vcLayer* l = layer();
                    // The window as the transition left it, read before the refresh that draws the
                    // plain picture to compare with.
                    const std::vector<uint32_t> shown = Shown(d);
                    ASSERT_EQ(RefreshDisplay(L, d, 0), 0);
                    const std::vector<uint32_t> plain = Shown(d);
                    char text[160] = "";
                    const std::string wrong = WindowDifference(shown, plain, kWidth);
                    // The order matters: the answer comes first, a removal just has to be gone,
                    // and the null check stands before the tests that read the layer's fields.
                    if (answered != answer) {
                        std::snprintf(text, sizeof text, " (id %d: answered %d)", id, int(answered));
                    } else if (way.way == Way::Remove) {
                        if (l) std::snprintf(text, sizeof text, " (id %d: not removed)", id);
                    } else if (!l) {
                        std::snprintf(text, sizeof text, " (id %d: gone)", id);
                    } else if (l->hidden != int32_t(!shownAtEnd)) {
                        std::snprintf(text, sizeof text, " (id %d: %s)", id, l->hidden ? "hidden" : "shown");
                    } else if (l->renderedPlacement->x != endX || l->renderedPlacement->y != endY) {
                        std::snprintf(text, sizeof text, " (id %d: at %d,%d for %d,%d)", id, l->renderedPlacement->x,
                                      l->renderedPlacement->y, endX, endY);
                    }
                    // A window difference is reported when nothing earlier was wrong. It applies
                    // to removals as well, where the window must hold the scene without the layer.
                    if (!*text && !wrong.empty()) std::snprintf(text, sizeof text, " (id %d: %s)", id, wrong.c_str());
                    if (!*text) continue;
                    if (wrongIds.empty()) {
                        firstWrong = text;
                        // The file name holds the kind, the way, the change's number and the
                        // source, so pictures of different combinations do not overwrite each
                        // other.
                        Save(d, std::string("transition_midway_") + k.name + "_" + way.name + "_" +
                                    std::to_string(int(c.change)) + (byCallback ? "_callback" : ""));
                    }
                    wrongIds.push_back(id);
                }
                if (!wrongIds.empty())
                    failures += std::string("\n  ") + way.name + ", " + c.name +
                                (byCallback ? " from a callback: " : ": ") + Ranges(wrongIds) + firstWrong;
            }
    // The callback refers to local variables of the test, so the interval is cleared before they
    // go out of scope.
    Ok("clearinterval", {1});
    EXPECT_EQ(failures, "") << k.name;
}

// The kinds of layer both parameterised suites below run on. The names are used in test names and
// picture names, so they hold nothing but letters and must differ from one another.
const KindCase kKinds[] = {
    {Kind::Decorated, "decorated"},          {Kind::TransparentOnly, "transparent"},
    {Kind::NoBorderFade, "noborderfade"},    {Kind::AntiAliasedText, "aatext"},
    {Kind::TextObject, "textobject"},        {Kind::Anim, "anim"},
    {Kind::BGPicEmu, "bgpicemu"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, TransitionEnds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });
// The same kinds again for the changes made half-way; a kind added to the table is picked up by
// both suites.
INSTANTIATE_TEST_SUITE_P(Kinds, TransitionChangedMidway, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace transitiontest
