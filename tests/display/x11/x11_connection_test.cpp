// X connections: one per server name, the pixel format of the default
// visual, the window manager's frame, the pointer watcher.
// Xlib's macros (None, Status) must come after GoogleTest's headers.
#include <gtest/gtest.h>

#include "display/x11/x11_connection.h"

#include <X11/Xatom.h>

#include "core/runtime/player_settings.h"
#include "core/text/strings_bounded.h"
#include "display/x11/x11_window.h"
#include "platform/env_guard.h"
#include "platform/x11/pipe_fixture.h"
#include "platform/x11/runtime_libs.h"
#include "support/fake_display_adapter.h"
#include "support/private_xserver.h"

namespace {

using vctest::PrivateXServer;

// Each test starts with the pointer watcher turned off, so opening a connection adds no thread; a
// test that wants the watcher sets noPointerWatch to 0 itself.
class X11ConnectionTest : public PipeTest {
protected:
    void SetUp() override {
        PipeTest::SetUp();
        PlayerSettings()->noPointerWatch = 1;
    }
    void TearDown() override {
        PipeTest::TearDown();
        PlayerSettings()->noPointerWatch = 0;
        // GoogleTest runs TearDown even after a failed ASSERT, so a createThread replaced by a
        // test cannot leak into the next one.
        ResetThreadState();
    }
};

// Stands in for thread creation and fails with EAGAIN, the code pthread_create gives when
// resources are short. The thread id is left unwritten, so a caller must go by the result.
int FailThreadCreate(pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*) { return EAGAIN; }

TEST_F(X11ConnectionTest, TheDefaultVisualNamesThePixelFormat) {
    struct Case {
        int depth;
        vcErrorCode code;
        int32_t format;
    };
    // Xvfb sends its images least significant byte first.
    const Case cases[] = {{24, 0, 11}, {16, 0, 6}, {8, ERR_PIXELFORMAT, -1}};
    for (const Case& c : cases) {
        PrivateXServer server(c.depth);
        // Declared after the server and therefore destroyed before it, also when a failed ASSERT
        // leaves the loop body early. The same pair of declarations opens the other tests here.
        ConnectionsClosedFirst closeFirst;
        ASSERT_TRUE(server.ok()) << c.depth;
        vcX11Connection* connection = nullptr;
        EXPECT_EQ(X11OpenConnection(server.name().c_str(), &connection), c.code) << c.depth;
        // The record is handed out even for depth 8, where the opening fails. Callers have to look
        // at the returned code; a non-null pointer does not mean success.
        ASSERT_NE(connection, nullptr) << c.depth;
        EXPECT_EQ(connection->pixelFormat, c.format) << c.depth;
        EXPECT_EQ(connection->rootDepth, c.depth);
        // A failed opening stays failed.
        vcX11Connection* again = nullptr;
        EXPECT_EQ(X11OpenConnection(server.name().c_str(), &again), c.code) << c.depth;
        EXPECT_EQ(again, connection);
    }
}

TEST_F(X11ConnectionTest, AllConnectionsMustAgreeOnThePixelFormat) {
    // By the table above these two alone would give formats 11 and 6. Both open fine by
    // themselves, so a refusal below can only come from the two disagreeing.
    PrivateXServer deep(24), shallow(16);
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(deep.ok() && shallow.ok());
    vcDisplay display{};
    // The window record has to exist before the screen is opened, because the opening leaves the
    // connection in it, which is read back below.
    ASSERT_EQ(X11AllocWindowRecord(nullptr, &display), 0);
    CopyStringBounded(display.xServer, sizeof display.xServer, deep.name().c_str());
    EXPECT_EQ(X11OpenScreen(&display), 0);
    EXPECT_EQ(GetX11ConnectionState()->displayPixelFormat, 11);
    ASSERT_NE(X11WindowOf(&display), nullptr);
    EXPECT_NE(X11WindowOf(&display)->connection, nullptr);

    vcX11Connection* connection = nullptr;
    // The first screen has settled the format at 11, so a 16-bit server is now refused, although
    // it is a supported one when it comes first.
    EXPECT_EQ(X11OpenConnection(shallow.name().c_str(), &connection), ERR_PIXELFORMAT);
    // A screen on it falls back to the software format; the window's
    // opening reports the failure.
    CopyStringBounded(display.xServer, sizeof display.xServer, shallow.name().c_str());
    EXPECT_EQ(X11OpenScreen(&display), 0);
    EXPECT_EQ(GetX11ConnectionState()->displayPixelFormat, 11);
    X11FreeWindowRecord(&display);
}

TEST_F(X11ConnectionTest, ServerNamesShareRecords) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    // The default server is the one DISPLAY names.
    EnvGuard guard("DISPLAY", server.name().c_str());
    vcX11Connection *none = nullptr, *empty = nullptr, *named = nullptr;
    ASSERT_EQ(X11OpenConnection(nullptr, &none), 0);
    ASSERT_EQ(X11OpenConnection("", &empty), 0);
    ASSERT_EQ(X11OpenConnection(server.name().c_str(), &named), 0);
    // A null name and an empty one lead to the same record, stored under "".
    EXPECT_EQ(none, empty);
    // Records are told apart by the name as given, not by the server reached: "" and the explicit
    // name both end at this server and still get two records.
    EXPECT_NE(named, none);
    EXPECT_STREQ(none->serverName, "");
    EXPECT_EQ(named->serverName, server.name());
    // A server that cannot be reached leaves no record on the list, which is why the count below
    // is 2: one for "" and one for the explicit name. An unsupported visual is different, since
    // its failed record is handed out again.
    EXPECT_EQ(X11OpenConnection(":99999", &named), ERR_XDISPLAY);
    int count = 0;
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) ++count;
    EXPECT_EQ(count, 2);
}

