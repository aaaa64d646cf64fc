// A display's three sizes: its picture (the bgpic the script draws into),
// its window, and under a scale mode the scaled size at which the window
// shows the picture. ApplyDisplaySize changes them; ChangeDisplaySize is
// the script's way in.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// Apply flags.
enum : uint32_t {
    APPLY_PICTURESIZE = 0x1,  // width x height is the picture's new size
    APPLY_NOWINDOW = 0x2,     // leave the window alone
    APPLY_NONOTIFY = 0x4,     // callbacks hear nothing of the change
    APPLY_INSTALLSCALED = 0x8,
    APPLY_RESIZEPICTURE = 0x20,  // resize the bgpic's picture first
};

// The central resize. x and y place the window when it takes a new size
// (KEEPPOSITION keeps a coordinate, CENTER centres on the monitor).
vcErrorCode ApplyDisplaySize(vcState* L, vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t smooth, int32_t scaledWidth, int32_t scaledHeight, uint32_t applyFlags);
// Moves and resizes the window unless skipMove, then gives missing drag
// and size regions their defaults.
vcErrorCode UpdateDisplayRegions(vcDisplay* display, int skipMove);
// Drag region {0, 0, width, 15} and size region {width - 10, height - 10,
// 10, 10} where the script gave none; both lists kept inside the window.
void SetDefaultRegions(vcDisplay* display);
// 0 for a backfill or resource-monitor display, or when another display is
// full screen on the monitor the window overlaps; else 1.
int CanUseFullscreenMode(vcDisplay* display);
// ChangeDisplaySize on the current display: width and height already
// resolved (NATIVE and KEEPASPRAT included).
vcErrorCode ChangeDisplaySize(vcState* L, vcDisplay* display, int32_t width, int32_t height, int32_t x, int32_t y,
                              int32_t smooth);
