// Size changes that come close together: every pair of the commands that
// change a display's size, back to back with no event pass between, then a
// box over the whole picture and an event pass of each kind. The box stays,
// the display has the last size asked (as the script reads it and as the
// server holds the window), and the window shows the box. On a server
// without a window manager, and with openbox answering the player's
// requests as it comes to them or only after the player sent them all.
// Mode switches between size changes, and changes to the size the display
// has already, keep the drawing too; a person's resize by another client
// still counts as the person's. A size and a scale in one call are as in
// two, and a hidden display's window follows every change once shown.
//
// To add a row: a SizeChanger to Changers() (how it asks for a size and what
// it does to the window and the picture), or a PassRow to Passes().
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "brush/draw/draw_style.h"
#include "brush/library_window.h"
#include "core/runtime/event_queue.h"
#include "display/events/event_library.h"
#include "display/events/event_pump.h"
#include "display/events/intervals.h"
#include "display/graphics/attributes.h"
#include "display/lifecycle/person_resize.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "layers/layer_globals.h"
#include "layers/layers_library.h"
#include "libs/system/system_library.h"
#include "platform/x11/input_fixture.h"
#include "scene/bgpic.h"
#include "support/fake_x11_extensions.h"

namespace sizesinarow {

using vctest::Nil;

constexpr uint32_t kRed = 0xFF0000, kPicture = 0x306090;
constexpr int kStartW = 400, kStartH = 300;
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr double kDisplayType = 21;  // #DISPLAY

// What the display should be: its window and its picture.
struct Expected {
    int windowW = kStartW, windowH = kStartH;
    int pictureW = kStartW, pictureH = kStartH;
    bool autoScale = false;
};

class SizeSession;

// One way a script asks for a size: apply() asks for w x h, expect() says
// what that does to the window and the picture.
struct SizeChanger {
    const char* name;
    std::function<void(SizeSession&, int w, int h)> apply;
    std::function<void(Expected&, int w, int h)> expect;
};

// One kind of event pass a script runs.
struct PassRow {
    const char* name;
    std::function<void(SizeSession&)> run;
};

class SizeSession : public brushtest::LibraryWindow {
public:
    vcErrorCode OpenMoreLibraries() override {
        for (auto open : {OpenDrawLibrary, OpenEventLibrary, OpenSystemLibrary})
            if (vcErrorCode err = open(L)) return err;
        return InitEventQueue();
    }
    void FreeMoreObjects() override {
        FreeAllTimers(L);
        FreeDrawBuffers(L);
        FreeEventQueue();
        ResetSystemLibState();
        ResetX11EventState();
    }

    vcDisplay* display = nullptr;
    int sizeWindowCalls = 0;  // of the script's sizewindow handler

    // Display 1 of kStartW x kStartH, borderless, filled with kPicture.
    void Open(bool sizeable = false) {
        display = OpenDisplayOf(Table([&] {
            Field("width", kStartW), Field("height", kStartH), Field("borderless", 1), Field("color", kPicture);
            if (sizeable) Field("sizeable", 1);
        }));
        ASSERT_NE(display, nullptr);
        Ok("setfillstyle", {1});
        Ok("installeventhandler", {Fields({{"sizewindow", Native([this](vcState*) {
                                                 ++sizeWindowCalls;
                                                 return 0;
                                             })}})});
    }

    Display* Connection() { return test_; }  // the test's own

    // The window's size as the server holds it.
    std::pair<int, int> ServerSize() {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        SyncBackEnd();
        XGetGeometry(test_, X11WindowOf(display)->window, &root, &x, &y, &w, &h, &border, &depth);
        return {int(w), int(h)};
    }

