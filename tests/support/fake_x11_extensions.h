// Fakes of the X extensions the test servers lack, installed as the
// binder's slot groups so the player's own monitor, mode and screen-saver
// code runs over them: XRandR with chosen outputs, CRTCs and modes (Xvfb
// has one output with one mode at rate 0), XF86VidMode (Xvfb has none) and
// the screen-saver extension. One of each may be installed at a time;
// destruction puts the real libraries back.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <vector>

namespace vctest {

class FakeRandR {
public:
    struct Mode {
        unsigned width, height;
        unsigned rate;  // Hz; 0 gives a mode without timing
    };
    struct Crtc {
        int x, y;
        int mode;                  // index into modes, -1 for none
        std::vector<int> outputs;  // indexes into outputs
    };
    struct Output {
        bool connected;
        int crtc;                // index into crtcs, -1 for none
        std::vector<int> modes;  // indexes into modes, in the output's order
    };
    struct SetCall {
        int crtc;  // index
        RRMode mode;
    };

    FakeRandR() = default;
    ~FakeRandR();
    FakeRandR(const FakeRandR&) = delete;
    FakeRandR& operator=(const FakeRandR&) = delete;
    void Install();

    // The ids the fake hands out for an index.
    static RRMode ModeId(int index) { return RRMode(300 + index); }
    static RRCrtc CrtcId(int index) { return RRCrtc(100 + index); }
    static RROutput OutputId(int index) { return RROutput(200 + index); }

    std::vector<Mode> modes;
    std::vector<Crtc> crtcs;
    std::vector<Output> outputs;
    int major = 1, minor = 5;
    // XRRSetCrtcConfig calls; each also changes the CRTC's mode.
    std::vector<SetCall> sets;
    // Records handed out and not freed yet.
    int recordsOut = 0;
};

class FakeVidMode {
public:
    struct Line {
        unsigned short width, height;
    };

    FakeVidMode() = default;
    ~FakeVidMode();
    FakeVidMode(const FakeVidMode&) = delete;
    FakeVidMode& operator=(const FakeVidMode&) = delete;
    void Install();

    bool present = true;
    std::vector<Line> lines;  // the first is the current mode
    // Sizes switched to, in order; and viewport calls.
    std::vector<Line> switches;
    int viewPorts = 0;
};

class FakeScreenSaver {
public:
    FakeScreenSaver() = default;
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;
    void Install();

    int major = 1, minor = 1;
    // XScreenSaverSuspend calls: true to suspend, false to resume.
    std::vector<bool> suspends;
};

// Reloads the real optional libraries after fakes were installed or names
// changed.
void ReloadRuntimeLibraries();

}  // namespace vctest
