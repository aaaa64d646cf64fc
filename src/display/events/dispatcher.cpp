/*
 * Walks a fixed table of phases, each serving one event source, and stops as soon as one has run a
 * handler or returned a nonzero code. The place in the pass lives in one shared vcDispatchState:
 * resumeState picks the phase to re-enter, and the cursors tell that phase where to go on. Phases
 * store their resume state before they call a handler, so a handler can still break the pass. A
 * queued event can take two calls, stage A and then stage B, while the record holds its payload.
 * CreateDispatchState has to run first, since DispatchEvents does nothing without the record.
 */
#include "display/events/dispatcher.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/system_events.h"
#include "core/text/encoding.h"
#include "display/events/buttons.h"
#include "display/events/event_message.h"
#include "display/events/handler_registry.h"
#include "display/events/intervals.h"
#include "display/events/keys.h"
#include "display/events/legacy_events.h"
#include "display/events/library_events.h"
#include "display/lifecycle/display_open.h"
#include "media/audio/music.h"
#include "platform/run_request.h"
#include "platform/timers.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/event_types.h"

namespace {

// Returns a reference to the pointer itself, so CreateDispatchState and FreeDispatchState can
// assign the one shared record through it.
vcDispatchState*& Record() {
    static vcDispatchState* record = nullptr;
    return record;
}

using vcPhaseFn = vcDispatchPhaseFn;

// Setting *ran makes DispatchEvents stop even when the handler returns 0, which would otherwise
// look like a phase with nothing to do. The results stay on the stack. Pass now as 1 for events
// stamped at the time of the call, and 0 for queued events, which carry a stamp of their own.
vcErrorCode Call(vcState* L, vcEventMessage* msg, bool* ran, int now) {
    *ran = true;
    return CallEventHandler(L, msg, 0, now);
}

// A playing custom music with less than a second queued gets its handler
// called with the frames it wants (once per CheckEvents).
vcErrorCode MusicPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool, int32_t*, bool* ran) {
    if (!IsHandlerSet(GetHandlerRegistry()->globalHandlers[GLOBAL_FILLMUSICBUFFER])) return 0;
    vcServedMusics* served = d->servedMusics;
    // A full list ends the phase, because a music that cannot be recorded could be asked again and
    // again. It also keeps the index below within 0 to 15.
    if (served && served->count == vcServedMusics::CAPACITY) return 0;
    vcObjectId id{};
    uint32_t fed = 0;
    uint32_t frames = GetMusicBufferSpace(&id, &fed, served ? served->ids : nullptr, served ? served->count : 0);
    if (!frames) return 0;
    if (served) served->ids[served->count++] = id;
    // This state makes the next call start at the timers, so at most one music is fed in each
    // pass. Another music gets its turn in the next pass, where the ids recorded above are
    // skipped.
    d->resumeState = RESUME_MUSICBUFFER;
    *ran = true;
    return CallFillMusicBufferHandler(L, msg, id, int32_t(frames), int32_t(fed), 0);
}

// Takes expired timers one by one until one has a handler to run. An id that is no longer in its
// list, or an interval that PrepareIntervalMessage turns down, is passed over without ending the
// phase.
vcErrorCode TimerPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*, bool* ran) {
    // Resuming at a null cursor: the last timer of the pass has run.
    if (resume && !d->timerCursor) return 0;
    vcOSTimer* cursor = resume ? d->timerCursor : nullptr;
    vcIntervalState* timers = GetIntervalState();
    for (;;) {
        uint32_t kind;
        vcObjectId id{};
        vcOSTimer* next = TakeExpiredTimer(cursor, &kind, &id);
        // The cursor is stored before the handler runs, so the next call goes on with the timer
        // after this one. When this was the last timer the stored cursor is null, which the check
        // at the top takes as the end and not as the list head.
        d->timerCursor = cursor = next;
        if (kind == OSTIMER_INTERVAL) {
            auto* t = static_cast<vcTimer*>(FindObjectInList(&timers->intervalList, id));
            if (t && PrepareIntervalMessage(t, msg)) {
                d->resumeState = RESUME_TIMERS;
                return Call(L, msg, ran, 1);
            }
        } else if (kind == OSTIMER_TIMEOUT) {
            if (auto* t = static_cast<vcTimer*>(FindObjectInList(&timers->timeoutList, id))) {
                d->resumeState = RESUME_TIMERS;
                *ran = true;
                return CallTimeoutHandler(L, msg, t, 0);
            }
        }
        if (!next) return 0;
    }
}

