/*
 * Implements the script commands that wait for or check events, mouse buttons and keys.
 * WaitEventCore runs dispatcher passes until a handler ran and reports it in a table, and
 * CheckEventsCore reuses it without waiting. The button and key commands instead poll the current
 * display's state through small test functions, pumping events between polls so that the state can
 * change. A quit request ends the waits without an error.
 */
#include "display/events/wait_commands.h"

#include "core/runtime/event_queue.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/interp.h"
#include "display/events/dispatcher.h"
#include "display/events/event_message.h"
#include "display/events/event_pump.h"
#include "display/events/handler_registry.h"
#include "display/events/keys.h"
#include "display/events/legacy_events.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

bool HandlerRan(const vcEventMessage& msg) {
    if (msg.kind == MSGKIND_NONE) return false;
    // A plugin that pushed its own call left nothing to report.
    return !(msg.kind == MSGKIND_CUSTOM && msg.customEvent && msg.customEvent->kind == CUSTOMEVENT_PLUGINCALL);
}

// The message table of the handler that ran (or a new one), completed.
void BuildResultTable(vcState* L, const vcEventMessage& msg, bool ran) {
    if (!ran) {
        NewTable(L);
        SetTableFieldString(L, "action", "");
        SetTableFieldInt(L, "id", 0);
        SetTableFieldInt(L, "triggered", 0);
        SetTableFieldInt(L, "nresults", 0);
        return;
    }
    // The handler's call left its message table at stackBase + 1 with the results above it. With
    // stackBase 5 and top 9, the table is slot 6 and n is 3, for slots 7 to 9.
    int base = msg.stackBase;
    int table = base + 1;
    int n = GetStackTop(L) - table;
    // The field setters work on the top of the stack, so a copy of the table goes there, above the
    // results.
    PushValue(L, table);
    if (msg.hasId) SetTableFieldObjectId(L, "id", msg.id);
    else SetTableFieldInt(L, "id", 0);
    SetTableFieldInt(L, "triggered", 1);
    SetTableFieldInt(L, "nresults", n);
    if (n > 0) {
        PushString(L, "results");
        NewTable(L);
        for (int i = 0; i < n; ++i) {
            PushValue(L, table + 1 + i);
            // The results are numbered from 0, so the last one is at nresults - 1.
            SetTableIndexRaw(L, -2, i);
        }
        SetTable(L, -3);
    }
    // Only the table stays.
    ReplaceValue(L, table);
    SetStackTop(L, table);
}

// One step of a blocking command: sleep, then one pass of the pump. 1 when
// the pump says stop (*err: its error, 0 after a quit request).
int WaitAndPump(vcState* L, vcErrorCode* err) {
    // A quit asked for already ends the wait instead of sleeping first.
    *err = 0;
    if (IsQuitRequested()) return 1;
    *err = WaitForEvent(L, 1, 0, nullptr);
    if (*err) return 1;
    return PumpEvents(L, PUMP_WAIT, nullptr, err);
}

using vcStateTest = bool (*)(const vcDisplay* d, uint32_t code);

bool LeftDown(const vcDisplay* d, uint32_t) { return d->leftButton != 0; }
bool RightDown(const vcDisplay* d, uint32_t) { return d->rightButton != 0; }
bool MidDown(const vcDisplay* d, uint32_t) { return d->middleButton != 0; }
// The bound protects the array: CmdWhileKeyDown passes a code that came from a queued event, not
// from the name table.
bool KeyDown(const vcDisplay* d, uint32_t code) { return code < KEYCODE_COUNT && d->keyStates[code]; }
bool RawKeyDown(const vcDisplay* d, uint32_t code) { return code < KEYCODE_COUNT && d->rawKeyStates[code]; }
bool AnyDown(const vcDisplay* d, uint32_t) { return AnyKeyDown(d->keyStates); }
bool AnyRawDown(const vcDisplay* d, uint32_t) { return AnyKeyDown(d->rawKeyStates); }

// Waits and pumps while the test gives `whileValue`. 0 when the state
// changed or a quit request stopped the pump (*stopped set), else the
// pump's error.
vcErrorCode WaitWhile(vcState* L, vcStateTest test, uint32_t code, bool whileValue, bool* stopped) {
    for (;;) {
        // Read again on each turn, because pumping can change the current display. With no display
        // left the wait ends as if the state had changed.
        vcDisplay* d = GetDisplayListState()->currentDisplay;
        if (!d || test(d, code) != whileValue) return 0;
        vcErrorCode err = 0;
        if (WaitAndPump(L, &err)) {
            *stopped = true;
            return err;
        }
    }
}

// Down and up again, then the queue is emptied.
int FullPress(vcState* L, vcStateTest test, uint32_t code, bool waitForRelease) {
    // Once a quit request sets this, the remaining phases are skipped, but the queue is still
    // emptied. An error returns at once and leaves the queue alone.
    bool stopped = false;
    if (waitForRelease)
        if (vcErrorCode err = WaitWhile(L, test, code, true, &stopped)) return err;
    if (!stopped)
        if (vcErrorCode err = WaitWhile(L, test, code, false, &stopped)) return err;
    if (!stopped)
        if (vcErrorCode err = WaitWhile(L, test, code, true, &stopped)) return err;
    DropQueuedEvents(L, -1, 1);
    return 0;
}

int WhileDown(vcState* L, vcStateTest test, uint32_t code) {
    // The flag is not needed here: a quit and a released key both return 0.
    bool stopped = false;
    return WaitWhile(L, test, code, true, &stopped);
}

}  // namespace