    // Until the server holds the window at w x h: a window manager applies
    // the player's requests in its own time. Then everything the server
    // sent is in the back end's queue for the next pass.
    void AwaitServerSize(int w, int h) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ServerSize() != std::pair{w, h}) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window never got " << w << "x" << h;
            X11WaitEventsFor(20);
        }
        SyncBackEnd();
    }

    void UserResize(int w, int h) {
        // After what the player sent: the person acts later.
        SyncBackEnd();
        displaytest::ResizeAsAPerson(test_, L, display, w, h);
    }

    double Attribute(int32_t attribute) {
        EXPECT_EQ(Call("getattribute", {kDisplayType, 1, attribute}), 0);
        return Num(1);
    }
    uint32_t PixelAt(int x, int y) {
        EXPECT_EQ(Call("readpixel", {x, y}), 0) << x << "," << y;
        return uint32_t(Num(1));
    }

    // The script's view and the server's: sizes, the box at both corners of
    // the picture, and a window that shows nothing but the box.
    void ExpectBoxAt(const Expected& e) {
        EXPECT_EQ(Attribute(ATTRRAWWIDTH), e.windowW);
        EXPECT_EQ(Attribute(ATTRRAWHEIGHT), e.windowH);
        EXPECT_EQ(Attribute(ATTRWIDTH), e.pictureW);
        EXPECT_EQ(Attribute(ATTRHEIGHT), e.pictureH);
        EXPECT_EQ(ServerSize(), (std::pair{e.windowW, e.windowH}));
        EXPECT_EQ(PixelAt(0, 0), kRed);
        EXPECT_EQ(PixelAt(e.pictureW - 1, e.pictureH - 1), kRed);
        const std::vector<uint32_t> shown = WindowRgb(display, e.windowW, e.windowH);
        ASSERT_EQ(shown.size(), size_t(e.windowW) * size_t(e.windowH));
        size_t other = 0;
        for (uint32_t p : shown) other += p != kRed;
        EXPECT_EQ(other, 0u) << "pixels of the window that are not the box";
    }

    // One pass as the line hook runs it.
    void LinePass() {
        vcErrorCode err = 0;
        RequestEventPass();
        PumpEvents(L, PUMP_RUNHOOKS, nullptr, &err);
        EXPECT_EQ(err, 0) << Message(err);
    }
};

void ChangeDisplaySizeTo(SizeSession& s, int w, int h) { s.Ok("changedisplaysize", {w, h}); }

// A new size for the picture; under autoscale the window keeps its own.
void PictureSize(Expected& e, int w, int h) {
    e.pictureW = w;
    e.pictureH = h;
    if (e.autoScale) return;
    e.windowW = w;
    e.windowH = h;
}

const std::vector<SizeChanger>& Changers() {
    static const std::vector<SizeChanger> rows = {
        {"ChangeDisplaySize", ChangeDisplaySizeTo, PictureSize},
        // Bgpics of every size asked are made beforehand, numbered by size.
        {"DisplayBGPic", [](SizeSession& s, int w, int h) { s.Ok("displaybgpic", {w * 1000 + h}); }, PictureSize},
        {"Attributes",
         [](SizeSession& s, int w, int h) {
             s.Ok("setdisplayattributes", {s.Options({{"width", w}, {"height", h}})});
         },
         PictureSize},
        // The window takes the scaled size; the picture is shown scaled.
        {"ScaledSize",
         [](SizeSession& s, int w, int h) {
             s.Ok("setdisplayattributes", {s.Options({{"scalemode", 1}, {"scalewidth", w}, {"scaleheight", h}})});
         },
         [](Expected& e, int w, int h) {
             e.windowW = w;
             e.windowH = h;
             e.autoScale = true;
         }},
    };
    return rows;
}

// A handler that does nothing: WaitEvent returns once it ran.
vctest::Kept Nothing(SizeSession& s) {
    return s.Native([](vcState*) { return 0; });
}

const std::vector<PassRow>& Passes() {
    static const std::vector<PassRow> rows = {
        // CheckEvent pumps only through a display adapter; without one the
        // line it stands on runs the pass (the VM's line hook).
        {"CheckEvent",
         [](SizeSession& s) {
             vcErrorCode err = 0;
             PumpEvents(s.L, PUMP_RUNHOOKS, nullptr, &err);
             ASSERT_EQ(err, 0) << s.Message(err);
             s.Ok("checkevent");
         }},
        {"Wait", [](SizeSession& s) { s.Ok("wait", {1}); }},
        {"WaitEventWithATimeout",
         [](SizeSession& s) {
             s.Ok("settimeout", {Nil{}, Nothing(s), 10});
             s.Ok("waitevent");
         }},
    };
    return rows;
}

struct Cell {
    size_t first, second, pass;
};

std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    for (size_t a = 0; a < Changers().size(); ++a)
        for (size_t b = 0; b < Changers().size(); ++b)
            for (size_t p = 0; p < Passes().size(); ++p) cells.push_back({a, b, p});
    return cells;
}

