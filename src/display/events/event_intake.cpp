/*
 * Turns input reports into writes on a display and posts to the event queue. PostAdapterEvent
 * hands a report to Dispatch, which settles the kinds without a window itself and passes the rest
 * to WindowEvent once the display is found. A resize, a refresh or a quit flag coming from another
 * thread is left behind as a bit in vcIntakePending, the first two also as a node on a locked
 * list. RunIntakeRequests later takes the bits, then the list, on the main thread.
 * SetEventMainThread has to run before other threads report, or their work is done in place.
 */
#include "display/events/event_intake.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/host/time.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/run_state.h"
#include "core/text/encoding.h"
#include "core/vm/interp.h"
#include "display/lifecycle/display_size.h"
#include "display/present/refresh.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_events.h"
#include "platform/x11/event_pipe.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/event_types.h"

namespace {

// Bits of vcIntakePending.
enum : uint32_t { PENDING_REQUESTS = 1, PENDING_QUIT = 2 };

// Work another thread left for the main thread.
struct vcIntakeRequest {
    // Nodes are host memory owned by the list; whoever unlinks one frees it.
    vcIntakeRequest* next;
    uint32_t kind;  // ADAPTEREVENT_RESIZE or ADAPTEREVENT_SHOW
    void* window;
    int32_t width, height;
};

// requestLock guards the list. The separate flag is needed because pthread_t has no portable value
// for "no thread"; mainThread means nothing while it is false.
struct vcIntakeState {
    pthread_t mainThread{};
    bool mainThreadKnown = false;
    std::mutex requestLock;
    vcIntakeRequest* requests = nullptr;  // oldest first
};

vcIntakeState& State() {
    static vcIntakeState state;
    return state;
}

// With no main thread recorded, each caller passes as the main thread, so nothing is deferred.
bool OnMainThread() {
    vcIntakeState& s = State();
    return !s.mainThreadKnown || pthread_equal(s.mainThread, pthread_self());
}

bool Quitting() { return GetRunState()->quitting != 0; }

// Asked without a bitmap; nonzero turns the matching way of quitting on.
uint32_t QuitSetting(int32_t code) { return static_cast<uint32_t>(QueryBitMapAttr(nullptr, code)); }

// PostEvent, with an exhausted queue as the intake's error.
vcErrorCode Post(vcDisplay* owner, uint32_t type, uint32_t p1, uint32_t p2, uint32_t p3, void* payload) {
    // Only -1 becomes an error. Any other result, 0 included, is reported as success.
    return PostEvent(owner, type, p1, p2, p3, payload) == -1 ? ERR_ADDSYSEVENT : 0;
}

// Callers pair the valid bit with one modifier, so a qualifier word without the valid bit matches
// no modifier at all.
bool HoldsBoth(uint32_t qualifiers, uint32_t bits) { return (qualifiers & bits) == bits; }

bool ControlHeld(uint32_t q) {
    return HoldsBoth(q, QUALIFIER_VALID | QUALIFIER_LCONTROL) || HoldsBoth(q, QUALIFIER_VALID | QUALIFIER_RCONTROL);
}

bool AltHeld(uint32_t q) {
    return HoldsBoth(q, QUALIFIER_VALID | QUALIFIER_LALT) || HoldsBoth(q, QUALIFIER_VALID | QUALIFIER_RALT);
}

// Keeps the window handle rather than the display, because the display may be closed before the
// request runs; the handle is looked up again then.
vcErrorCode AddRequest(uint32_t kind, void* window, int32_t width, int32_t height) {
    auto* r = static_cast<vcIntakeRequest*>(AllocHostMem(sizeof(vcIntakeRequest), 1));
    if (!r) return ERR_MEM;
    *r = {nullptr, kind, window, width, height};
    vcIntakeState& s = State();
    std::lock_guard<std::mutex> hold(s.requestLock);
    // Walks to the last link so that requests run in the order they came: two resizes end with the
    // newer size.
    vcIntakeRequest** link = &s.requests;
    while (*link) link = &(*link)->next;
    *link = r;
    // Set after linking and still under the lock, so a node can't be taken off the list before its
    // bit has been set.
    vcIntakePending.fetch_or(PENDING_REQUESTS, std::memory_order_release);
    return 0;
}

// The size event is posted only after the new size has been applied; if applying fails, no event
// is queued.
vcErrorCode ApplyResize(vcState* L, vcDisplay* display, int32_t width, int32_t height) {
    if (vcErrorCode err = ApplyDisplaySize(L, display, 100000, 100000, width, height, 0, 0, 0, 0)) return err;
    return Post(display, EVENTTYPE_SIZEWINDOW, 0, 0, 0, nullptr);
}

// The key event is posted before any quit event the key causes, and a failed post doesn't stop the
// quit. Codes from KEYCODE_COUNT up are still posted but leave keyStates alone.
vcErrorCode KeyEvent(vcDisplay* display, uint32_t code, uint32_t pressed, uint32_t qualifiers) {
    if (code < KEYCODE_COUNT) display->keyStates[code] = pressed ? 1 : 0;
    vcErrorCode err = Post(display, EVENTTYPE_KEY, pressed, qualifiers, code, nullptr);
    if (pressed) {
        // The range check keeps larger key codes away from ToUpperChar. Below 256, 'c' (99) and
        // 'C' (67) both match.
        if (code == KEYCODE_ESC && QuitSetting(X11OPTION_QUITONESCAPE)) RequestQuit();
        else if (code < 256 && ToUpperChar(code) == 'C' && ControlHeld(qualifiers) &&
                 QuitSetting(X11OPTION_QUITONCTRLC))
            RequestQuit();
        return err;
    }
    // Reached on release only, since the pressed branch has returned, so a press that is reported
    // repeatedly still gives one mode switch.
    if (code == KEYCODE_RETURN && AltHeld(qualifiers) && CanUseFullscreenMode(display) &&
        !(display->flags & DISPFLAG_NOMODESWITCH) && !display->requesterOpen) {
        if (vcErrorCode e = Post(display, EVENTTYPE_MODESWITCH, 0, 0, 0, nullptr)) err = e;
    }
    return err;
}

vcErrorCode MouseEvent(vcDisplay* display, const uintptr_t* w) {
    uint32_t x = uint32_t(w[1]), y = uint32_t(w[2]), pressed = uint32_t(w[4]);
    switch (w[3]) {
    case 1: {
        // The button state is written before the post, so it is right even when the queue can't
        // take the event.
        display->leftButton = pressed;
        vcErrorCode err = Post(display, EVENTTYPE_LEFTMOUSE, x, y, pressed, nullptr);
        if (pressed && QuitSetting(X11OPTION_QUITONLEFTMOUSE)) RequestQuit();
        return err;
    }
    case 2:
        display->rightButton = pressed;
        return Post(display, EVENTTYPE_RIGHTMOUSE, x, y, pressed, nullptr);
    case 3:
        display->middleButton = pressed;
        return Post(display, EVENTTYPE_MIDMOUSE, x, y, pressed, nullptr);
    // Button numbers outside 1..3 land here. Nothing is queued and x and y aren't stored, so a run
    // of moves leaves one flag and the time of the latest.
    default:
        // Motion: the dispatcher notices the flag.
        GetSysTime(&display->motionTime);
        display->pointerMoved = 1;
        return 0;
    }
}

// The new state is kept even if the post fails. Showing also needs a redraw, which is still tried
// after a failed post; the post's error is then the one returned.
vcErrorCode ShowEvent(vcState* L, vcDisplay* display, uintptr_t shown) {
    if (!shown) {
        vcErrorCode err = Post(display, EVENTTYPE_HIDEWINDOW, 0, 0, 0, nullptr);
        display->state = DISPSTATE_MINIMIZED;
        return err;
    }
    vcErrorCode err = Post(display, EVENTTYPE_SHOWWINDOW, 0, 0, 0, nullptr);
    display->state = DISPSTATE_OPEN;
    if (!OnMainThread()) {
        vcErrorCode e = AddRequest(ADAPTEREVENT_SHOW, display->windowHandle, 0, 0);
        return err ? err : e;
    }
    vcErrorCode e = RefreshDisplay(L, display, 2);
    return err ? err : e;
}

// The kinds that name a window; `display` is its display.
vcErrorCode WindowEvent(vcState* L, uint32_t kind, vcDisplay* display, const uintptr_t* w) {
    switch (kind) {
    case ADAPTEREVENT_MOUSE: return MouseEvent(display, w);
    case ADAPTEREVENT_KEY: return KeyEvent(display, uint32_t(w[1]), uint32_t(w[2]), uint32_t(w[3]));
    case ADAPTEREVENT_CLOSE: return Post(display, EVENTTYPE_CLOSEWINDOW, 0, 0, 0, nullptr);
    case ADAPTEREVENT_RESIZE:
        // No size event is posted yet; ApplyResize posts it when the request is carried out.
        if (!OnMainThread()) return AddRequest(kind, display->windowHandle, int32_t(w[1]), int32_t(w[2]));
        return ApplyResize(L, display, int32_t(w[1]), int32_t(w[2]));
    case ADAPTEREVENT_MOVE:
        display->x = int32_t(w[1]);
        display->y = int32_t(w[2]);
        return Post(display, EVENTTYPE_MOVEWINDOW, 0, 0, 0, nullptr);
    case ADAPTEREVENT_SHOW: return ShowEvent(L, display, w[1]);
    case ADAPTEREVENT_ACTIVE:
        display->active = w[1] ? 1 : 0;
        return Post(display, w[1] ? EVENTTYPE_ACTIVEWINDOW : EVENTTYPE_INACTIVEWINDOW, 0, 0, 0, nullptr);
    case ADAPTEREVENT_CHARACTER: return Post(display, EVENTTYPE_CHARACTER, 0, 0, uint32_t(w[1]), nullptr);
    case ADAPTEREVENT_DROP:
        // The list pointer itself becomes the payload; no copy is made here.
        return Post(display, EVENTTYPE_DROPFILES, uint32_t(w[1]), uint32_t(w[2]), 0, reinterpret_cast<void*>(w[3]));
    case ADAPTEREVENT_RAWKEY: {
        uint32_t code = uint32_t(w[1]), pressed = uint32_t(w[2]);
        if (code < KEYCODE_COUNT) display->rawKeyStates[code] = pressed ? 1 : 0;
        return Post(display, EVENTTYPE_RAWKEY, pressed, 0, code, nullptr);
    }
    case ADAPTEREVENT_WHEEL:
        // Only the sign counts: 120 is up, -120 is down, and 0 also counts as down.
        return Post(display, int32_t(w[2]) > 0 ? EVENTTYPE_WHEELUP : EVENTTYPE_WHEELDOWN, 0, 0, 0, nullptr);
    default: return 0;
    }
}

// Keyboard reports for a window without a display are dropped quietly; for the other window kinds
// that is ERR_FINDDISPLAY.
bool IgnoresMissingWindow(uint32_t kind) {
    return kind == ADAPTEREVENT_KEY || kind == ADAPTEREVENT_CHARACTER || kind == ADAPTEREVENT_RAWKEY;
}

vcErrorCode Dispatch(vcState* L, uint32_t kind, const void* data) {
    auto* w = static_cast<const uintptr_t*>(data);
    switch (kind) {
    case ADAPTEREVENT_QUIT: RequestQuit(); return 0;
    case ADAPTEREVENT_CALLBACK: {
        auto* call = static_cast<vcMainThreadCall*>(AllocHostMem(sizeof(vcMainThreadCall), 1));
        if (!call) return ERR_MEM;
        // The two words are moved to a host block because the event outlives this call, while
        // `data` belongs to the caller.
        call->function = reinterpret_cast<decltype(call->function)>(w[0]);
        call->argument = reinterpret_cast<void*>(w[1]);
        int posted = PostEvent(nullptr, EVENTTYPE_CALLBACK, 0, 0, 0, call);
        // A result of 1 means the queue has taken the record. Otherwise it is still ours and must
        // be freed here.
        if (posted == 1) return 0;
        FreeHostMem(call);
        return posted == -1 ? ERR_ADDSYSEVENT : 0;
    }
    case ADAPTEREVENT_WAKE: return 0;
    default: break;
    }
    // The kind doubles as the event type. This test comes before the window lookup because the
    // payload's layout is the plugin's own.
    if (kind >= ADAPTEREVENT_FIRSTCUSTOM) return Post(nullptr, kind, 0, 0, 0, const_cast<void*>(data));
    // Kinds 14 to 31 have no meaning and are ignored before w[0] would be read as a window handle.
    if (kind > ADAPTEREVENT_WHEEL) return 0;
    vcDisplay* display = FindDisplayByWindow(reinterpret_cast<void*>(w[0]));
    if (!display) return IgnoresMissingWindow(kind) ? 0 : ERR_FINDDISPLAY;
    return WindowEvent(L, kind, display, w);
}

}  // namespace

