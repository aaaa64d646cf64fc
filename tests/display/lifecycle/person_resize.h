// A person's resize of a display's window: another client of the server
// resizes it, as a window manager does for a person dragging the frame,
// and the back end's event passes run until the display took the size.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>

#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "display/x11/x11_window.h"
#include "surface/display.h"

namespace displaytest {

// `person` is the test's own connection; fails the test when the size
// does not arrive within a few seconds.
inline void ResizeAsAPerson(Display* person, vcState* L, vcDisplay* display, int width, int height) {
    ASSERT_NE(X11WindowOf(display), nullptr);
    XResizeWindow(person, X11WindowOf(display)->window, unsigned(width), unsigned(height));
    XSync(person, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (display->width != width || display->height != height) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the resize did not arrive";
        vcErrorCode err = 0;
        RequestEventPass();
        X11HandleEvents(L, &err);
        ASSERT_EQ(err, 0);
        X11WaitEventsFor(20);
    }
}

}  // namespace displaytest
