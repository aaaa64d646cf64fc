// Start and end of the built-in platform back end: X11Init runs early in
// the configuration step, before the command line is read and before any
// display exists; X11Shutdown is the very last step of shutdown.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcX11InitState {
    // The last error the X server reported (the handler records it and
    // the program goes on).
    int32_t lastXError = 0;
    int32_t lastXRequest = 0;
    uint32_t xErrorCount = 0;
};
vcX11InitState* GetX11InitState();
// Puts the back end's X error handler back in place after a toolkit
// installed its own (GTK's ends the process at an error).
void RestoreX11ErrorHandler();

// Locale, optional libraries (bound on first use from here), the timer
// signals and the event pipe; the display scale follows from the default X
// server's "Xft.dpi" once a connection to it opens. 0, ERR_SIGNAL,
// ERR_SEMAPHORE or ERR_PIPE.
vcErrorCode X11Init();
// Timers, X connections (pointer watchers joined), the adapter event
// thread, the dialog thread, libnotify and the optional libraries. Nothing of the back end is used
// afterwards.
void X11Shutdown();

// Display scale for a value of the "Xft.dpi" resource: value / 96; a
// missing, empty or non-numeric value gives 1.0.
double ScaleFromDpiResource(const char* value);

// The back end's answer to attribute queries on a display (codes 6 and 7)
// or on nothing; other codes are asked of the record as a software bitmap
// buffer (GetSoftBitMapAttr), 0 for codes nobody knows.
intptr_t X11GetAttribute(void* record, int32_t code);
