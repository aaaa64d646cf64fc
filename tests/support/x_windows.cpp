/*
 * Looks up windows by title on an X server, waits for one to show and asks one to close. The
 * search goes down the window tree from a given window, and the wait repeats it from the default
 * root. Each level of the search swaps the Xlib error handler, which the whole process shares, and
 * puts the previous one back when it returns.
 */
#include "support/x_windows.h"

#include <chrono>
#include <thread>

namespace vctest {

IgnoreXErrors::IgnoreXErrors() : previous_(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}

IgnoreXErrors::~IgnoreXErrors() { XSetErrorHandler(previous_); }

Window FindWindowTitled(Display* display, Window at, const std::string& title) {
    // Other tests' windows come and go on the shared server while the tree
    // is walked: a window gone meanwhile is passed by, not fatal.
    IgnoreXErrors ignoreErrors;
    char* name = nullptr;
    if (XFetchName(display, at, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return at;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count)) return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) found = FindWindowTitled(display, children[i], title);
    if (children) XFree(children);
    return found;
}

Window WaitForWindowTitled(Display* display, const std::string& title) {
    for (int i = 0; i < 200; ++i) {
        const Window window = FindWindowTitled(display, DefaultRootWindow(display), title);
        XWindowAttributes attributes;
        // A window can carry its title before it is mapped, so a match counts only once it is
        // viewable.
        if (window != None && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable) {
            return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return None;
}

bool SendCloseRequest(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &close) != 0;
    // XSendEvent only queues the request in Xlib's output buffer; the flush sends it on without
    // waiting for a reply.
    XFlush(display);
    return sent;
}

}  // namespace vctest
