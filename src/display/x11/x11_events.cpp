/*
 * Turns raw X events into the program's own events and display state, one pass at a time.
 * X11HandleEvents first decides whether a pass is due, resets the per-pass fields of each live
 * window, then reads the queues of the connections. The handlers mostly post events and leave
 * notes on the window (redraw, resize, close, fullscreen toggle), and FinishDisplay acts on those
 * notes once reading is over. So a burst of X events costs one redraw or one resize, and reopening
 * a window does not happen in the middle of reading the queue.
 */
#include "display/x11/x11_events.h"

#include <X11/extensions/Xfixes.h>
#include <time.h>

#include <cstring>

#include "core/host/time.h"
#include "core/runtime/event_queue.h"
#include "core/vm/quit_request.h"
#include "display/events/handler_registry.h"
#include "display/lifecycle/display_open.h"
#include "display/lifecycle/display_size.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "display/x11/size_requests.h"
#include "display/x11/x11_clipboard.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_dnd.h"
#include "display/x11/x11_drag.h"
#include "display/x11/x11_drawing.h"
#include "display/x11/x11_keyboard.h"
#include "display/x11/x11_window.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/runtime_libs.h"
#include "surface/display.h"

namespace {

constexpr int64_t PASS_INTERVAL_NS = 1000000;
constexpr uint32_t EVENT_BUDGET_US = 50000;
constexpr int32_t KEEP_POSITION = 100000;
constexpr uint32_t OPEN_REQUESTED_MODE = 5;

vcX11EventState& State() {
    static vcX11EventState state;
    return state;
}

// The cast comes before the multiplication so the sum is done in 64 bits: 2 s and 5 ms give
// 2005000000. The coarse clock moves in kernel ticks, so the real gap between two timed passes can
// exceed PASS_INTERVAL_NS.
int64_t PassClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The cheap tests come first and the walk over the connections last. QueuedAlready counts only
// events Xlib has already read; events still in the socket are picked up by the pass that the
// interval brings.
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
        // Window ids are unique only within one server, so the connection must match as well.
        vcX11Window* w = X11WindowOf(d);
        if (w && w->display == display && w->window && w->window == window) return d;
    }
    return nullptr;
}

void Post(vcDisplay* d, uint32_t type, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0) {
    PostEvent(d, type, p1, p2, p3, nullptr);
}

