// What the dialog thread needs of the displays above it: the window a
// dialog sits over, whether any X connection is open, and the event loop
// the main thread serves while it waits for the answer. The display
// installs it (X11Init); without it a dialog has no parent and the wait
// serves nothing.
#pragma once

#include <X11/Xlib.h>

struct vcDialogParent {
    Display* display;
    Window window;
    int grabbed;  // the display holds the pointer and keyboard
};

struct vcDialogHost {
    // 1 when a display has its X connection open.
    int (*connected)();
    // The first shown display's window while no adapter is installed: 1
    // with *parent filled, else 0.
    int (*parent)(vcDialogParent* parent);
    // One step of the wait: inside the main loop an event pass in which no
    // script handler runs, before it the connections' input dropped.
    void (*serve)();
    // Puts the back end's X error handler back after GTK installed its own.
    void (*restoreErrorHandler)();
};

void SetDialogHost(const vcDialogHost* host);
