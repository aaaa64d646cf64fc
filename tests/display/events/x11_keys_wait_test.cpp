// Keys typed with xdotool into a display window of the X11 back end reach
// the script through WaitEvent: the event library on a VM, the window's
// event passes inside the wait, a private server.
#include "display/events/x11_event_fixture.h"

namespace {

using vctest::Nil;

class X11KeysWait : public eventtest::X11EventTest {
protected:
    // A wait that would otherwise block for good ends after a few seconds
    // with a "Timeout" call instead of the key.
    void Guard() { Ok("settimeout", {Nil{}, Recorder(), 5000}); }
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