// Asks the server for the button's present state. d->leftButton would not do: a press on the
// window manager's frame is not delivered to this window.
bool Button1Down(vcX11Window* w) {
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask = 0;
    XQueryPointer(w->display, w->window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return mask & Button1Mask;
}

void HandleButton(vcDisplay* d, vcX11Window* w, const XButtonEvent* e) {
    const uint32_t down = e->type == ButtonPress ? 1 : 0;
    // With w->grabbed set, the pointer is left alone, so a button release does not end that grab.
    if (!w->grabbed) {
        // Motion and the release reach this window even outside it.
        if (down)
            XGrabPointer(w->display, w->window, False,
                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime);
        else
            XUngrabPointer(w->display, CurrentTime);
    }
    if (e->button == Button1) {
        // A press that starts a region drag is swallowed here: leftButton stays as it was and no
        // mouse event is posted. A release for which X11EndRegionDrag returns true is dropped in
        // the same way.
        if (down && (d->flags & DISPFLAG_BORDERLESS) && X11StartRegionDrag(d, w, e->x, e->y, e->x_root, e->y_root))
            return;
        if (!down && X11EndRegionDrag(w)) return;
    }
    if (w->moveDragActive || w->sizeDragActive) return;
    const uint32_t x = uint32_t(e->x), y = uint32_t(e->y);
    switch (e->button) {
    case Button1: d->leftButton = down; Post(d, EVENTTYPE_LEFTMOUSE, x, y, down); break;
    case Button3: d->rightButton = down; Post(d, EVENTTYPE_RIGHTMOUSE, x, y, down); break;
    case Button2: d->middleButton = down; Post(d, EVENTTYPE_MIDMOUSE, x, y, down); break;
    // X reports a wheel step as a press and a release of button 4 or 5. Counting presses alone
    // gives one event per step.
    case Button4: if (down) Post(d, EVENTTYPE_WHEELUP, x, y); break;
    case Button5: if (down) Post(d, EVENTTYPE_WHEELDOWN, x, y); break;
    default: break;
    }
}

void HandleFocus(vcDisplay* d, vcX11Window* w, const XFocusChangeEvent* e) {
    const bool in = e->type == FocusIn;
    // The key text memo must follow the context's focus, because LookUpKeyText trusts its
    // remembered keys only while the compose filter runs.
    if (w->inputContext) {
        if (in) XSetICFocus(w->inputContext);
        else XUnsetICFocus(w->inputContext);
        NoteKeyTextFocus(w, in);
    }
    // Focus changes caused by a grab carry another mode. They reach the input context above but do
    // not count as the display becoming active or inactive.
    if (e->mode != NotifyNormal) return;
    d->active = in;
    Post(d, in ? EVENTTYPE_ACTIVEWINDOW : EVENTTYPE_INACTIVEWINDOW);
    // Releases that go to another window would leave keys held forever.
    if (!in) {
        for (uint8_t& b : d->keyStates) b = 0;
        for (uint8_t& b : d->rawKeyStates) b = 0;
    }
}

void HandleExpose(vcDisplay* d, vcX11Window* w, const XExposeEvent* e) {
    // count is the number of Expose events still to follow, so only the last of a series is acted
    // on.
    if (e->count != 0) return;
    // While the user drags the frame the picture is not redrawn for every
    // step: the new parts show black.
    if (w->sizeChangePending && Button1Down(w))
        X11FillRect(d, e->x - d->borderLeft, e->y - d->borderTop, e->width, e->height, 0);
    else
        w->redrawNeeded = 1;
}

void HandleConfigure(vcDisplay* d, vcX11Window* w, const XConfigureEvent* e) {
    // The late answer to a size the player asked for before its last is
    // no resize: it would undo the last one, and the picture with it.
    if (ClassifyConfigure(&w->sizeRequests, e->serial, e->width, e->height) == CONFIGURE_SUPERSEDED) return;
    int x = e->x, y = e->y;
    // Only the window manager's own notices give root positions; a
    // reparented window's real one is relative to its frame.
    if (!e->send_event) {
        Window child;
        XTranslateCoordinates(w->display, w->window, w->root, 0, 0, &x, &y, &child);
    }
    // d->x and d->y hold the outer corner of the frame: contents at root x 105 with frameLeft 5
    // give 100.
    d->x = x - d->frameLeft;
    d->y = y - d->frameTop;
    // Stored even while a change is already pending, so the size finally applied is the latest
    // one.
    w->pendingWidth = e->width;
    w->pendingHeight = e->height;
    if (w->sizeChangePending) return;
    // A notice with an unchanged size counts as a move, whether or not the position differs. A new
    // size is only noted here; FinishDisplay applies it.
    if (e->width == d->width && e->height == d->height) Post(d, EVENTTYPE_MOVEWINDOW);
    else w->sizeChangePending = 1;
}

void HandleSelectionNotify(vcDisplay* d, vcX11Window* w, const XSelectionEvent* e) {
    if (e->selection == w->selection.clipboard) {
        if (w->read.inProgress) X11ReceiveSelection(w);
    } else if (e->selection == w->xdnd.selection) {
        X11ReceiveDrop(d, w, e);
    }
}

void HandleClientMessage(vcDisplay* d, vcX11Window* w, const XClientMessageEvent* e) {
    if (X11HandleXdndMessage(d, w, e)) return;
    if (w->wmDeleteWindow && e->format == 32 && Atom(e->data.l[0]) == w->wmDeleteWindow) {
        // The event is posted in either case. Whether the program also quits is settled in
        // FinishDisplay, which looks at the handlers.
        Post(d, EVENTTYPE_CLOSEWINDOW);
        w->closeRequested = 1;
    }
}

// The extension's event numbers start at a base known only at run time, so this test sits in the
// default branch instead of having a case of its own.
bool IsClipboardNotice(const vcX11Connection* c, int type) {
    return c->xfixesEventBase > 0 && IsRuntimeLibraryBound(VCLIB_XFIXES) &&
           type == c->xfixesEventBase + XFixesSelectionNotify;
}

void HandleXEvent(vcX11Connection* connection, XEvent* event, int* quit) {
    // Another client remapped keys (xdotool types characters that way).
    if (event->type == MappingNotify) {
        // Xlib's own tables are renewed before the connection's cached lookups are dropped, so the
        // next key press refills them from the new mapping. This comes before the display lookup
        // because a mapping notice belongs to no window.
        XRefreshKeyboardMapping(&event->xmapping);
        ForgetX11KeyMapping(connection);
        return;
    }
    vcDisplay* d = FindEventDisplay(connection->display, event->xany.window);
    if (!d) return;
    vcX11Window* w = X11WindowOf(d);
    switch (event->type) {
    case KeyPress:
    case KeyRelease: X11TranslateKey(d, w, &event->xkey, quit); break;
    case ButtonPress:
    case ButtonRelease: HandleButton(d, w, &event->xbutton); break;
    case MotionNotify:
        // Motion posts nothing here; it leaves a time and a flag, so many motion events in one
        // pass collapse into one note.
        GetSysTime(&d->motionTime);
        d->pointerMoved = 1;
        X11TrackRegionPointer(d, w, event->xmotion.x, event->xmotion.y);
        break;
    case FocusIn:
    case FocusOut: HandleFocus(d, w, &event->xfocus); break;
    case Expose: HandleExpose(d, w, &event->xexpose); break;
    case UnmapNotify:
        Post(d, EVENTTYPE_HIDEWINDOW);
        d->state = DISPSTATE_MINIMIZED;
        break;
    case MapNotify:
        Post(d, EVENTTYPE_SHOWWINDOW);
        d->state = DISPSTATE_OPEN;
        break;
    case ConfigureNotify: HandleConfigure(d, w, &event->xconfigure); break;
    case PropertyNotify:
        if (X11IsIncrChunk(w, &event->xproperty)) X11ReceiveSelection(w);
        break;
    case SelectionClear: X11OnSelectionClear(w); break;
    case SelectionRequest: X11ServeSelectionRequest(w, &event->xselectionrequest); break;
    case SelectionNotify: HandleSelectionNotify(d, w, &event->xselection); break;
    case ClientMessage: HandleClientMessage(d, w, &event->xclient); break;
    default:
        if (IsClipboardNotice(connection, event->type) && IsHandlerSet(d->handlers[HANDLER_CLIPBOARDCHANGE]))
            Post(d, EVENTTYPE_CLIPBOARD);
        break;
    }
}

// Reads the queued events of every connection until the budget is spent;
// what is left waits for the next pass, and the next wait does not block.
void ReadConnectionEvents(int* quit) {
    // One start time serves all connections, so they share the budget instead of getting 50 ms
    // each.
    vcTimeVal start;
    GetSysTime(&start);
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) {
        while (XPending(c->display)) {
            vcTimeVal spent;
            GetSysTime(&spent);
            SubTime(&spent, &start);
            // The seconds need their own test: 1 s and 10 us has only 10 in the microseconds
            // field. Exactly 50000 us is still within the budget.
            if (spent.seconds || spent.microseconds > EVENT_BUDGET_US) {
                GetEventPipeState()->eventsPending = 1;
                break;
            }
            XEvent event;
            XNextEvent(c->display, &event);
            HandleXEvent(c, &event, quit);
        }
    }
}