struct vcSystemEventRow {
    uint32_t kind;
    int slot;
    const char* action;
    uint32_t messageKind;
};

// Ties each kind of system event to its handler slot, action name and message kind. A new kind
// needs a row here, or SystemPhase takes its events and drops them.
constexpr vcSystemEventRow kSystemEvents[] = {
    {SYSEVENT_SAMPLEEND, GLOBAL_ONSAMPLEEND, "OnSampleEnd", MSGKIND_SOUND},
    {SYSEVENT_SAMPLELOOP, GLOBAL_ONSAMPLELOOP, "OnSampleLoop", MSGKIND_SOUND},
    {SYSEVENT_MUSICEND, GLOBAL_ONMUSICEND, "OnMusicEnd", MSGKIND_SOUND},
    {SYSEVENT_VIDEOEND, GLOBAL_ONVIDEOEND, "OnVideoEnd", MSGKIND_SOUND},
    {SYSEVENT_RUNFINISHED, GLOBAL_RUNFINISHED, "RunFinished", MSGKIND_RUNFINISHED},
    {11, GLOBAL_DIRECTORYCHANGED, "DirectoryChanged", MSGKIND_DIRECTORYCHANGED},
};

// An event of a sound or video that has been freed since it was posted
// (its freer drops what is queued; this holds whatever the path) is
// taken and dropped. A video closed while a layer plays it still ends
// under its automatic id.
bool OwnerGone(uint32_t kind, vcObjectId id) {
    switch (kind) {
    case SYSEVENT_SAMPLEEND:
    case SYSEVENT_SAMPLELOOP: return !FindObject(OBJTYPE_SAMPLE, id);
    case SYSEVENT_MUSICEND: return !FindObject(OBJTYPE_MUSIC, id);
    case SYSEVENT_VIDEOEND: return !FindObjectOrKept(OBJTYPE_VIDEO, id);
    default: return false;
    }
}

// The runEnded hook is optional. SystemPhase calls this once for a run request, on whichever path
// its event leaves the phase.
void RunEnded(vcState* L, vcRunRequest* run) {
    if (auto ended = GetLibraryEventHooks()->runEnded) ended(L, run);
}

// Needs no cursor and ignores resume: each event is taken out of its queue, so a resumed call
// simply asks for the next one.
vcErrorCode SystemPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool, int32_t*, bool* ran) {
    const vcHandlerSlot* g = GetHandlerRegistry()->globalHandlers;
    bool wanted = false;
    for (const vcSystemEventRow& row : kSystemEvents) wanted = wanted || IsHandlerSet(g[row.slot]);
    // With none of these handlers set the events are left where they are. As soon as one is set,
    // events of the other kinds are taken as well and dropped for want of a handler.
    if (!wanted) return 0;
    uint32_t kind, value, count;
    vcObjectId id;
    while (GetSystemEvent(&kind, &id, &value, &count)) {
        // A run's request goes once its end has been told, or dropped.
        auto* run = kind == SYSEVENT_RUNFINISHED ? static_cast<vcRunRequest*>(id.pointer) : nullptr;
        // This skip cannot lose a run request, because OwnerGone is false for
        // SYSEVENT_RUNFINISHED.
        if (OwnerGone(kind, id)) continue;
        for (const vcSystemEventRow& row : kSystemEvents) {
            if (row.kind != kind || !IsHandlerSet(g[row.slot])) continue;
            SetMessageHandler(msg, row.messageKind, row.action, nullptr, g[row.slot].function, g[row.slot].userData);
            msg->object = id;
            msg->sampleTime = int32_t(value);
            msg->sampleStarts = int32_t(count);
            d->resumeState = RESUME_SYSTEMEVENTS;
            vcErrorCode result = Call(L, msg, ran, 1);
            // The request has to outlive the handler, whose message refers to it through
            // msg->object, so its end is reported after the call whatever the handler returned.
            if (run) RunEnded(L, run);
            return result;
        }
        if (run) RunEnded(L, run);
    }
    return 0;
}

