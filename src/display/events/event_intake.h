// The intake: how display adapters, plugins and platform threads report
// input. Each report updates the display's input state and posts queue
// events; every call ends by waking the main loop.
//
// Any thread may report. Off the main thread only queue posts and single
// input words are written; what needs the display on the main thread (a
// resize, a refresh, the quit flag) becomes a request that the next
// PumpEvents carries out.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "display/x11/event_wait.h"

struct vcDisplay;
struct vcState;

// Kinds of PostAdapterEvent. `data` holds pointer-sized words; the first is
// the window handle for the kinds that name a window.
enum : uint32_t {
    ADAPTEREVENT_QUIT = 0,
    ADAPTEREVENT_CALLBACK = 1,  // {function, argument}: run on the main thread
    ADAPTEREVENT_WAKE = 2,
    ADAPTEREVENT_MOUSE = 3,     // {window, x, y, button, pressed}; button 1..3, else motion
    ADAPTEREVENT_KEY = 4,       // {window, key code, pressed, qualifiers}
    ADAPTEREVENT_CLOSE = 5,     // {window}
    ADAPTEREVENT_RESIZE = 6,    // {window, width, height}
    ADAPTEREVENT_MOVE = 7,      // {window, x, y}
    ADAPTEREVENT_SHOW = 8,      // {window, shown}
    ADAPTEREVENT_ACTIVE = 9,    // {window, active}
    ADAPTEREVENT_CHARACTER = 10,  // {window, character}
    ADAPTEREVENT_DROP = 11,     // {window, x, y, list}
    ADAPTEREVENT_RAWKEY = 12,   // {window, key code, pressed}
    ADAPTEREVENT_WHEEL = 13,    // {window, unused, delta}
    ADAPTEREVENT_FIRSTCUSTOM = 32,  // data: the plugin's payload
};

// Takes the calling thread as the main thread (the event library's open).
void SetEventMainThread();

// 0, ERR_MEM, ERR_FINDDISPLAY (no display has the window) or ERR_ADDSYSEVENT
// (a post ran out of memory; the input state is already written). While
// shutdown runs, nothing is done and nothing woken.
vcErrorCode PostAdapterEvent(vcState* L, uint32_t kind, const void* data);
// PostAdapterEvent on the VM of the run.
vcErrorCode PostPluginEvent(uint32_t kind, const void* data);
// Sets the quit flag (on the main thread; from another thread at the next
// pump) and posts a quit event. PostEvent's result.
int RequestQuit();
// Posts a menu selection with a copy of the item text (empty for null);
// 0 when the copy cannot be made.
int PostMenuSelectEvent(vcDisplay* display, const char* itemText, uint32_t selected);

// Bits other threads set while a request waits for the main thread.
inline std::atomic<uint32_t> vcIntakePending{0};
// Nonzero while a request of another thread waits for the main thread.
// One relaxed load, inline: the pump asks it at every pass.
inline int IntakeRequestsPending() { return vcIntakePending.load(std::memory_order_relaxed) != 0; }
// Main thread: carries out the waiting requests in order. 0, or the first
// error (the rest wait for the next pump).
vcErrorCode RunIntakeRequests(vcState* L);
// Drops waiting requests (shutdown and tests) and forgets the main thread.
void ResetEventIntake();