std::string CellName(const testing::TestParamInfo<Cell>& info) {
    return std::string(Changers()[info.param.first].name) + "_" + Changers()[info.param.second].name + "_" +
           Passes()[info.param.pass].name;
}

// The two sizes asked, one after the other.
constexpr int kFirstW = 300, kFirstH = 200, kSecondW = 500, kSecondH = 400;

template <bool WindowManager>
class SizeServer : public SizeSession {
protected:
    static void SetUpTestSuite() { StartServer(24, WindowManager, kScreenW, kScreenH); }
    // The window manager stopped while the player asks, so that it answers
    // every request only after the server has read them all.
    void HoldWindowManager(bool hold) {
        ASSERT_GT(server_->windowManager(), 0);
        ASSERT_EQ(kill(server_->windowManager(), hold ? SIGSTOP : SIGCONT), 0);
    }
};

// How the window manager answers: none, as it comes, or late.
enum class Answers { NONE, PROMPT, LATE };

template <Answers Kind>
class SizePairs : public SizeServer<Kind != Answers::NONE>, public testing::WithParamInterface<Cell> {
protected:
    void RunCell() {
        const SizeChanger& first = Changers()[this->GetParam().first];
        const SizeChanger& second = Changers()[this->GetParam().second];
        const PassRow& pass = Passes()[this->GetParam().pass];
        // A window of fixed size has hints of the last size asked, which
        // openbox applies to the earlier requests as well; a sizeable one
        // gets each size asked in turn.
        this->Open(Kind == Answers::LATE);
        if (this->HasFatalFailure()) return;
        for (auto [w, h] : {std::pair{kFirstW, kFirstH}, std::pair{kSecondW, kSecondH}})
            this->Ok("createbgpic", {w * 1000 + h, w, h, double(kPicture)});
        Expected e;
        if (Kind == Answers::LATE) this->HoldWindowManager(true);
        first.apply(*this, kFirstW, kFirstH);
        first.expect(e, kFirstW, kFirstH);
        second.apply(*this, kSecondW, kSecondH);
        second.expect(e, kSecondW, kSecondH);
        if (Kind == Answers::LATE) {
            this->SyncBackEnd();
            this->HoldWindowManager(false);
        }
        if (this->HasFatalFailure()) return;
        this->Ok("box", {0, 0, e.pictureW, e.pictureH, double(kRed)});
        EXPECT_EQ(this->PixelAt(e.pictureW - 1, e.pictureH - 1), kRed);
        // The pass the script runs next, before or after the window manager
        // answered; then one that surely reads every answer.
        pass.run(*this);
        this->AwaitServerSize(e.windowW, e.windowH);
        if (this->HasFatalFailure()) return;
        pass.run(*this);
        this->ExpectBoxAt(e);
        EXPECT_EQ(this->sizeWindowCalls, 0) << "the player's own sizes taken for a person's";
        // The whole screen: the window at its size, as a person sees it.
        vctest::SaveScreenshot(this->test_, DefaultRootWindow(this->test_), kScreenW, kScreenH,
                               std::string("sizes_in_a_row_") + kAnswerNames[int(Kind)] + "_" +
                                   CellName({this->GetParam(), 0}));
    }
    static constexpr const char* kAnswerNames[] = {"bare", "managed", "late"};
};

class SizePairsBare : public SizePairs<Answers::NONE> {};
class SizePairsManaged : public SizePairs<Answers::PROMPT> {};
class SizePairsAnsweredLate : public SizePairs<Answers::LATE> {};

TEST_P(SizePairsBare, TheDrawingStaysAtTheLastSizeAsked) { RunCell(); }
TEST_P(SizePairsManaged, TheDrawingStaysAtTheLastSizeAsked) { RunCell(); }
TEST_P(SizePairsAnsweredLate, TheDrawingStaysAtTheLastSizeAsked) { RunCell(); }

INSTANTIATE_TEST_SUITE_P(Pairs, SizePairsBare, testing::ValuesIn(AllCells()), CellName);
INSTANTIATE_TEST_SUITE_P(Pairs, SizePairsManaged, testing::ValuesIn(AllCells()), CellName);
INSTANTIATE_TEST_SUITE_P(Pairs, SizePairsAnsweredLate, testing::ValuesIn(AllCells()), CellName);