// Sets the root's _NET_SUPPORTING_WM_CHECK to `named` and, when given, a
// live window's own to itself: what a window manager leaves behind.
void PretendWindowManager(Display* x, Window named, Window self) {
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    // Xlib takes format 32 data as an array of longs, whatever their size in memory. A Window is
    // an unsigned long, so its address can be passed as it stands.
    XChangeProperty(x, DefaultRootWindow(x), check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&named), 1);
    if (self) XChangeProperty(x, self, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&self), 1);
    // Another connection reads these properties next. Without the round trip they could still be
    // waiting in this connection's output buffer.
    XSync(x, False);
}

// Whether a 640 x 480 child of the root was made: the frame probe's window.
bool SawProbeWindow(Display* x) {
    // The round trip brings the events the server has already sent into the local queue, where
    // XCheckTypedEvent finds them without blocking.
    XSync(x, False);
    bool seen = false;
    XEvent event;
    // Reads on after a match, so no CreateNotify is left over for the next call. The test below
    // relies on this when it calls the function just to empty the queue.
    while (XCheckTypedEvent(x, CreateNotify, &event))
        seen = seen || (event.xcreatewindow.width == 640 && event.xcreatewindow.height == 480);
    return seen;
}

TEST_F(X11ConnectionTest, TheFrameComesFromTheWindowManagerWhenOneRuns) {
    // NONE sets no property at all. GONE leaves the root naming a window that no longer exists.
    // SILENT passes the check, since its window names itself, but nobody answers a request for the
    // frame.
    enum Manager { NONE, GONE, SILENT, OPENBOX };
    struct Case {
        const char* name;
        Manager manager;
        // Whether opening the connection should create the probe window, and below it whether a
        // frame should come of it. SILENT is the case that keeps the two apart.
        bool probed;
        bool framed;
    };
    const Case cases[] = {
        {"no window manager", NONE, false, false},
        {"one that ended", GONE, false, false},
        {"one that does not answer", SILENT, true, false},
        {"openbox", OPENBOX, true, true},
    };
    for (const Case& c : cases) {
        PrivateXServer server(24, c.manager == OPENBOX);
        ConnectionsClosedFirst closeFirst;
        ASSERT_TRUE(server.ok()) << c.name;
        Display* x = XOpenDisplay(server.name().c_str());
        ASSERT_NE(x, nullptr);
        Window manager = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        if (c.manager == GONE) {
            PretendWindowManager(x, manager, 0);
            // Destroyed after the root names it, so the property holds a dead id. The request is
            // merely buffered here; the XSync in SawProbeWindow sends it before the connection is
            // opened.
            XDestroyWindow(x, manager);
        } else if (c.manager == SILENT) {
            PretendWindowManager(x, manager, manager);
        }
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        // The result is dropped on purpose: this empties the queue, so the next call answers for
        // the opening alone.
        SawProbeWindow(x);
        vcX11Connection* connection = nullptr;
        ASSERT_EQ(X11OpenConnection(server.name().c_str(), &connection), 0) << c.name;
        EXPECT_EQ(SawProbeWindow(x), c.probed) << c.name;
        const int32_t* f = connection->defaultFrame;
        EXPECT_EQ(f[1] > 0, c.framed) << c.name << ": top " << f[1];
        EXPECT_EQ(f[3] >= f[1], true);
        if (!c.framed) {
            // The OR is 0 only if all four values are 0, so one check covers the whole frame.
            EXPECT_EQ(f[0] | f[1] | f[2] | f[3], 0) << c.name;
        }
        // Whatever the frame, the rest is there; font cursors once asked for.
        EXPECT_EQ(connection->blankCursor, 0u);
        EXPECT_EQ(connection->watchCursor, 0u);
        EXPECT_NE(X11BlankCursor(connection), 0u);
        EXPECT_NE(X11FontCursor(connection, &connection->watchCursor), 0u);
        EXPECT_NE(X11FontCursor(connection, &connection->moveCursor), 0u);
        // Taken by reference because X11FontCursor works on the slot itself: the slot's place in
        // the connection is all that tells the resize cursors apart in these calls.
        for (Cursor& cursor : connection->resizeCursors) EXPECT_NE(X11FontCursor(connection, &cursor), 0u);
        const Cursor watch = connection->watchCursor;
        // A second request returns the cursor kept in the slot instead of making another.
        EXPECT_EQ(X11FontCursor(connection, &connection->watchCursor), watch);
        EXPECT_NE(connection->argbVisual, nullptr);
        XCloseDisplay(x);
    }
}

