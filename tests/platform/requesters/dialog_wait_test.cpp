// The main thread's side of a dialog: posting the request, waiting for the
// answer with its windows kept alive, and the grab a full-screen display
// gives up meanwhile. The dialog thread is played by a test thread, so no
// GTK dialog is involved. A private server: grabs are server-global.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <thread>

#include "display/events/event_pump.h"
#include "display/x11/main_loop.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/waiting.h"
#include "platform/x11/window_fixture.h"
#include "support/fake_display_adapter.h"
#include "support/thread_wait.h"

namespace x11test {
namespace {

using vctest::WaitUntil;

// Plays the dialog thread for one request: waits for the posted kind,
// runs `dialog` while the main thread waits, answers and clears the kind.
std::thread AnswerRequest(uint32_t kind, int32_t answer, std::function<void()> dialog) {
    return std::thread([=] {
        vcDialogRequest& r = GetDialogThreadState()->request;
        EXPECT_TRUE(WaitUntil([&] { return r.kind.load(std::memory_order_acquire) == kind; }));
        dialog();
        r.answer = answer;
        r.kind.store(DIALOG_NONE, std::memory_order_release);
    });
}

class DialogWait : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 800, 600); }
    void TearDown() override {
        GetMainLoopState()->mainLoopState = nullptr;
        WindowTest::TearDown();
    }

    // Whether another client could grab the pointer now (the test's own
    // connection; Xlib's locks let the playing thread use it).
    bool PointerIsFree() {
        const int result = XGrabPointer(test_, DefaultRootWindow(test_), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess) XUngrabPointer(test_, CurrentTime);
        XSync(test_, False);
        return result == GrabSuccess;
    }
};

TEST_F(DialogWait, AFullScreenDisplayLendsItsGrabToTheDialogAndIsItsParent) {
    vctest::FakeRandR randr;
    randr.modes = {{800, 600, 60}};
    randr.crtcs = {{0, 0, 0, {0}}};
    randr.outputs = {{true, 0, {0}}};
    randr.Install();
    TestDisplay closed(server(), 0, 0, 100, 100);
    TestDisplay full(server(), 0, 0, 800, 600, DISPFLAG_BORDERLESS);
    full.d.fullscreenActive = 1;
    ListDisplays({&closed.d, &full.d});
    ASSERT_EQ(full.Open(), 0);
    ASSERT_EQ(full.record()->grabbed, 1u);
    SyncBackEnd();
    ASSERT_FALSE(PointerIsFree());

    bool freed = false;
    Window parent = 0;
    const pid_t waiter = vctest::ThisThreadId();
    std::thread dialog = AnswerRequest(DIALOG_SYSTEM, 7, [&] {
        freed = WaitUntil([&] { return PointerIsFree(); });
        parent = GetDialogThreadState()->dialogParentWindow;
        // Before the main loop what arrives meanwhile is dropped.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = full.window();
        message.xclient.message_type = XInternAtom(test_, "VC_TEST", False);
        message.xclient.format = 32;
        XSendEvent(test_, full.window(), False, 0, &message);
        XSync(test_, False);
        // The wait has read it: nothing is left on the player's connection
        // and the wait naps between its passes again.
        const int fd = ConnectionNumber(full.record()->display);
        EXPECT_TRUE(WaitUntil([&] {
            int unread = -1;
            return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 && vctest::ThreadIsNapping(waiter);
        }));
    });
    ClearDialogRequest()->title = "Question";
    WaitDialogAnswer(DIALOG_SYSTEM);
    dialog.join();

    EXPECT_EQ(GetDialogThreadState()->request.answer, 7);
    EXPECT_TRUE(freed);
    EXPECT_EQ(parent, full.window());
    EXPECT_EQ(GetDialogThreadState()->dialogParentDisplay, full.record()->display);
    SyncBackEnd();
    EXPECT_FALSE(PointerIsFree());
    XEvent unused;
    EXPECT_FALSE(XCheckTypedWindowEvent(full.record()->display, full.window(), ClientMessage, &unused));
}

TEST_F(DialogWait, InTheMainLoopEventsArePumpedAndAnAdapterWindowIsNoParent) {
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    vcDisplay shown{};
    shown.state = DISPSTATE_OPEN;
    ListDisplays({&shown});
    int anyState = 0;
    GetMainLoopState()->mainLoopState = reinterpret_cast<vcState*>(&anyState);
    int pumped = 0;
    std::thread dialog = AnswerRequest(DIALOG_LIST, 1, [&] {
        WaitUntil([&] { return adapter.Calls(DISPLAYENTRY_HANDLEEVENTS) >= 3; });
        pumped = adapter.Calls(DISPLAYENTRY_HANDLEEVENTS);
    });
    ClearDialogRequest();
    WaitDialogAnswer(DIALOG_LIST);
    dialog.join();
    EXPECT_GE(pumped, 3);
    // Only the waits' pumping: no script code runs meanwhile.
    EXPECT_EQ(adapter.lastFlags, uint32_t(PUMP_WAIT));
    EXPECT_EQ(GetDialogThreadState()->dialogParentWindow, 0u);
    EXPECT_EQ(GetDialogThreadState()->dialogParentDisplay, nullptr);
    GetDisplayListState()->displayList = nullptr;
}

}  // namespace
}  // namespace x11test