void StartPass() {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        if (vcX11Window* w = X11LiveWindowOf(d)) {
            w->closeRequested = 0;
            w->redrawNeeded = 0;
            // -1 means nothing happened, since 0 is a real value of fullscreenToggle (leave
            // fullscreen). sizeChangePending is not reset, because a resize may stay pending over
            // many passes.
            w->lastKeyCode = -1;
            w->fullscreenToggle = -1;
        }
        d->processedThisPass = 1;
    }
}

// What the pass collected for one display: 0, or an error that ends the
// pass at once.
vcErrorCode FinishDisplay(vcState* L, vcDisplay* d, vcX11Window* w, int* quit) {
    const vcX11EventState& s = State();
    if (w->redrawNeeded) {
        w->redrawNeeded = 0;
        if (vcErrorCode err = RefreshDisplay(L, d, 2)) return err;
    }
    if (d->leftButton && s.quitOnLeftMouse) *quit = 1;
    if (w->lastKeyCode == KEYCODE_ESC && s.quitOnEscape) *quit = 1;
    if (w->fullscreenToggle != -1) {
        d->requestedWidth = d->width;
        d->requestedHeight = d->height;
        // X11TranslateKey sets the toggle to 1 to enter fullscreen and to 0 to leave it; these
        // become modes 2 and 1. The size requested is the present one.
        d->requestedMode = w->fullscreenToggle == 1 ? 2 : 1;
        w->fullscreenToggle = -1;
        if (vcErrorCode err = OpenDisplayWindow(L, d, OPEN_REQUESTED_MODE)) return err;
        Post(d, EVENTTYPE_MODESWITCH);
        // The reopened window may be another one.
        w = X11WindowOf(d);
        if (!w || !w->display || !w->window) return 0;
    }
    // The resize waits until the button is up, so dragging the frame through many sizes ends in a
    // single ApplyDisplaySize with the last one. The server is asked only while a change is
    // pending.
    if (w->sizeChangePending && !Button1Down(w)) {
        Post(d, EVENTTYPE_SIZEWINDOW);
        w->sizeChangePending = 0;
        if (vcErrorCode err = ApplyDisplaySize(L, d, KEEP_POSITION, KEEP_POSITION, w->pendingWidth, w->pendingHeight,
                                               int32_t(d->smoothScale), 0, 0, 0))
            return err;
    }
    // Closing the window ends the program only if no close handler is set and d->closeRequest is
    // zero.
    if (w->closeRequested && !d->closeRequest && !IsHandlerSet(d->handlers[HANDLER_CLOSEWINDOW])) *quit = 1;
    return 0;
}

}  // namespace