// Calls OnMouseMove for one moved display per call. The cursor holds the display just served, so a
// resumed call starts at the one after it. The pointerMoved flag is only read here, not cleared.
vcErrorCode MouseMovePhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*,
                           bool* ran) {
    vcDisplay* display = resume && d->displayCursor ? NextDisplay(d->displayCursor) : FirstDisplay();
    // A null cursor on resuming ends the phase. Without this line the choice above would fall back
    // to the first display and serve the same displays again.
    if (resume && !d->displayCursor) display = nullptr;
    for (; display; display = NextDisplay(display)) {
        const vcHandlerSlot& slot = display->handlers[HANDLER_ONMOUSEMOVE];
        if (!IsHandlerSet(slot) || !display->pointerMoved) continue;
        SetMessageHandler(msg, MSGKIND_MOUSEMOVE, "OnMouseMove", display, slot.function, slot.userData);
        d->displayCursor = display;
        d->resumeState = RESUME_MOUSEMOVE;
        return Call(L, msg, ran, 1);
    }
    d->displayCursor = nullptr;
    return 0;
}

// Passes its arguments on to the network hook. An unset hook counts as a phase with nothing to do,
// so the pass moves on.
vcErrorCode NetworkArrivalsPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t* cb,
                                 bool* ran) {
    vcPhaseFn phase = GetLibraryEventHooks()->networkArrivals;
    return phase ? phase(L, d, msg, resume, cb, ran) : 0;
}

vcErrorCode ConnectionPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t* cb,
                            bool* ran) {
    vcPhaseFn phase = GetLibraryEventHooks()->connectionEvents;
    return phase ? phase(L, d, msg, resume, cb, ran) : 0;
}

vcErrorCode NoSource(vcState*, vcDispatchState*, vcEventMessage*, bool, int32_t*, bool*) {
    // Port messages: this platform has no source of them.
    return 0;
}

// A legacy label is to run: the pass starts anew after it.
vcErrorCode LabelJump(vcDispatchState* d, vcEventMessage* msg) {
    // Nothing ran, so DispatchEvents stops on the -1 alone. The caller tells a jump from an
    // ordinary error by the message kind.
    d->resumeState = RESUME_NEWPASS;
    msg->kind = MSGKIND_LABELJUMP;
    return -1;
}

// Clears the pointer after the free, since BreakDispatchPass, FreeDispatchState and QueuePhase can
// each get here for the same event. The type is left as it was.
void FreeCurrentPayload(vcState* L, vcDispatchState* d) {
    FreeEventPayload(L, d->current.type, d->current.payload);
    d->current.payload = nullptr;
}

struct vcMouseSlots {
    int down, up;
    const char* downAction;
    const char* upAction;
};

// Stage A: the display's own mouse and wheel handlers.
bool PrepareStageA(const vcEventRecord& e, vcEventMessage* msg) {
    vcDisplay* d = e.owner;
    int slot = -1;
    const char* action = nullptr;
    // Chooses between the press and release handler by mousePressed. A left button release, for
    // example, gives HANDLER_ONMOUSEUP with the action OnMouseUp.
    auto pick = [&](int down, const char* downAction, int up, const char* upAction) {
        slot = e.mousePressed ? down : up;
        action = e.mousePressed ? downAction : upAction;
    };
    switch (e.type) {
    case EVENTTYPE_LEFTMOUSE: pick(HANDLER_ONMOUSEDOWN, "OnMouseDown", HANDLER_ONMOUSEUP, "OnMouseUp"); break;
    case EVENTTYPE_RIGHTMOUSE:
        pick(HANDLER_ONRIGHTMOUSEDOWN, "OnRightMouseDown", HANDLER_ONRIGHTMOUSEUP, "OnRightMouseUp");
        break;
    case EVENTTYPE_MIDMOUSE:
        pick(HANDLER_ONMIDMOUSEDOWN, "OnMidMouseDown", HANDLER_ONMIDMOUSEUP, "OnMidMouseUp");
        break;
    case EVENTTYPE_WHEELUP: slot = HANDLER_ONWHEELUP, action = "OnWheelUp"; break;
    case EVENTTYPE_WHEELDOWN: slot = HANDLER_ONWHEELDOWN, action = "OnWheelDown"; break;
    default: return false;
    }
    if (!PrepareDisplayMessage(&d->handlers[slot], MSGKIND_DISPLAY, action, &e, msg)) return false;
    msg->x = int32_t(e.mouseX);
    msg->y = int32_t(e.mouseY);
    return true;
}

