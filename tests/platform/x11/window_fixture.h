// Display windows opened through the X11 back end on a private X server,
// and a second connection of the test that reads what the server holds.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/player_settings.h"
#include "core/text/strings_bounded.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/x11/pipe_fixture.h"
#include "platform/x11/runtime_libs.h"
#include "platform/x11/window_icon.h"
#include "support/fake_x11_extensions.h"
#include "support/private_xserver.h"
#include "support/x_screenshot.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace x11test {

// A display record with a window record on the given server; the window
// is closed and the records freed at the end.
class TestDisplay {
public:
    TestDisplay(const std::string& server, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags = 0) {
        d.type = 21;
        d.x = x;
        d.y = y;
        d.width = width;
        d.height = height;
        d.flags = flags;
        CopyStringBounded(d.title, sizeof d.title, "Vellacort");
        CopyStringBounded(d.xServer, sizeof d.xServer, server.c_str());
        allocated_ = X11AllocWindowRecord(nullptr, &d) == 0;
    }
    ~TestDisplay() {
        if (!allocated_) return;
        X11CloseWindow(&d);
        X11FreeWindowRecord(&d);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    vcErrorCode Open(int activate = 1, const vcBitMap* mask = nullptr, const vcBitMap* alpha = nullptr) {
        const vcErrorCode err = X11OpenWindow(&d, activate, mask, alpha);
        if (!err) d.state = DISPSTATE_OPEN;
        return err;
    }
    void Close() {
        X11CloseWindow(&d);
        d.state = DISPSTATE_CLOSED;
    }
    vcX11Window* record() const { return X11WindowOf(&d); }
    Window window() const { return record() ? record()->window : 0; }

    vcDisplay d{};

private:
    bool allocated_ = false;
};

// Links displays into the display list in the order given.
inline void ListDisplays(std::initializer_list<vcDisplay*> displays) {
    vcObjectHeader** link = &GetDisplayListState()->displayList;
    for (vcDisplay* d : displays) {
        *link = d;
        link = &d->next;
    }
    *link = nullptr;
}

// A property of a window as longs (format 32) or bytes; empty when absent.
struct Property {
    Atom type = None;
    int format = 0;
    std::vector<long> items;
};

inline Property ReadProperty(Display* dpy, Window window, const char* name) {
    Property p;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1 << 20, False, AnyPropertyType, &p.type,
                           &p.format, &count, &after, &data) != Success)
        return p;
    for (unsigned long i = 0; data && i < count; ++i)
        p.items.push_back(p.format == 32 ? reinterpret_cast<long*>(data)[i]
                                         : p.format == 16 ? reinterpret_cast<short*>(data)[i] : data[i]);
    if (data) XFree(data);
    return p;
}

inline bool HasAtom(Display* dpy, const Property& p, const char* name) {
    const Atom atom = XInternAtom(dpy, name, False);
    for (long item : p.items)
        if (Atom(item) == atom) return true;
    return false;
}

// What XFixes reports of the cursor shown: its image and the name Xcursor
// gives the cursors it makes ("watch" for the font's watch).
struct CursorPicture {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<uint32_t> pixels;
    std::string name;
    bool operator==(const CursorPicture&) const = default;
};

inline CursorPicture ShownCursor(Display* dpy) {
    int major = 0, minor = 0;
    XFixesQueryVersion(dpy, &major, &minor);
    CursorPicture picture;
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    if (!image) return picture;
    picture = {image->width, image->height, image->xhot, image->yhot, {}, image->name ? image->name : ""};
    for (int i = 0; i < image->width * image->height; ++i) picture.pixels.push_back(uint32_t(image->pixels[i]));
    XFree(image);
    return picture;
}

// A font cursor as the server draws it, over a window of the caller's own
// at (x, y) of the screen; the pointer is left there.
inline CursorPicture FontCursorPicture(Display* dpy, unsigned int shape, int x, int y) {
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    Window probe = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, 50, 50, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect, &attributes);
    Cursor cursor = XCreateFontCursor(dpy, shape);
    XDefineCursor(dpy, probe, cursor);
    XMapWindow(dpy, probe);
    XSync(dpy, False);
    XWarpPointer(dpy, None, probe, 0, 0, 0, 0, 10, 10);
    XSync(dpy, False);
    CursorPicture picture = ShownCursor(dpy);
    XDestroyWindow(dpy, probe);
    XFreeCursor(dpy, cursor);
    XSync(dpy, False);
    return picture;
}

// The back end started as with the player (libraries, icon, X error
// handler) and nothing of a test left behind.
class BackEndTest : public PipeTest {
protected:
    void SetUp() override {
        PipeTest::SetUp();
        PlayerSettings()->noPointerWatch = 1;
        ASSERT_EQ(X11Init(), 0);
    }
    void TearDown() override {
        X11Shutdown();
        for (const char*& name : GetRuntimeLibsState()->fileNames) name = nullptr;
        *GetX11WindowState() = vcX11WindowState{};
        PipeTest::TearDown();
        PlayerSettings()->noPointerWatch = 0;
    }

    // Loads the optional libraries again with `library` missing.
    static void WithoutLibrary(vcRuntimeLibrary library) {
        GetRuntimeLibsState()->fileNames[library] = "/nonexistent/libvc-missing.so.0";
        vctest::ReloadRuntimeLibraries();
    }
};

// A private server for a whole test suite and a connection of the test's
// own to it.
class WindowTest : public BackEndTest {
protected:
    static void StartServer(int depth = 24, bool windowManager = true, int width = 800, int height = 600,
                            std::vector<std::string> extraArgs = {}) {
        server_ = std::make_unique<vctest::PrivateXServer>(depth, windowManager, width, height, extraArgs);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        BackEndTest::SetUp();
        ASSERT_TRUE(server_ && server_->ok());
        test_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(test_, nullptr);
    }
    void TearDown() override {
        if (test_) XCloseDisplay(test_);
        BackEndTest::TearDown();
    }

    static const std::string& server() { return server_->name(); }
    // The back end only flushes its requests: the server may run another
    // client's before them.
    static void SyncBackEnd() {
        for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) XSync(c->display, False);
    }
    // The window's top-left width x height pixels as the server shows them,
    // colours only (alpha byte 0).
    std::vector<uint32_t> WindowRgb(const vcDisplay* d, int width, int height) {
        SyncBackEnd();
        XSync(test_, False);
        std::vector<uint32_t> p = vctest::ReadDrawableArgb(test_, X11WindowOf(d)->window, width, height);
        for (uint32_t& v : p) v &= 0xFFFFFF;
        return p;
    }
    Display* test_ = nullptr;  // the test's own connection

    static std::unique_ptr<vctest::PrivateXServer> server_;
};

inline std::unique_ptr<vctest::PrivateXServer> WindowTest::server_;

}  // namespace x11test
