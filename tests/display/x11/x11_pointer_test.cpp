// Pointers of display windows, read as the server shows them over the
// window (XFixesGetCursorImage). A private server: the pointer and the
// cursor shown are server-global.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include "core/runtime/memory.h"
#include "display/x11/x11_pointer.h"

namespace x11test {
namespace {

class X11PointerTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 400, 300); }

    // The back end draws through a different connection from test_, so its pending requests must
    // reach the server first, or the picture could still be the previous cursor.
    CursorPicture Shown() {
        SyncBackEnd();
        return ShownCursor(test_);
    }
    // The watch as the server draws it, over a window of the test's own.
    CursorPicture Watch() { return FontCursorPicture(test_, XC_watch, 300, 200); }
};

TEST_F(X11PointerTest, TheBusyPointerHidesAndShowsAgain) {
    // Taken before the display opens, as the reference for the comparisons below.
    const CursorPicture watch = Watch();
    TestDisplay d(server(), 10, 10, 200, 150, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(), 0);
    // The server shows the cursor of the window under the pointer, so the pointer has to be over
    // this one before any picture is taken.
    X11MovePointer(&d.d, 50, 40);
    X11SetPointer(&d.d, nullptr, STDPTR_BUSY);
    EXPECT_TRUE(Shown() == watch);
    X11HidePointer(&d.d);
    // Hidden means a cursor of one pixel whose alpha, the top byte, is 0.
    const CursorPicture hidden = Shown();
    EXPECT_EQ(hidden.width, 1);
    EXPECT_EQ(hidden.height, 1);
    ASSERT_EQ(hidden.pixels.size(), 1u);
    EXPECT_EQ(hidden.pixels[0] >> 24, 0u);
    EXPECT_FALSE(hidden == watch);
    // No new X11SetPointer call is made: the busy pointer has to be remembered while hidden.
    X11ShowPointer(&d.d);
    EXPECT_TRUE(Shown() == watch);
    // The system pointer is the one of the screen behind the window.
    X11SetPointer(&d.d, nullptr, STDPTR_SYSTEM);
    const CursorPicture inside = Shown();
    // The window covers x 10 to 209 and y 10 to 159, so 350,250 is over the bare root window.
    XWarpPointer(test_, None, DefaultRootWindow(test_), 0, 0, 0, 0, 350, 250);
    XSync(test_, False);
    EXPECT_TRUE(Shown() == inside);
    EXPECT_FALSE(inside == watch);
}

TEST_F(X11PointerTest, MovingPutsThePointerIntoTheWindow) {
    TestDisplay d(server(), 30, 20, 100, 80, DISPFLAG_BORDERLESS);
    ASSERT_EQ(d.Open(), 0);
    X11MovePointer(&d.d, 7, 9);
    SyncBackEnd();
    Window root, child;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Asked relative to the window, the server gives both positions: 7,9 inside it and, with its
    // corner at 30,20, 37,29 on the root.
    ASSERT_TRUE(XQueryPointer(test_, d.window(), &root, &child, &rootX, &rootY, &x, &y, &mask));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(rootX, 37);
    EXPECT_EQ(rootY, 29);
}

TEST_F(X11PointerTest, ACustomPointerShowsItsImage) {
    // Three by two pixels, row by row. With alpha FF throughout, premultiplying changes no colour,
    // so the server's pixels can be compared with these directly.
    const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    struct Case {
        int32_t hotX, hotY;
        int xhot, yhot;
    };
    // A hot spot outside the image is kept inside it.
    for (Case c : {Case{1, 1, 1, 1}, Case{10, -3, 2, 0}}) {
        vcX11Cursor* pointer = nullptr;
        // The hot spot is clamped to the last column and row: in a 3 by 2 image, 10,-3 becomes
        // 2,0.
        ASSERT_EQ(X11CreatePointer(argb.data(), c.hotX, c.hotY, &pointer, 3, 2), 0);
        TestDisplay d(server(), 10, 10, 100, 80, DISPFLAG_BORDERLESS);
        ASSERT_EQ(d.Open(), 0);
        X11MovePointer(&d.d, 20, 20);
        X11SetPointer(&d.d, pointer, STDPTR_CUSTOM);
        const CursorPicture shown = Shown();
        EXPECT_EQ(shown.width, 3);
        EXPECT_EQ(shown.height, 2);
        EXPECT_EQ(shown.xhot, c.xhot);
        EXPECT_EQ(shown.yhot, c.yhot);
        EXPECT_EQ(shown.pixels, argb);
        // Hiding and showing brings the same pointer back.
        X11HidePointer(&d.d);
        X11ShowPointer(&d.d);
        EXPECT_TRUE(Shown() == shown);
        // The display goes first, so the pointer is no longer set on an open window when it is
        // freed.
        d.Close();
        X11FreePointer(pointer);
    }
}

TEST_F(X11PointerTest, OneCursorPerConnection) {
    vctest::PrivateXServer otherServer(24, false, 200, 100);
    ASSERT_TRUE(otherServer.ok());
    const std::vector<uint32_t> argb(4, 0xFF00FF00);
    vcX11Cursor* pointer = nullptr;
    ASSERT_EQ(X11CreatePointer(argb.data(), 0, 0, &pointer, 2, 2), 0);
    {
        // a and b are on one server and share its connection; c is on the other, where a cursor id
        // from the first would mean nothing.
        TestDisplay a(server(), 0, 0, 50, 50), b(server(), 60, 0, 50, 50), c(otherServer.name(), 0, 0, 50, 50);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(c.Open(), 0);
        // The last round sets the pointer on a again, which must find the cursor already made and
        // add no node.
        for (TestDisplay* d : {&a, &b, &c, &a}) X11SetPointer(&d->d, pointer, STDPTR_CUSTOM);
        int nodes = 0;
        for (vcX11Cursor* n = pointer; n; n = n->next) ++nodes;
        EXPECT_EQ(nodes, 3);  // the image and one cursor for each server
        // Equal ids show that a and b use the same cursor, and the check against 0 rules out that
        // both merely have none.
        EXPECT_EQ(a.record()->currentPointer, b.record()->currentPointer);
        EXPECT_NE(a.record()->currentPointer, 0u);
    }
    // The displays are closed by now but the connections are still open, as freeing cursors on
    // their servers requires.
    X11FreePointer(pointer);
    X11FreePointer(nullptr);
    // Must come before otherServer goes at the end of the test: Xlib ends the process when a
    // connection it uses breaks.
    X11CloseConnections();
}

TEST_F(X11PointerTest, CustomPointersNeedXcursor) {
    const std::vector<uint32_t> argb(4, 0xFF00FF00);
    vcX11Cursor* pointer = nullptr;
    // A width of 0 is refused as wrong usage. This and the two failures after it must leave the
    // caller's pointer null.
    EXPECT_EQ(X11CreatePointer(argb.data(), 0, 0, &pointer, 0, 2), ERR_WRONGUSAGE);
    // Makes the next host allocation fail; the call with 0 below turns this off again, so the last
    // case can fail only for the absent library.
    FailHostAllocationAt(1);
    EXPECT_EQ(X11CreatePointer(argb.data(), 0, 0, &pointer, 2, 2), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(pointer, nullptr);
    WithoutLibrary(VCLIB_XCURSOR);
    EXPECT_EQ(X11CreatePointer(argb.data(), 0, 0, &pointer, 2, 2), ERR_XCURSOR);
    EXPECT_EQ(pointer, nullptr);
}

}  // namespace
}  // namespace x11test