// A change to the size the display has already: the script's own, and a
// person's resize away and back that one pass reads whole.
struct SameSizeCase {
    const char* name;
    std::function<void(SizeSession&)> change;
};

class SameSize : public SizeServer<false>, public testing::WithParamInterface<SameSizeCase> {};

TEST_P(SameSize, KeepsWhatWasDrawn) {
    Open(true);
    ASSERT_FALSE(HasFatalFailure());
    Ok("box", {0, 0, kStartW, kStartH, double(kRed)});
    GetParam().change(*this);
    ASSERT_FALSE(HasFatalFailure());
    SyncBackEnd();
    LinePass();
    ExpectBoxAt(Expected{});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SameSize,
    testing::Values(SameSizeCase{"ChangeDisplaySize", [](SizeSession& s) { ChangeDisplaySizeTo(s, kStartW, kStartH); }},
                    SameSizeCase{"ChangeDisplaySizeElsewhere",
                                 [](SizeSession& s) {
                                     s.Ok("changedisplaysize", {kStartW, kStartH, s.Options({{"x", 30}, {"y", 40}})});
                                 }},
                    SameSizeCase{"APersonAwayAndBack",
                                 [](SizeSession& s) {
                                     const Window w = X11WindowOf(s.display)->window;
                                     XResizeWindow(s.Connection(), w, kFirstW, kFirstH);
                                     XResizeWindow(s.Connection(), w, kStartW, kStartH);
                                     XSync(s.Connection(), False);
                                 }}),
    [](const testing::TestParamInfo<SameSizeCase>& info) { return std::string(info.param.name); });

// What the player did before a person resizes the window.
struct PersonCase {
    const char* name;
    std::function<void(SizeSession&)> before;
    int w, h;  // the person's size
};

template <bool WindowManager>
class PersonResizes : public SizeServer<WindowManager>, public testing::WithParamInterface<PersonCase> {
protected:
    // A person's resize stays one, whatever the player asked for before;
    // the picture takes the new size.
    void Run() {
        const PersonCase& c = this->GetParam();
        this->Open(true);
        if (this->HasFatalFailure()) return;
        if (c.before) c.before(*this);
        if (this->HasFatalFailure()) return;
        this->UserResize(c.w, c.h);
        if (this->HasFatalFailure()) return;
        EXPECT_TRUE(x11test::HasType(EVENTTYPE_SIZEWINDOW));
        EXPECT_EQ(this->Attribute(ATTRWIDTH), c.w);
        EXPECT_EQ(this->Attribute(ATTRHEIGHT), c.h);
        EXPECT_EQ(this->ServerSize(), (std::pair{c.w, c.h}));
        this->Ok("box", {0, 0, c.w, c.h, double(kRed)});
        this->LinePass();
        Expected e;
        e.windowW = e.pictureW = c.w;
        e.windowH = e.pictureH = c.h;
        this->ExpectBoxAt(e);
    }
};

class PersonResizesBare : public PersonResizes<false> {};
class PersonResizesManaged : public PersonResizes<true> {};

TEST_P(PersonResizesBare, TheDisplayTakesThePersonsSize) { Run(); }
TEST_P(PersonResizesManaged, TheDisplayTakesThePersonsSize) { Run(); }

const PersonCase kPersonCases[] = {
    {"Alone", nullptr, 360, 260},
    {"RightAfterThePlayersRequest", [](SizeSession& s) { ChangeDisplaySizeTo(s, kFirstW, kFirstH); }, 360, 260},
    {"ToASizeThePlayerAskedBefore",
     [](SizeSession& s) {
         ChangeDisplaySizeTo(s, kFirstW, kFirstH);
         ChangeDisplaySizeTo(s, kSecondW, kSecondH);
         s.AwaitServerSize(kSecondW, kSecondH);
         s.LinePass();
     },
     kFirstW, kFirstH},
};

std::string PersonCaseName(const testing::TestParamInfo<PersonCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Before, PersonResizesBare, testing::ValuesIn(kPersonCases), PersonCaseName);
INSTANTIATE_TEST_SUITE_P(Before, PersonResizesManaged, testing::ValuesIn(kPersonCases), PersonCaseName);

// Mode switches, which open the window anew, back to back with size
// changes: each step of a sequence, then the box and a pass of each kind.
struct ModeStep {
    const char* name;
    std::function<void(SizeSession&)> apply;
    int w = 0, h = 0;  // the size asked; 0 for a mode switch
};

