#include "platform/x11/x11_events.h"

#include <time.h>

#include "core/vm/interp.h"
#include "display/display.h"
#include "platform/time.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window.h"

namespace {

constexpr int64_t PASS_INTERVAL_NS = 1000000;
constexpr uint32_t EVENT_BUDGET_US = 50000;

vcX11EventState& State() {
    static vcX11EventState state;
    return state;
}

int64_t PassClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool PassDue(int64_t now) {
    vcX11EventState& s = State();
    if (s.passDue || GetEventPipeState()->pipePending.load(std::memory_order_relaxed)) return true;
    if (now - s.lastPassTime >= PASS_INTERVAL_NS) return true;
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next)
        if (XEventsQueued(c->display, QueuedAlready) > 0) return true;
    return false;
}

// The display whose window the event belongs to, or null.
vcDisplay* FindEventDisplay(Display* display, Window window) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        vcX11Window* w = X11WindowOf(d);
        if (w && w->display == display && w->window == window) return d;
    }
    return nullptr;
}

// Events of windows that belong to no display are dropped; the displays'
// own input is not read here yet.
void HandleXEvent(vcState*, vcX11Connection* connection, XEvent* event) {
    FindEventDisplay(connection->display, event->xany.window);
}

// Reads the queued events of every connection until the budget is spent;
// what is left waits for the next pass, and the next wait does not block.
void ReadConnectionEvents(vcState* L) {
    vcTimeVal start;
    GetSysTime(&start);
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) {
        while (XPending(c->display)) {
            vcTimeVal spent;
            GetSysTime(&spent);
            SubTime(&spent, &start);
            if (spent.seconds || spent.microseconds > EVENT_BUDGET_US) {
                GetEventPipeState()->eventsPending = 1;
                break;
            }
            XEvent event;
            XNextEvent(c->display, &event);
            HandleXEvent(L, c, &event);
        }
    }
}

}  // namespace

vcX11EventState* GetX11EventState() { return &State(); }

void ResetX11EventState() { State() = vcX11EventState{}; }

void RequestEventPass() { State().passDue = 1; }

int X11HandleEvents(vcState* L, vcErrorCode* error) {
    *error = 0;
    int64_t now = PassClock();
    if (PassDue(now)) {
        State().passDue = 0;
        State().lastPassTime = now;
        DrainEventPipe();
        RunBackgroundTasks(L);
        ReadConnectionEvents(L);
    }
    return IsQuitRequested() ? 1 : 0;
}

void SetDisplayOptionWord(vcDisplay*, int32_t code, uint32_t value) {
    vcX11EventState& s = State();
    switch (code) {
    case X11OPTION_QUITONCTRLC: s.quitOnCtrlC = value; break;
    case X11OPTION_QUITONLEFTMOUSE: s.quitOnLeftMouse = value; break;
    case X11OPTION_QUITONESCAPE: s.quitOnEscape = value; break;
    default: break;
    }
}
