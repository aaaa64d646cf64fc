// Monitors and screen modes: the display adapter answers when it offers
// monitor information (flag 0x400) or screen grabs (flag 0x800), else the
// X11 back end (XRandR or XF86VidMode).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "display/monitor_list.h"

struct vcBitMap;
struct vcDisplay;
struct vcState;

struct vcDisplayMode {
    int32_t width, height;
    int32_t depth;
    int32_t reserved[2];
};

// The monitors in monitor order, or null on any failure; FreeMonitorList.
vcMonitorRect* GetMonitorList(vcDisplay* display);
// 0 when the list cannot be had.
int32_t CountMonitors(vcDisplay* display);
// The rectangle of the display's monitor (outputs may be null; zeroed
// first). 0 or ERR_GETMONITORINFO.
vcErrorCode GetMonitorGeometry(vcDisplay* display, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// The size of monitor `monitor` (0-based) of the X server named (empty:
// the default), for a display that is not made yet. 0, ERR_MONITORRANGE
// when there is no such monitor, ERR_GETMONITORINFO or ERR_MEM.
vcErrorCode GetMonitorSize(int32_t monitor, const char* xServer, int32_t* width, int32_t* height);
// The monitor covering most of the display's rectangle (the first of
// equal areas); 0 when none overlaps.
int32_t FindMonitorOfRect(vcDisplay* display);
// The modes of the display's monitor sorted by width, then height; the
// array is FreeHostMem's. 0, ERR_NODISPMODES or ERR_MEM.
vcErrorCode GetDisplayModeList(vcDisplay* display, vcDisplayMode** modes, int32_t* count);
// A new colour bitmap with the screen's pixels. 0, ERR_GRABSCREEN or the
// bitmap core's error.
vcErrorCode GrabScreenRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height,
                           vcBitMap** bitmap);

// Adapter monitor information: kind 0 monitor entries {x, y, width,
// height}, kind 1 mode entries {width, height, depth}; lists end at an
// entry with width or height 0.
enum : int32_t { MONITORINFO_MONITORS = 0, MONITORINFO_MODES = 1 };