void SetEventMainThread() {
    State().mainThread = pthread_self();
    State().mainThreadKnown = true;
}

vcErrorCode PostAdapterEvent(vcState* L, uint32_t kind, const void* data) {
    if (Quitting()) return 0;
    vcErrorCode result = Dispatch(L, kind, data);
    // Also done after an error, since input state may have changed before the post failed.
    WakeMainLoop();
    return result;
}

vcErrorCode PostPluginEvent(uint32_t kind, const void* data) {
    return PostAdapterEvent(GetRunState()->vmState, kind, data);
}

// The quit event is posted at once from either kind of thread; only the flag has to wait for the
// main thread.
int RequestQuit() {
    if (OnMainThread()) SetQuitRequested(1);
    else vcIntakePending.fetch_or(PENDING_QUIT, std::memory_order_release);
    return PostEvent(nullptr, EVENTTYPE_QUIT, 0, 0, 0, nullptr);
}

int PostMenuSelectEvent(vcDisplay* display, const char* itemText, uint32_t selected) {
    const char* text = itemText ? itemText : "";
    // The terminator is counted, so "Open" takes 5 bytes and an empty text still gets a block of
    // 1.
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocHostMem(n, 0));
    if (!copy) return 0;
    std::memcpy(copy, text, n);
    return PostEvent(display, EVENTTYPE_MENUSELECT, 0, 0, selected, copy);
}