const ModeStep kFullScreen{"FullScreen", [](SizeSession& s) { s.Ok("changedisplaymode", {2}); }};
const ModeStep kWindowed{"Windowed", [](SizeSession& s) { s.Ok("changedisplaymode", {1}); }};
const ModeStep kFirstSize{"FirstSize", [](SizeSession& s) { ChangeDisplaySizeTo(s, kFirstW, kFirstH); }, kFirstW,
                          kFirstH};
const ModeStep kSecondSize{"SecondSize", [](SizeSession& s) { ChangeDisplaySizeTo(s, kSecondW, kSecondH); },
                           kSecondW, kSecondH};

struct ModeCell {
    std::vector<ModeStep> steps;
    size_t pass;
};

std::vector<ModeCell> ModeCells() {
    const std::vector<std::vector<ModeStep>> sequences = {
        {kFirstSize, kFullScreen},
        {kFullScreen, kSecondSize},
        {kFullScreen, kWindowed},
        {kFullScreen, kFirstSize, kSecondSize},
        {kFirstSize, kFullScreen, kWindowed, kSecondSize},
    };
    std::vector<ModeCell> cells;
    for (const auto& steps : sequences)
        for (size_t p = 0; p < Passes().size(); ++p) cells.push_back({steps, p});
    return cells;
}

std::string ModeCellName(const testing::TestParamInfo<ModeCell>& info) {
    std::string name;
    for (const ModeStep& step : info.param.steps) name += std::string(step.name) + "_";
    return name + Passes()[info.param.pass].name;
}

// Full screen switches the faked monitor to the smallest of its modes that
// holds the display.
class ModeSwitches : public SizeServer<true>, public testing::WithParamInterface<ModeCell> {
protected:
    void SetUp() override {
        SizeServer<true>::SetUp();
        randr.modes = {{640, 480, 60}, {800, 600, 60}, {kScreenW, kScreenH, 60}};
        randr.crtcs = {{0, 0, 2, {0}}};
        randr.outputs = {{true, 0, {0, 1, 2}}};
        randr.Install();
    }
    vctest::FakeRandR randr;
};

TEST_P(ModeSwitches, TheDrawingStaysAtTheLastSizeAsked) {
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Expected e;
    for (const ModeStep& step : GetParam().steps) {
        step.apply(*this);
        ASSERT_FALSE(HasFatalFailure()) << step.name;
        if (step.w) PictureSize(e, step.w, step.h);
    }
    Ok("box", {0, 0, e.pictureW, e.pictureH, double(kRed)});
    const PassRow& pass = Passes()[GetParam().pass];
    pass.run(*this);
    AwaitServerSize(e.windowW, e.windowH);
    ASSERT_FALSE(HasFatalFailure());
    pass.run(*this);
    ExpectBoxAt(e);
    EXPECT_EQ(sizeWindowCalls, 0) << "the player's own sizes taken for a person's";
}

INSTANTIATE_TEST_SUITE_P(Sequences, ModeSwitches, testing::ValuesIn(ModeCells()), ModeCellName);

// A new picture size and a new scale in one SetDisplayAttributes are the
// same as the two asked one after the other: the display, its window as
// the server holds it and what the window shows after a box over the top
// half of the picture, drawn whole again, and again once a layer is gone.
// From every scale mode to every other (or to a new scaled size in the
// same one), with the size given by "width" and "height" or by a "bgpic"
// of another size, on the display's own picture or a shown one, with and
// without a layer.
constexpr int kNewPictureW = 256, kNewPictureH = 192;
constexpr int kFirstScaleW = 480, kFirstScaleH = 360, kNewScaleW = 320, kNewScaleH = 240;
constexpr uint32_t kLayerBlue = 0x2040E0;

struct OneCallCell {
    int fromMode, toMode;
    bool byBgpic;      // the new size is that of a bgpic the table names
    bool shownBgpic;   // the display shows a bgpic of its own size before
    bool withLayer;
};

std::vector<OneCallCell> OneCallCells() {
    std::vector<OneCallCell> cells;
    for (int from = 0; from <= 2; ++from)
        for (int to = 0; to <= 2; ++to) {
            if (from == 0 && to == 0) continue;  // no scale to change
            for (int picture = 0; picture < 3; ++picture)
                for (bool layer : {false, true}) cells.push_back({from, to, picture == 2, picture == 1, layer});
        }
    return cells;
}