struct vcWindowEventRow {
    uint32_t type;
    int slot;
    uint32_t kind;
    const char* action;
};

// Maps event types to display handlers for stage B. The first row with a matching type decides, so
// a second row for the same type would have no effect.
constexpr vcWindowEventRow kWindowEvents[] = {
    {EVENTTYPE_MOVEWINDOW, HANDLER_MOVEWINDOW, MSGKIND_MOVEWINDOW, "MoveWindow"},
    {EVENTTYPE_SIZEWINDOW, HANDLER_SIZEWINDOW, MSGKIND_SIZEWINDOW, "SizeWindow"},
    {EVENTTYPE_INACTIVEWINDOW, HANDLER_INACTIVEWINDOW, MSGKIND_DISPLAY, "InactiveWindow"},
    {EVENTTYPE_CLOSEWINDOW, HANDLER_CLOSEWINDOW, MSGKIND_DISPLAY, "CloseWindow"},
    {EVENTTYPE_ACTIVEWINDOW, HANDLER_ACTIVEWINDOW, MSGKIND_DISPLAY, "ActiveWindow"},
    {EVENTTYPE_HIDEWINDOW, HANDLER_HIDEWINDOW, MSGKIND_DISPLAY, "HideWindow"},
    {EVENTTYPE_SHOWWINDOW, HANDLER_SHOWWINDOW, MSGKIND_DISPLAY, "ShowWindow"},
    {EVENTTYPE_MODESWITCH, HANDLER_MODESWITCH, MSGKIND_MODESWITCH, "ModeSwitch"},
    {EVENTTYPE_DROPFILES, HANDLER_ONDROPFILE, MSGKIND_DROPFILE, "OnDropFile"},
    {EVENTTYPE_CLIPBOARD, HANDLER_CLIPBOARDCHANGE, MSGKIND_DISPLAY, "ClipboardChange"},
    {EVENTTYPE_ORIENTATION, HANDLER_ORIENTATIONCHANGE, MSGKIND_ORIENTATION, "OrientationChange"},
    {EVENTTYPE_SHOWKEYBOARD, HANDLER_SHOWKEYBOARD, MSGKIND_DISPLAY, "ShowKeyboard"},
    {EVENTTYPE_HIDEKEYBOARD, HANDLER_HIDEKEYBOARD, MSGKIND_DISPLAY, "HideKeyboard"},
    {EVENTTYPE_HOTKEY, HANDLER_HOTKEY, MSGKIND_DISPLAY, "Hotkey"},
    {EVENTTYPE_TRAYICON, HANDLER_TRAYICON, MSGKIND_DISPLAY, "TrayIcon"},
    {EVENTTYPE_TOUCH, HANDLER_ONTOUCH, MSGKIND_TOUCH, "OnTouch"},
    {EVENTTYPE_APPMESSAGE, HANDLER_ONAPPLICATIONMESSAGE, MSGKIND_APPMESSAGE, "OnApplicationMessage"},
    {EVENTTYPE_MENUSELECT, HANDLER_ONMENUSELECT, MSGKIND_MENUSELECT, "OnMenuSelect"},
    {EVENTTYPE_DOCKYCLICK, HANDLER_ONDOCKYCLICK, MSGKIND_DISPLAY, "OnDockyClick"},
    {EVENTTYPE_ACCELEROMETER, HANDLER_ONACCELEROMETER, MSGKIND_ACCELEROMETER, "OnAccelerometer"},
    {EVENTTYPE_GYROSCOPE, HANDLER_ONGYROSCOPE, MSGKIND_GYROSCOPE, "OnGyroscope"},
};

// Picks the handler by event type and, except for characters, by whether the key went down or up.
// A raw key release, for example, uses HANDLER_ONRAWKEYUP. The key text is filled in only after a
// handler has been found.
bool PrepareKey(const vcEventRecord& e, vcEventMessage* msg) {
    vcDisplay* d = e.owner;
    bool raw = e.type == EVENTTYPE_RAWKEY;
    int slot;
    const char* action;
    if (e.type == EVENTTYPE_CHARACTER) {
        slot = HANDLER_VANILLAKEY;
        action = "VanillaKey";
    } else if (raw) {
        slot = e.keyPressed ? HANDLER_ONRAWKEYDOWN : HANDLER_ONRAWKEYUP;
        action = e.keyPressed ? "OnRawKeyDown" : "OnRawKeyUp";
    } else {
        slot = e.keyPressed ? HANDLER_ONKEYDOWN : HANDLER_ONKEYUP;
        action = e.keyPressed ? "OnKeyDown" : "OnKeyUp";
    }
    if (!PrepareDisplayMessage(&d->handlers[slot], MSGKIND_KEY, action, &e, msg)) return false;
    if (e.type == EVENTTYPE_CHARACTER) {
        char encoded[8];
        EncodeChar(encoded, e.keyCode);
        // The extra byte copies the terminator too, so msg->key is a complete string whatever the
        // length of the encoded character.
        std::memcpy(msg->key, encoded, std::strlen(encoded) + 1);
    } else {
        GetKeyMessageText(e.keyCode, raw, msg->key, sizeof msg->key);
    }
    return true;
}

