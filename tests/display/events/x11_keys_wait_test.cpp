// Keys typed with xdotool into a display window of the X11 back end reach
// the script through WaitEvent: the event library on a VM, the window's
// event passes inside the wait, a private server.
#include "platform/x11/input_fixture.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/startup/run_player.h"
#include "display/events/event_fixture.h"
#include "display/events/event_library.h"
#include "display/events/handler_registry.h"

namespace {

using eventtest::MsgTable;
using eventtest::ReadTable;
using vctest::Kept;
using vctest::Nil;

class X11KeysWait : public x11test::InputTest, public vctest::CommandCaller {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }

    void SetUp() override {
        InputTest::SetUp();
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        GetRunState()->vmState = L;
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenEventLibrary(L), 0);
        SetStackTop(L, 0);
        display = OpenFocused();
        InitDisplayHandlerSlots(&display->d);
        GetDisplayListState()->currentDisplay = &display->d;
    }
    void TearDown() override {
        FreeAllTimers(L);
        GetDisplayListState()->currentDisplay = nullptr;
        display.reset();
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        ResetX11EventState();
        ResetRunState();
        ResetRuntimeAttrs();
        InputTest::TearDown();
    }

    // A handler that records its message table.
    Kept Recorder() {
        return Native([this](vcState* S) {
            seen.push_back(ReadTable(S, 1));
            return 0;
        });
    }
    // A wait that would otherwise block for good ends after a few seconds
    // with a "Timeout" call instead of the key.
    void Guard() { Ok("settimeout", {Nil{}, Recorder(), 5000}); }

    std::unique_ptr<x11test::TestDisplay> display;
    std::vector<MsgTable> seen;
};

TEST_F(X11KeysWait, EscRunsOnKeyDownUntilEscapeQuitEndsTheWait) {
    Ok("installeventhandler", {Fields({{"onkeydown", Recorder()}})});
    Guard();
    ASSERT_EQ(Xdo("key Escape"), 0);
    Ok("waitevent");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["action"], "OnKeyDown");
    EXPECT_EQ(seen[0]["key"], "ESC");
    EXPECT_FALSE(IsQuitRequested());
    // The loop goes on: the next key comes through the next wait.
    ASSERT_EQ(Xdo("key a"), 0);
    Ok("waitevent");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["key"], "a");

    Ok("escapequit", {1});
    ASSERT_EQ(Xdo("key Escape"), 0);
    // The pass that reads Esc asks to quit and the wait stops there without
    // an error; the script's next line ends the run (1003).
    EXPECT_EQ(Call("waitevent"), 0);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