std::string OneCallName(const testing::TestParamInfo<OneCallCell>& info) {
    const OneCallCell& c = info.param;
    return "Mode" + std::to_string(c.fromMode) + "To" + std::to_string(c.toMode) +
           (c.byBgpic ? "_BgpicKey" : c.shownBgpic ? "_ShownBgpic" : "_OwnPicture") +
           (c.withLayer ? "_Layer" : "");
}
void PrintTo(const OneCallCell& c, std::ostream* out) { *out << OneCallName({c, 0}); }

// What one run ends with.
struct SizeOutcome {
    int rawW = 0, rawH = 0, pictureW = 0, pictureH = 0;
    std::pair<int, int> server;
    std::vector<uint32_t> window, afterRemoval;
};

class OneCallOrTwo : public SizeServer<false>, public testing::WithParamInterface<OneCallCell> {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = SizeSession::OpenMoreLibraries()) return err;
        return OpenLayersLibrary(L);
    }
    void FreeMoreObjects() override {
        SizeSession::FreeMoreObjects();
        FreeLayerGlobals(L);
    }
    using Keys = std::vector<std::pair<const char*, vctest::Arg>>;
    Keys PictureKeys() const {
        if (GetParam().byBgpic) return {{"bgpic", 12}};
        return {{"width", kNewPictureW}, {"height", kNewPictureH}};
    }
    Keys ScaleKeys() const {
        Keys keys;
        if (GetParam().toMode != GetParam().fromMode) keys.push_back({"scalemode", GetParam().toMode});
        if (GetParam().toMode) {
            keys.push_back({"scalewidth", kNewScaleW});
            keys.push_back({"scaleheight", kNewScaleH});
        }
        return keys;
    }
    // The scene before the change: the picture, the start mode, the layer.
    void Prepare() {
        const OneCallCell& c = GetParam();
        Open();
        if (HasFatalFailure()) return;
        // Gradients show any scaling of the picture.
        Ok("creategradientbgpic", {11, 0, 0x102030, 0xF0E0D0, kStartW, kStartH, 30});
        Ok("creategradientbgpic", {12, 0, 0x403020, 0x80F0A0, kNewPictureW, kNewPictureH, 60});
        if (c.shownBgpic) Ok("displaybgpic", {11});
        if (c.fromMode)
            Ok("setdisplayattributes", {Options({{"scalemode", c.fromMode}, {"scalewidth", kFirstScaleW},
                                                 {"scaleheight", kFirstScaleH}})});
        if (c.withLayer) {
            Ok("enablelayers");
            Ok("createbrush", {5, 60, 40, double(kLayerBlue)});
            Ok("displaybrush", {5, 40, 30});
        }
    }
    // The window drawn whole again must look as it did.
    std::vector<uint32_t> CheckedWindow(int w, int h) {
        const std::vector<uint32_t> shown = WindowRgb(display, w, h);
        EXPECT_EQ(RefreshDisplay(L, display, 0), 0);
        EXPECT_TRUE(WindowRgb(display, w, h) == shown) << "a full redraw shows another picture";
        return shown;
    }
    // Runs the calls from the scene of the cell; the window is saved under
    // the name when one is given.
    SizeOutcome Run(const std::vector<Keys>& calls, const std::string& screenshot = "") {
        SizeOutcome o;
        Prepare();
        if (HasFatalFailure()) return o;
        for (const Keys& keys : calls) Ok("setdisplayattributes", {Fields(keys)});
        o.rawW = int(Attribute(ATTRRAWWIDTH));
        o.rawH = int(Attribute(ATTRRAWHEIGHT));
        o.pictureW = int(Attribute(ATTRWIDTH));
        o.pictureH = int(Attribute(ATTRHEIGHT));
        Ok("box", {0, 0, o.pictureW, o.pictureH / 2, double(kRed)});
        LinePass();
        AwaitServerSize(o.rawW, o.rawH);
        if (HasFatalFailure()) return o;
        o.server = ServerSize();
        o.window = CheckedWindow(o.rawW, o.rawH);
        if (!screenshot.empty()) vctest::SaveScreenshot(test_, X11WindowOf(display)->window, o.rawW, o.rawH, screenshot);
        vcBGPic* target = GetBGPicState()->currentTarget;
        if (target && target->layers.head) {
            Ok("removelayer", {1});
            o.afterRemoval = CheckedWindow(o.rawW, o.rawH);
        }
        FreeAllDisplays(L);
        Ok("freebgpic", {11});
        Ok("freebgpic", {12});
        if (GetParam().withLayer) Ok("freebrush", {5});
        return o;
    }
};