// Stage B: the event's own handler: a button's for mouse buttons.
bool PrepareStageB(vcState* L, const vcEventRecord& e, vcEventMessage* msg) {
    switch (e.type) {
    case EVENTTYPE_LEFTMOUSE:
    case EVENTTYPE_RIGHTMOUSE:
    case EVENTTYPE_MIDMOUSE:
        return PrepareButtonPressMessage(L, &e, msg) != 0;
    case EVENTTYPE_KEY:
    case EVENTTYPE_RAWKEY:
    case EVENTTYPE_CHARACTER:
        return PrepareKey(e, msg);
    default:
        break;
    }
    // A matching row ends the search even when its handler is missing. Only types without a row
    // are looked up as custom events.
    for (const vcWindowEventRow& row : kWindowEvents)
        if (row.type == e.type) return PrepareDisplayMessage(&e.owner->handlers[row.slot], row.kind, row.action, &e, msg);
    return PrepareCustomMessage(&e, msg);
}

// Reopens the display in the other mode (adapter only: the built-in back
// end reopens before it posts).
vcErrorCode ToggleMode(vcState* L, vcDisplay* display) {
    display->requestedMode = display->fullscreenActive ? 1 : 2;
    // Keeps the present size for the new window; only the mode changes. An active fullscreen
    // requests mode 1, anything else mode 2.
    display->requestedWidth = display->width;
    display->requestedHeight = display->height;
    return OpenDisplayWindow(L, display, 5);
}

// Takes events until one runs a handler, a callback fails, a quit arrives or the queue is empty.
// The lock is held while the queue is read and messages are prepared, and is released before
// handlers, callbacks and the reopening of a display. Paths that go on with the loop must hold the
// lock again, because the exit below unlocks once.
vcErrorCode QueuePhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t* cb, bool* ran) {
    // A reference and not a copy: an event waiting for its stage B has to survive the return from
    // this function.
    vcEventRecord& e = d->current;
    // Both queue states lead here. RESUME_STAGEB means that the event in the record still lacks
    // its second stage, while RESUME_QUEUE means that the next one is to be fetched.
    bool stageB = resume && d->resumeState == RESUME_STAGEB;
    ExpireQueuedEvents(L);
    LockEventQueue();
    // A click or key of the legacy list jumps to its label first.
    if (!resume && ScanQueueForLegacyJump(L)) {
        UnlockEventQueue();
        return LabelJump(d, msg);
    }
    for (;;) {
        if (!stageB) {
            // Clearing the record first means that an empty queue leaves no stale type, owner or
            // payload behind.
            e = vcEventRecord{};
            if (!PeekQueuedEvent(L, 0, &e, 1)) break;
            // The entry leaves the queue but its payload must stay alive, hence the last 0: from
            // here on the record owns it and FreeCurrentPayload releases it.
            DropQueuedEvents(L, 0, 0);
            if (e.type == EVENTTYPE_QUIT) {
                UnlockEventQueue();
                d->resumeState = RESUME_QUEUE;
                return ERR_USERABORT;
            }
            if (e.type == EVENTTYPE_CALLBACK) {
                auto* call = static_cast<vcMainThreadCall*>(e.payload);
                UnlockEventQueue();
                int32_t r = call ? call->function(L, call->argument) : 0;
                // The call structure is itself the payload, so it can be freed only after its
                // function has returned.
                FreeCurrentPayload(L, d);
                // A nonzero result ends this call and is handed to the caller. A zero result goes
                // on with the next event, so several callbacks can run in one call.
                if (r) {
                    d->resumeState = RESUME_QUEUE;
                    return r;
                }
                if (cb) *cb = 1;
                ExpireQueuedEvents(L);
                LockEventQueue();
                continue;
            }
            // After a successful switch the event is not used up: it falls through to the stages
            // below, so the ModeSwitch handler runs with the display already reopened.
            if (e.type == EVENTTYPE_MODESWITCH && HasDisplayAdapter() && e.owner) {
                UnlockEventQueue();
                if (vcErrorCode err = ToggleMode(L, e.owner)) {
                    FreeCurrentPayload(L, d);
                    d->resumeState = RESUME_QUEUE;
                    return err;
                }
                ExpireQueuedEvents(L);
                LockEventQueue();
            }
            // The stages for built-in events work on the owner's handlers, so an event without one
            // is dropped. Custom events may come without an owner and go on to stage B.
            if (e.type < EVENTTYPE_FIRSTCUSTOM && !e.owner) {
                FreeCurrentPayload(L, d);
                continue;
            }
            if (e.owner && PrepareStageA(e, msg)) {
                // Set before the call because the handler may call BreakDispatchPass, which must
                // have the last word on the state. The payload is kept on purpose, as stage B of
                // the next call still needs it.
                d->resumeState = RESUME_STAGEB;
                UnlockEventQueue();
                return Call(L, msg, ran, 0);
            }
        }
        // Applies to the resumed event only. If it stayed set, the next round would skip the fetch
        // and work on the same event again.
        stageB = false;
        if (PrepareStageB(L, e, msg)) {
            d->resumeState = RESUME_QUEUE;
            UnlockEventQueue();
            vcErrorCode result = Call(L, msg, ran, 0);
            // The message of a custom event points into this payload, so it is freed after the
            // handler and not before.
            FreeCurrentPayload(L, d);
            return result;
        }
        FreeCurrentPayload(L, d);
    }
    UnlockEventQueue();
    return 0;
}