TEST_F(X11ConnectionTest, ThePointerWatcherStartsUnlessTurnedOff) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    // Counted before the connection opens, so the later figures show just what the opening adds.
    int before = vctest::CountProcessThreads();
    vcX11Connection* connection = nullptr;
    ASSERT_EQ(X11OpenConnection(server.name().c_str(), &connection), 0);
    EXPECT_EQ(connection->pointerWatcher, 0u);
    EXPECT_EQ(vctest::CountProcessThreads(), before);
    // The record has to go before the next opening. A kept one would be handed out again under the
    // same name, without a watcher.
    X11CloseConnections();

    PlayerSettings()->noPointerWatch = 0;
    ASSERT_EQ(X11OpenConnection(server.name().c_str(), &connection), 0);
    EXPECT_NE(connection->pointerWatcher, 0u);
    EXPECT_EQ(vctest::CountProcessThreads(), before + 1);
    X11CloseConnections();
    // The count is checked straight after closing, so the closing has to wait for the watcher to
    // end, not merely ask it to.
    EXPECT_EQ(vctest::CountProcessThreads(), before);

    // A watcher that cannot start fails this opening and every later one.
    GetThreadState()->createThread = FailThreadCreate;
    EXPECT_EQ(X11OpenConnection(server.name().c_str(), &connection), ERR_THREAD);
    // Threads can be created again from here on. The next opening still reports ERR_THREAD,
    // because the failure is kept with the connection.
    ResetThreadState();
    EXPECT_EQ(X11OpenConnection(server.name().c_str(), &connection), ERR_THREAD);
}