TEST_P(OneCallOrTwo, ASizeAndAScaleInOneCallAreAsInTwo) {
    const OneCallCell& c = GetParam();
    Keys both = PictureKeys();
    for (const auto& k : ScaleKeys()) both.push_back(k);
    const SizeOutcome one = Run({both}, "size_and_scale_one_call_" + OneCallName({GetParam(), 0}));
    if (HasFatalFailure()) return;
    const SizeOutcome two = Run({PictureKeys(), ScaleKeys()});
    if (HasFatalFailure()) return;
    // The sizes asked.
    EXPECT_EQ(one.pictureW, kNewPictureW);
    EXPECT_EQ(one.pictureH, kNewPictureH);
    EXPECT_EQ(one.rawW, c.toMode ? kNewScaleW : kNewPictureW);
    EXPECT_EQ(one.rawH, c.toMode ? kNewScaleH : kNewPictureH);
    EXPECT_EQ(one.server, (std::pair{one.rawW, one.rawH}));
    // The box fills the top half of the window, scaled as the picture is.
    ASSERT_EQ(one.window.size(), size_t(one.rawW) * size_t(one.rawH));
    for (auto [x, y] : {std::pair{0, 0}, {one.rawW - 1, 0}, {one.rawW - 1, one.rawH / 2 - 2}})
        EXPECT_EQ(one.window[size_t(y) * size_t(one.rawW) + size_t(x)], kRed) << x << "," << y;
    EXPECT_NE(one.window[size_t(one.rawH - 1) * size_t(one.rawW) + size_t(one.rawW - 1)], kRed);
    // And all of it as two calls have it.
    EXPECT_EQ(one.rawW, two.rawW);
    EXPECT_EQ(one.rawH, two.rawH);
    EXPECT_EQ(one.pictureW, two.pictureW);
    EXPECT_EQ(one.pictureH, two.pictureH);
    EXPECT_TRUE(one.window == two.window) << "the window differs from the two calls'";
    EXPECT_TRUE(one.afterRemoval == two.afterRemoval) << "after RemoveLayer the window differs from the two calls'";
}

INSTANTIATE_TEST_SUITE_P(Cells, OneCallOrTwo, testing::ValuesIn(OneCallCells()), OneCallName);

// A hidden display takes every change of size and scale: shown again, its
// window has the display's size and shows the whole picture, a box over
// all of it filling the window.
struct HiddenChange {
    const char* name;
    int fromMode;
    std::function<void(SizeSession&)> change;
    Expected after;
};

void PrintTo(const HiddenChange& c, std::ostream* out) { *out << c.name; }

class HiddenDisplayChanges : public SizeServer<false>, public testing::WithParamInterface<HiddenChange> {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = SizeSession::OpenMoreLibraries()) return err;
        return OpenLayersLibrary(L);
    }
    void FreeMoreObjects() override {
        SizeSession::FreeMoreObjects();
        FreeLayerGlobals(L);
    }
};

TEST_P(HiddenDisplayChanges, TheWindowFollowsWhenShownAgain) {
    const HiddenChange& c = GetParam();
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Ok("createbgpic", {13, 500, 400, double(kPicture)});
    if (c.fromMode)
        Ok("setdisplayattributes", {Options({{"scalemode", c.fromMode}, {"scalewidth", kFirstScaleW},
                                             {"scaleheight", kFirstScaleH}})});
    Ok("hidedisplay");
    c.change(*this);
    Ok("showdisplay");
    const Expected& e = c.after;
    Ok("box", {0, 0, e.pictureW, e.pictureH, double(kRed)});
    LinePass();
    AwaitServerSize(e.windowW, e.windowH);
    ASSERT_FALSE(HasFatalFailure());
    if (!display->layersOn) {
        ExpectBoxAt(e);
    } else {
        // Layer scaling switched layers on: the box is a layer, which
        // ReadPixel does not read. The sizes and the window show it.
        EXPECT_EQ(Attribute(ATTRRAWWIDTH), e.windowW);
        EXPECT_EQ(Attribute(ATTRRAWHEIGHT), e.windowH);
        EXPECT_EQ(Attribute(ATTRWIDTH), e.pictureW);
        EXPECT_EQ(Attribute(ATTRHEIGHT), e.pictureH);
        EXPECT_EQ(ServerSize(), (std::pair{e.windowW, e.windowH}));
        for (uint32_t p : WindowRgb(display, e.windowW, e.windowH)) ASSERT_EQ(p, kRed) << "the window is not the box";
    }
    const std::vector<uint32_t> shown = WindowRgb(display, e.windowW, e.windowH);
    ASSERT_EQ(RefreshDisplay(L, display, 0), 0);
    EXPECT_TRUE(WindowRgb(display, e.windowW, e.windowH) == shown) << "a full redraw shows another picture";
}