// The jump sets RESUME_NEWPASS, so the button hover phase after this one is not reached in a pass
// that jumps. Callers turn the test off with noHoverLabels.
vcErrorCode LegacyHoverPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool, int32_t*, bool*) {
    if (d->noHoverLabels || !TestLegacyHover(L)) return 0;
    return LabelJump(d, msg);
}

// Each call runs one hover handler. The phase is entered again until PrepareButtonHoverMessage
// reports nothing more, and then the pass ends.
vcErrorCode HoverPhase(vcState* L, vcDispatchState* d, vcEventMessage* msg, bool resume, int32_t*, bool* ran) {
    if (!PrepareButtonHoverMessage(L, resume, msg)) return 0;
    d->resumeState = RESUME_HOVER;
    return Call(L, msg, ran, 1);
}

struct vcPhase {
    vcPhaseFn run;
    uint32_t resumeStates[2];  // states that continue inside this phase
};

// The order of the rows is the order of service. A resume state must stand in the row of the phase
// that sets it, or the next call starts at the wrong place. RESUME_NEWPASS here is only a filler,
// since DispatchEvents handles that state before it searches the table.
const vcPhase kPhases[] = {
    {MusicPhase, {RESUME_NEWPASS, RESUME_NEWPASS}},
    {TimerPhase, {RESUME_TIMERS, RESUME_TIMERS}},
    {SystemPhase, {RESUME_SYSTEMEVENTS, RESUME_SYSTEMEVENTS}},
    {MouseMovePhase, {RESUME_MOUSEMOVE, RESUME_MOUSEMOVE}},
    {NetworkArrivalsPhase, {RESUME_UDP, RESUME_CONNECT}},
    {ConnectionPhase, {RESUME_RECEIVE, RESUME_DISCONNECT}},
    {NoSource, {RESUME_PORTMESSAGE, RESUME_PORTMESSAGE}},
    {QueuePhase, {RESUME_STAGEB, RESUME_QUEUE}},
    {LegacyHoverPhase, {RESUME_NEWPASS, RESUME_NEWPASS}},
    {HoverPhase, {RESUME_HOVER, RESUME_HOVER}},
};
// Has to equal the index of the TimerPhase row above; adjust it when rows are added or moved
// before that one.
constexpr int PHASE_TIMERS = 1;

}  // namespace

// The hooks start out null and are filled in through the returned pointer. Users of a hook have to
// test it before the call.
vcLibraryEventHooks* GetLibraryEventHooks() {
    static vcLibraryEventHooks hooks{};
    return &hooks;
}

