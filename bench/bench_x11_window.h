// A shown borderless display window of the X11 back end on the server
// DISPLAY names, for benchmarks; ok stays false without a server.
#pragma once

#include <cstdlib>

#include "core/runtime/player_settings.h"
#include "core/text/strings_bounded.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "surface/display.h"

// Shows a display record (of the given size) in a borderless window: true
// when it is open; false without a server.
inline bool OpenBenchWindow(vcDisplay* display, int32_t width, int32_t height) {
    if (!std::getenv("DISPLAY") || X11Init() != 0) return false;
    PlayerSettings()->noPointerWatch = 1;
    display->width = width;
    display->height = height;
    display->flags = DISPFLAG_BORDERLESS;
    CopyStringBounded(display->title, sizeof display->title, "bench");
    if (X11AllocWindowRecord(nullptr, display) || X11OpenScreen(display) ||
        X11OpenWindow(display, 1, nullptr, nullptr))
        return false;
    display->state = DISPSTATE_OPEN;
    return true;
}

inline void CloseBenchWindow(vcDisplay* display) {
    X11CloseWindow(display);
    X11FreeWindowRecord(display);
    X11Shutdown();
    PlayerSettings()->noPointerWatch = 0;
}

struct BenchWindow {
    vcDisplay display{};
    bool ok = false;
    BenchWindow(int32_t width, int32_t height) { ok = OpenBenchWindow(&display, width, height); }
    ~BenchWindow() { CloseBenchWindow(&display); }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    vcX11Window* window() const { return X11WindowOf(&display); }
};