vcX11EventState* GetX11EventState() { return &State(); }

void ResetX11EventState() { State() = vcX11EventState{}; }

void RequestEventPass() { State().passDue = 1; }

int X11HandleEvents(vcState* L, vcErrorCode* error) {
    *error = 0;
    int64_t now = PassClock();
    if (!PassDue(now)) return IsQuitRequested() ? 1 : 0;
    // Cleared before the work starts, so a RequestEventPass made during this pass still brings on
    // the next one.
    State().passDue = 0;
    State().lastPassTime = now;
    DrainEventPipe();
    RunBackgroundTasks(L);
    // Must come before the queues are read: it wipes the very fields that the event handlers fill.
    StartPass();
    if (vcErrorCode err = RefreshAllDisplays(L)) {
        *error = err;
        return 1;
    }
    int quit = 0;
    ReadConnectionEvents(&quit);
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        // Only displays marked by StartPass are finished, and the mark is cleared even when the
        // window is no longer live.
        if (!d->processedThisPass) continue;
        d->processedThisPass = 0;
        vcX11Window* w = X11LiveWindowOf(d);
        if (!w || !w->display || !w->window) continue;
        if (vcErrorCode err = FinishDisplay(L, d, w, &quit)) {
            *error = err;
            return 1;
        }
    }
    if (quit) {
        // Makes the quit last: later calls return 1 through IsQuitRequested even when no pass is
        // due.
        SetQuitRequested(1);
        return 1;
    }
    return IsQuitRequested() ? 1 : 0;
}

// The settings hold for all displays, so the display argument is ignored. X11TranslateKey compares
// quitOnCtrlC with exactly 1, while the other two act on any nonzero value.
void SetDisplayOptionWord(vcDisplay*, int32_t code, uint32_t value) {
    vcX11EventState& s = State();
    switch (code) {
    case X11OPTION_QUITONCTRLC: s.quitOnCtrlC = value; break;
    case X11OPTION_QUITONLEFTMOUSE: s.quitOnLeftMouse = value; break;
    case X11OPTION_QUITONESCAPE: s.quitOnEscape = value; break;
    default: break;
    }
}
