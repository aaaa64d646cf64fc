// The X11 back end's record of a display's window, hung at the display as
// its window handle while no display adapter is installed.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;
struct vcX11Connection;

struct vcX11Window {
    vcX11Connection* connection;
    Display* display;  // the connection's Display; null while no window is open
    Visual* visual;
    int32_t screen;
    Window window;     // 0 when none
    Window root;
};

// Allocates the zero-filled record and makes it the display's window
// handle: 0 or ERR_MEM.
vcErrorCode X11AllocWindowRecord(vcState* L, vcDisplay* display);
void X11FreeWindowRecord(vcDisplay* display);
// The display's record, or null (none allocated, or an adapter owns the handle).
vcX11Window* X11WindowOf(const vcDisplay* display);

// The window manager's frame around `window` from _NET_FRAME_EXTENTS:
// left, top, left + right, top + bottom; all 0 unless the property holds
// exactly four 32-bit cardinals.
void X11GetFrameExtents(Display* display, Window window, int32_t* left, int32_t* top,
                        int32_t* horizontal, int32_t* vertical);