// Expected sizes: window, then picture.
Expected Sizes(int windowW, int windowH, int pictureW, int pictureH) {
    Expected e;
    e.windowW = windowW, e.windowH = windowH, e.pictureW = pictureW, e.pictureH = pictureH;
    return e;
}

void Attributes(SizeSession& s, const std::vector<std::pair<const char*, vctest::Arg>>& keys) {
    s.Ok("setdisplayattributes", {s.Fields(keys)});
}

const HiddenChange kHiddenChanges[] = {
    {"ChangeDisplaySize", 0, [](SizeSession& s) { ChangeDisplaySizeTo(s, 500, 400); }, Sizes(500, 400, 500, 400)},
    {"Size", 0, [](SizeSession& s) { Attributes(s, {{"width", 500}, {"height", 400}}); }, Sizes(500, 400, 500, 400)},
    {"SmallerSize", 0, [](SizeSession& s) { Attributes(s, {{"width", 200}, {"height", 150}}); },
     Sizes(200, 150, 200, 150)},
    {"Bgpic", 0, [](SizeSession& s) { Attributes(s, {{"bgpic", 13}}); }, Sizes(500, 400, 500, 400)},
    {"WholePictureScale", 0,
     [](SizeSession& s) { Attributes(s, {{"scalemode", 1}, {"scalewidth", 640}, {"scaleheight", 480}}); },
     Sizes(640, 480, kStartW, kStartH)},
    {"LayerScale", 0,
     [](SizeSession& s) { Attributes(s, {{"scalemode", 2}, {"scalewidth", 640}, {"scaleheight", 480}}); },
     Sizes(640, 480, kStartW, kStartH)},
    {"NewScaledSize", 1, [](SizeSession& s) { Attributes(s, {{"scalewidth", 640}, {"scaleheight", 480}}); },
     Sizes(640, 480, kStartW, kStartH)},
    {"NewLayerScaledSize", 2, [](SizeSession& s) { Attributes(s, {{"scalewidth", 640}, {"scaleheight", 480}}); },
     Sizes(640, 480, kStartW, kStartH)},
    {"ScaleOff", 1, [](SizeSession& s) { Attributes(s, {{"scalemode", 0}}); }, Sizes(kStartW, kStartH, kStartW, kStartH)},
    {"LayerScaleOff", 2, [](SizeSession& s) { Attributes(s, {{"scalemode", 0}}); },
     Sizes(kStartW, kStartH, kStartW, kStartH)},
    {"SizeAndScale", 0,
     [](SizeSession& s) {
         Attributes(s, {{"width", 256}, {"height", 192}, {"scalemode", 1}, {"scalewidth", 640}, {"scaleheight", 480}});
     },
     Sizes(640, 480, 256, 192)},
    {"SizeAndLayerScale", 0,
     [](SizeSession& s) {
         Attributes(s, {{"width", 256}, {"height", 192}, {"scalemode", 2}, {"scalewidth", 640}, {"scaleheight", 480}});
     },
     Sizes(640, 480, 256, 192)},
    {"SizeUnderScale", 1, [](SizeSession& s) { Attributes(s, {{"width", 256}, {"height", 192}}); },
     Sizes(kFirstScaleW, kFirstScaleH, 256, 192)},
};

INSTANTIATE_TEST_SUITE_P(Changes, HiddenDisplayChanges, testing::ValuesIn(kHiddenChanges),
                         [](const testing::TestParamInfo<HiddenChange>& info) { return std::string(info.param.name); });

}  // namespace sizesinarow
