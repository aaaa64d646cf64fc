// Monitors as the window system reports them: a list whose positions are
// the monitor numbers displays refer to.
#pragma once

#include <cstdint>

struct vcMonitorRect {
    vcMonitorRect* next;
    int32_t x, y;  // in the root window
    int32_t width, height;
};

// Frees the list; null does nothing.
void FreeMonitorList(vcMonitorRect* list);