TEST_F(X11ConnectionTest, UnderADisplayAdapterOnlyTheFormatIsTaken) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    vctest::FakeDisplayAdapter adapter;
    adapter.Install();
    // The watcher is allowed here, so the zero pointerWatcher below is owed to the adapter and not
    // to the setting.
    PlayerSettings()->noPointerWatch = 0;
    vcX11Connection* connection = nullptr;
    ASSERT_EQ(X11OpenConnection(server.name().c_str(), &connection), 0);
    EXPECT_EQ(connection->pixelFormat, 11);
    EXPECT_EQ(connection->pointerWatcher, 0u);
    EXPECT_EQ(connection->watchCursor, 0u);
    EXPECT_EQ(connection->inputMethod, nullptr);
    EXPECT_EQ(connection->argbVisual, nullptr);
}

TEST_F(X11ConnectionTest, EventsXlibAlreadyHoldsEndTheWaitAndAreReadByThePass) {
    PrivateXServer server;
    ConnectionsClosedFirst closeFirst;
    ASSERT_TRUE(server.ok());
    vcX11Connection* connection = nullptr;
    ASSERT_EQ(X11OpenConnection(server.name().c_str(), &connection), 0);
    XEvent event = {};
    event.type = ClientMessage;
    event.xclient.window = connection->root;
    event.xclient.format = 32;
    // Puts the event into Xlib's own queue and nothing on the socket. A wait that polled the
    // socket alone would never notice it.
    XPutBackEvent(connection->display, &event);
    ASSERT_GE(XEventsQueued(connection->display, QueuedAlready), 1);
    // Would block forever otherwise: nothing else is coming.
    X11WaitEvents();
    GetX11EventState()->lastPassTime = INT64_MAX / 2;
    vcErrorCode error = 0;
    EXPECT_EQ(X11HandleEvents(nullptr, &error), 0);
    // Nothing may remain queued: the pass has to read what Xlib already holds, even though the
    // socket has no data.
    EXPECT_EQ(XEventsQueued(connection->display, QueuedAlready), 0);
}

TEST(X11Hooks, AnswerWithFixedValues) {
    double scale = 0;
    GetX11ConnectionState()->displayScale = 1.5;
    // With this flag set GetDisplayScale hands back the stored 1.5. No server runs in this test,
    // so nothing could be measured.
    GetX11ConnectionState()->displayScaleKnown = true;
    GetDisplayScale(&scale);
    EXPECT_EQ(scale, 1.5);
    // The state is shared by the whole process, so both fields are put back before later tests
    // run.
    GetX11ConnectionState()->displayScale = 1.0;
    GetX11ConnectionState()->displayScaleKnown = false;
    int32_t x = 0, y = 0;
    GetDisplayDPI(&x, &y);
    EXPECT_EQ(x, 72);
    EXPECT_EQ(y, 72);
    vcDisplay display{};
    display.width = 640;
    display.height = 480;
    // A marker value: X11QueryMenuItem reports 0 and leaves its output alone, so 77 must still be
    // there at the end.
    uint32_t flags = 77;
    EXPECT_EQ(X11IsDisplaySizeValid(&display), 1);
    EXPECT_EQ(X11OpenFirstDisplayHook(nullptr), 0);
    EXPECT_EQ(AttachDisplayHookA(&display), 0);
    EXPECT_EQ(X11MenuStateHook(&display), 0);
    EXPECT_EQ(X11ChangeMenuItem(&display, nullptr, 1, 2), 0);
    EXPECT_EQ(X11QueryMenuItem(&display, nullptr, &flags), 0);
    EXPECT_EQ(flags, 77u);
}

}  // namespace
