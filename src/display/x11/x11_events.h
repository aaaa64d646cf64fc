// One pass of the built-in event pump (no display adapter): the event
// pipe, the housekeeping, then the queued events of every X connection
// within a 50 ms budget. Main thread only.
//
// The pump runs at every script line, so a pass only runs when something
// may be there: a pipe message (the pending flag), events Xlib already
// holds, a finished wait, or a millisecond gone since the last pass. The
// check makes no system call.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// The quit settings that the CtrlCQuit, LeftMouseQuit and EscapeQuit
// commands change (attribute codes 8, 9, 10).
enum : int32_t {
    X11OPTION_QUITONCTRLC = 8,
    X11OPTION_QUITONLEFTMOUSE = 9,
    X11OPTION_QUITONESCAPE = 10,
};

struct vcX11EventState {
    uint32_t quitOnCtrlC = 1;
    uint32_t quitOnLeftMouse = 0;
    uint32_t quitOnEscape = 0;
    uint32_t passDue = 0;       // the next call runs a whole pass
    int64_t lastPassTime = 0;   // nanoseconds of the pass clock
};
vcX11EventState* GetX11EventState();
void ResetX11EventState();

// 1 when the script must stop (quit requested now or before, or an error
// stored in *error), else 0.
int X11HandleEvents(vcState* L, vcErrorCode* error);
// Makes the next X11HandleEvents run a whole pass (after a wait returned).
void RequestEventPass();

// Stores a quit setting; other codes are ignored.
void SetDisplayOptionWord(vcDisplay* display, int32_t code, uint32_t value);