vcErrorCode RunIntakeRequests(vcState* L) {
    vcIntakeState& s = State();
    // Clearing the bits before draining loses nothing: a request added from here on sets its bit
    // again. If this loop already takes that request, the next pump just finds the list empty.
    uint32_t pending = vcIntakePending.exchange(0, std::memory_order_acquire);
    if (pending & PENDING_QUIT) SetQuitRequested(1);
    if (!(pending & PENDING_REQUESTS)) return 0;
    for (;;) {
        vcIntakeRequest* r;
        {
            // The lock covers only the unlinking. The resize or refresh runs without it, so
            // reporting threads aren't held up meanwhile.
            std::lock_guard<std::mutex> hold(s.requestLock);
            r = s.requests;
            if (!r) return 0;
            s.requests = r->next;
        }
        vcErrorCode err = 0;
        // The window may have gone meanwhile.
        if (vcDisplay* display = FindDisplayByWindow(r->window)) {
            if (r->kind == ADAPTEREVENT_RESIZE) err = ApplyResize(L, display, r->width, r->height);
            else err = RefreshDisplay(L, display, 2);
        }
        FreeHostMem(r);
        if (err) {
            std::lock_guard<std::mutex> hold(s.requestLock);
            // The bits were cleared above, so without this the remaining requests would sit until
            // another thread added one. With three waiting and the second failing, the third stays
            // listed with its bit set.
            if (s.requests) vcIntakePending.fetch_or(PENDING_REQUESTS, std::memory_order_relaxed);
            return err;
        }
    }
}

// Requests are freed without being carried out, and a quit still waiting in the bits is dropped
// too.
void ResetEventIntake() {
    vcIntakeState& s = State();
    std::lock_guard<std::mutex> hold(s.requestLock);
    while (vcIntakeRequest* r = s.requests) {
        s.requests = r->next;
        FreeHostMem(r);
    }
    vcIntakePending.store(0);
    s.mainThreadKnown = false;
}