int WaitEventCore(vcState* L, int wait, int noTable, int nested, int* noneRan) {
    // A blocking wait inside a running callback is refused unless the caller declares itself
    // nested. Checks that do not wait are allowed at any depth.
    if (wait && !nested) {
        uint32_t depth = 0;
        GetRuntimeAttrs(L, RTATTR_CALLBACKDEPTH, &depth, 0u);
        if (depth) return ERR_WRONGUSAGE;
    }
    vcEventMessage msg{};
    int32_t callbackRan = 0;
    bool done = false;
    // A pass that a handler interrupted goes on first.
    while (!done) {
        vcDispatchState* d = GetDispatchState();
        // Has to be read before DispatchEvents, which moves the resume state. If the rest of an
        // interrupted pass calls nothing, the loop goes round again, so the command still gets a
        // fresh pass.
        bool midPass = d && d->resumeState != RESUME_NEWPASS;
        int r = DispatchEvents(L, 0, wait, &callbackRan, &msg);
        if (r) return r;
        done = msg.kind != MSGKIND_NONE || callbackRan || !midPass;
    }
    // Each turn sleeps, pumps the input into the queue and then dispatches it. A callback that ran
    // ends the wait even when it left no message.
    while (wait && msg.kind == MSGKIND_NONE && !callbackRan) {
        if (IsQuitRequested()) return 0;
        if (vcErrorCode err = WaitForEvent(L, 0, 0, nullptr)) return err;
        vcErrorCode err = 0;
        // A nonzero return means stop, and err is then 0 after a quit request, so the command ends
        // without a table.
        if (PumpEvents(L, 8, nullptr, &err)) return err;
        if (int r = DispatchEvents(L, 0, wait, &callbackRan, &msg)) return r;
    }
    bool ran = HandlerRan(msg);
    if (noneRan) *noneRan = ran ? 0 : 1;
    if (noTable) {
        // Cutting the stack back to stackBase drops the message table and the results, so repeated
        // passes in CheckEventsCore do not pile them up.
        if (ran) SetStackTop(L, msg.stackBase);
        return 0;
    }
    BuildResultTable(L, msg, ran);
    return 1;
}

int CheckEventsCore(vcState* L, int all) {
    if (GetEventPumpState()->checksOff) return 0;
    if (HasDisplayAdapter()) {
        vcErrorCode err = 0;
        if (PumpEvents(L, 4, nullptr, &err)) return err;
    }
    if (!all) return WaitEventCore(L, 0, 0, 0, nullptr);
    // Passes run until none calls a handler; a music stream's handler runs
    // once in them (a CheckEvents inside a handler keeps its own list).
    vcDispatchState* d = GetDispatchState();
    vcServedMusics served;
    vcServedMusics* outer = d ? d->servedMusics : nullptr;
    if (d) d->servedMusics = &served;
    // The served list lives in this stack frame, so the dispatcher's pointer must go back to the
    // outer list on every return. The destructor covers them all.
    struct Restore {
        vcDispatchState* d;
        vcServedMusics* outer;
        ~Restore() {
            if (d) d->servedMusics = outer;
        }
    } restore{d, outer};
    for (;;) {
        int noneRan = 0;
        int r = WaitEventCore(L, 0, 1, 0, &noneRan);
        // Ends on an error or on the first pass without a handler. In the latter case r is 0, so
        // no table is returned.
        if (r || noneRan) return r;
    }
}

int CmdWaitEvent(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return WaitEventCore(L, 1, 0, 0, nullptr);
}

int CmdCheckEvent(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return CheckEventsCore(L, 0);
}

int CmdCheckEvents(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return CheckEventsCore(L, 1);
}

int CmdWaitLeftMouse(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Without the initial release phase, a button that is already down counts as the press and
    // just its release is awaited.
    return FullPress(L, LeftDown, 0, false);
}

int CmdWaitRightMouse(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return FullPress(L, RightDown, 0, false);
}

int CmdWaitMidMouse(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return FullPress(L, MidDown, 0, false);
}

int CmdWaitKeyDown(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* key = CheckLString(L, 1, nullptr);
    int raw = OptInteger(L, 2, 0);
    // Tested before parsing, since ParseKeyName does not know "any". A key already held must first
    // be released here, so a leftover press does not satisfy the command.
    if (CompareNoCase(key, "any") == 0) return FullPress(L, raw ? AnyRawDown : AnyDown, 0, true);
    uint32_t code = ParseKeyName(key);
    if (!code) return ERR_WRONGUSAGE;
    return FullPress(L, raw ? RawKeyDown : KeyDown, code, true);
}

int CmdWhileMouseDown(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return WhileDown(L, LeftDown, 0);
}

int CmdWhileRightMouseDown(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return WhileDown(L, RightDown, 0);
}

int CmdWhileKeyDown(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return WhileDown(L, KeyDown, GetLegacyEventState()->lastLegacyKey);
}

int CmdWhileMouseOn(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcLegacyEventState* s = GetLegacyEventState();
    // The pointer is tested on each turn because CmdBreakWhileMouseOn or the removal of the entry
    // can clear it while the loop is served.
    while (s->hoverLegacyEvent && IsPointerOnLegacyEvent(s->hoverLegacyEvent)) {
        vcEventMessage msg{};
        int r = DispatchEvents(L, 1, 1, nullptr, &msg);
        // A label runs, then this command again.
        if (r == -1) return -2;
        if (r) return r;
        // A handler ran in this pass, which ends the command even with the pointer still on the
        // button.
        if (msg.kind != MSGKIND_NONE) return 0;
        vcErrorCode err = 0;
        if (WaitAndPump(L, &err)) return err;
    }
    return 0;
}

int CmdBreakWhileMouseOn(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Takes effect at the next test of CmdWhileMouseOn's loop condition, which then finds no entry
    // and returns.
    GetLegacyEventState()->hoverLegacyEvent = nullptr;
    return 0;
}