vcDispatchState* GetDispatchState() { return Record(); }

// A second call keeps the existing record, and with it the place in the current pass.
vcErrorCode CreateDispatchState() {
    if (Record()) return 0;
    Record() = static_cast<vcDispatchState*>(AllocHostMem(sizeof(vcDispatchState), 1));
    return Record() ? 0 : ERR_MEM;
}

void FreeDispatchState(vcState* L) {
    vcDispatchState* d = Record();
    if (!d) return;
    FreeCurrentPayload(L, d);
    FreeHostMem(d);
    Record() = nullptr;
}

int DispatchEvents(vcState* L, int noHoverLabels, int, int32_t* callbackRan, vcEventMessage* msg) {
    msg->hasId = 0;
    msg->kind = MSGKIND_NONE;
    if (callbackRan) *callbackRan = 0;
    vcDispatchState* d = Record();
    if (!d) return 0;
    d->noHoverLabels = uint32_t(noHoverLabels);
    int first = 0;
    bool resume = false;
    uint32_t state = d->resumeState;
    // A new pass forgets the cursors of the last one, so none of them can point at something that
    // has since been freed.
    if (state == RESUME_NEWPASS) {
        d->timerCursor = nullptr;
        d->buttonCursor = d->hitButton = d->capturedButton = nullptr;
        d->displayCursor = nullptr;
    } else if (state == RESUME_MUSICBUFFER) {
        first = PHASE_TIMERS;
    } else {
        // Finds the phase that owns the state. RESUME_QUEUE, for example, matches row 7, so phases
        // 0 to 6 are not run again before the queue has been worked off.
        for (int i = 0; i < int(std::size(kPhases)); ++i) {
            if (kPhases[i].resumeStates[0] == state || kPhases[i].resumeStates[1] == state) {
                first = i;
                resume = true;
                break;
            }
        }
    }
    for (int i = first; i < int(std::size(kPhases)); ++i) {
        bool ran = false;
        // Only the first phase of a resumed call is told to resume. The phases after it have not
        // run in this pass and start from their beginning.
        vcErrorCode result = kPhases[i].run(L, d, msg, resume && i == first, callbackRan, &ran);
        if (ran || result) return result;
    }
    // All phases came up empty, so the pass is over. The kind is cleared again because a phase may
    // have touched the message without running anything.
    d->resumeState = RESUME_NEWPASS;
    msg->kind = MSGKIND_NONE;
    return 0;
}

void BreakDispatchPass(vcState* L) {
    vcDispatchState* d = Record();
    if (!d) return;
    // Only here does the record still hold a payload that nobody else will free: the event's stage
    // B is given up. During a stage B handler the state is already RESUME_QUEUE, and QueuePhase
    // frees the payload itself once the handler returns.
    if (d->resumeState == RESUME_STAGEB) FreeCurrentPayload(L, d);
    d->resumeState = RESUME_NEWPASS;
    d->timerCursor = nullptr;
}

int PrepareCustomMessage(const vcEventRecord* event, vcEventMessage* msg) {
    vcCustomEvent* e = FindCustomEventById(event->type);
    if (!e) return 0;
    // Events of the CUSTOMEVENT_PLUGINCALL kind go through without a script handler; the others
    // need one.
    if (e->kind != CUSTOMEVENT_PLUGINCALL && !IsHandlerSet(e->slot)) return 0;
    SetMessageHandler(msg, MSGKIND_CUSTOM, e->name, nullptr, e->slot.function, e->slot.userData);
    msg->customEvent = e;
    // Borrowed from the event, not copied: whoever owns the payload must keep it until the handler
    // has returned.
    msg->customPayload = event->payload;
    msg->time = event->stamp;
    return 1;
}

// Builds its own event and message on the stack and leaves the dispatch record alone, so firing an
// event inside a handler does not move the place in the pass. The caller gives the payload away
// and must not use it afterwards.
vcErrorCode DispatchCustomEventNow(vcState* L, uint32_t id, void* payload) {
    vcEventRecord event{};
    event.type = id;
    event.payload = payload;
    vcEventMessage msg{};
    vcErrorCode result = 0;
    if (PrepareCustomMessage(&event, &msg)) result = CallEventHandler(L, &msg, 1, 1);
    FreeEventPayload(L, id, payload);
    return result;
}
