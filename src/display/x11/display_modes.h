// Monitors and video modes of an X server: XRandR 1.3 or newer when it is
// bound and present, else the XFree86 VidMode extension. Full-screen
// displays switch their monitor to the smallest mode that holds the
// requested size and switch back when they close. Main thread only.
#pragma once

#include <X11/extensions/Xrandr.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcMonitorRect;
struct vcX11Connection;

struct vcDisplayModeEntry {
    int32_t width, height;
    int32_t rate;        // Hz, 0 when the mode has no timing
    uint32_t isCurrent;  // the monitor's CRTC is in this mode now
    RRMode modeId;       // XRandR only
};

// 1 when XRandR 1.3 or newer is bound and present on the connection
// (cached in the connection after the first yes).
int X11HasRandR(vcX11Connection* connection);

// One rectangle per connected output that drives a CRTC, in output order;
// without XRandR (or without such outputs) the screen at (0, 0). A null
// display means the default server. Null when the server cannot be reached
// or memory runs out.
vcMonitorRect* X11GetMonitors(vcDisplay* display);
// With a null array an upper bound of the modes of the display's monitor;
// with an array of at least that many entries the modes, one per size (the
// rate nearest 60 Hz kept), and their number.
int32_t X11GetDisplayModes(vcDisplay* display, vcDisplayModeEntry* modes);
// Switches the display's monitor to the smallest mode at least as large as
// width x height; the desktop mode is remembered when the display is not
// full screen yet. 0, ERR_NODISPMODES, ERR_MEM, ERR_SCREEN,
// ERR_XF86VIDMODEEXT or the connection's code.
vcErrorCode X11SwitchDisplayMode(vcDisplay* display, int32_t width, int32_t height);
// Puts the display's CRTC into the mode: 1 when it was set, 0 when not.
// save: remember the CRTC's current mode first.
int X11SetCrtcMode(vcDisplay* display, RRMode mode, int save);
// Back to the remembered desktop mode. 0.
vcErrorCode X11RestoreDisplayMode(vcDisplay* display);
