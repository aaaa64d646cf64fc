// The main thread's side of the event pipe: draining it at the start of an
// event pass, the built-in wait on the pipe and every X connection, the
// wake-up that goes to a display adapter first, and the housekeeping of
// every pass.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// Offers the wake-up to the display adapter first, else writes {0, 0}.
// Nonzero. Any thread.
long WakeMainLoop();

// Reads the waiting messages, up to a bound per call, and hands each to its
// receiver (pointer motion of the active display, sound loops); then marks
// the timers whose time has come. Main thread.
void DrainEventPipe();

// The built-in wait: returns at once while eventsPending is set or Xlib
// already holds events; otherwise flushes every connection and sleeps in
// poll() until the pipe or a connection is readable (or a termination
// signal arrives).
// 0 always; the next event pass reads what arrived.
vcErrorCode X11WaitEvents();
// The same wait, given up after timeoutMs milliseconds (-1: never).
vcErrorCode X11WaitEventsFor(int32_t timeoutMs);

// Housekeeping of every event pass: sound channels whose playback ended,
// joystick input, and the ends of programs nobody waits for.
vcErrorCode RunBackgroundTasks(vcState* L);
