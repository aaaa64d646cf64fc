// A player's windows as the tests find and handle them on an X server.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace vctest {

// While the tests walk the window tree, a window manager makes and removes
// windows of its own: a request on one that has just gone fails that
// request only, instead of ending the test program.
class IgnoreXErrors {
public:
    IgnoreXErrors();
    ~IgnoreXErrors();
    IgnoreXErrors(const IgnoreXErrors&) = delete;
    IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

private:
    XErrorHandler previous_;
};

// The window titled exactly `title` at or under `at`, or None.
Window FindWindowTitled(Display* display, Window at, const std::string& title);
// Waits (up to twenty seconds) until a window with that title is on the
// screen; None when it does not come.
Window WaitForWindowTitled(Display* display, const std::string& title);
// Sends what a window manager sends when the window's close button is
// pressed; false when it cannot be sent.
bool SendCloseRequest(Display* display, Window window);

}  // namespace vctest
