/*
 * Implements the script commands for timers, key queries, event queue settings and quit options.
 * Each command checks its arguments, then hands over to the timer, queue, dispatcher or display
 * code. The returned int is either an error code or the number of results pushed. Commands that
 * concern a window act on the current display, looked up anew at each call.
 */
#include "display/events/event_commands.h"

#include "core/runtime/event_queue.h"
#include "core/runtime/object_ids.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "display/events/dispatcher.h"
#include "display/events/handler_registry.h"
#include "display/events/intervals.h"
#include "display/events/keys.h"
#include "display/x11/x11_events.h"
#include "surface/display.h"

namespace {

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }

using vcAddTimerFn = vcErrorCode (*)(vcState* L, vcObjectId* id, int32_t ms);
using vcRemoveTimerFn = vcErrorCode (*)(vcState* L, vcObjectId id);

// Gives AddInterval the shape of vcAddTimerFn by fixing its last argument at 0, so SetTimer can
// serve intervals and timeouts alike.
vcErrorCode AddIntervalWithFunction(vcState* L, vcObjectId* id, int32_t ms) { return AddInterval(L, id, ms, 0); }

// SetInterval and SetTimeout: the id (a number, or Nil for an automatic
// one), the function, the period and optional user data.
int SetTimer(vcState* L, vcAddTimerFn add, vcRemoveTimerFn remove) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcIntArg number = CheckNewObjectNumber(L, 1);
    int32_t ms = ToInt32Saturated(CheckNumber(L, 3));
    if (ms < 1) return ERR_WRONGUSAGE;
    CheckFunction(L, 2);
    // A non-null pointer asks add for an automatic id. A numbered id has a null pointer instead,
    // which is how the end of this function knows whether there is an id to return.
    vcObjectId id = {0, reinterpret_cast<void*>(1)};
    if (!number.absent) {
        id = {number.value, nullptr};
        // Using a number again replaces its timer. The result is ignored because the number may
        // well be new. All argument checks come first, so a wrong call leaves the old timer
        // running.
        remove(L, id);
    }
    // The callback gets only L, the id and the period, so the function and user data must still be
    // in their argument slots at this point.
    if (vcErrorCode err = add(L, &id, ms)) return err;
    if (!id.pointer) return 0;
    PushLightUserData(L, id.pointer);
    return 1;
}

int ClearTimer(vcState* L, vcRemoveTimerFn remove) {
    CheckArgCount(L, 1, 1, 0, 0);
    return remove(L, CheckObjectId(L, 1));
}

int QuitSetting(vcState* L, int32_t code) {
    CheckArgCount(L, 1, 1, 0, 0);
    SetDisplayOptionWord(CurrentDisplay(), code, ArgIsTrue(L, 1) ? 1 : 0);
    return 0;
}

}  // namespace

int CmdInstallEventHandler(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    return InstallEventHandlers(L, CurrentDisplay());
}

int CmdSetInterval(vcState* L) { return SetTimer(L, AddIntervalWithFunction, RemoveInterval); }

int CmdSetTimeout(vcState* L) { return SetTimer(L, AddTimeout, RemoveTimeout); }

int CmdClearInterval(vcState* L) { return ClearTimer(L, RemoveInterval); }

int CmdClearTimeout(vcState* L) { return ClearTimer(L, RemoveTimeout); }

int CmdChangeInterval(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    int32_t ms = ToInt32Saturated(CheckNumber(L, 2));
    // As SetInterval: a zero period would never let the interval fire.
    if (ms == 0) return ERR_WRONGUSAGE;
    return ChangeInterval(L, id, ms);
}

int CmdIsKeyDown(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* key = CheckLString(L, 1, nullptr);
    int raw = OptInteger(L, 2, 0);
    int down = 0;
    if (vcDisplay* d = CurrentDisplay()) {
        if (vcErrorCode err = QueryKeyDown(d, key, raw, &down)) return err;
    } else if (!ParseKeyName(key) && CompareNoCase(key, "any") != 0) {
        return ERR_WRONGUSAGE;
    }
    PushNumber(L, down ? 1 : 0);
    return 1;
}

int CmdResetKeyStates(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    if (vcDisplay* d = CurrentDisplay()) ResetDisplayInputState(d);
    return 0;
}

int CmdSetEventTimeout(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    SetEventQueueTimeout(static_cast<uint32_t>(ToInt32Saturated(CheckNumber(L, 1))));
    return 0;
}

int CmdFreeEventCache(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Nothing takes over the payloads here, hence the 1 where the dispatcher passes 0. An event
    // waiting for its stage B has already left the queue and is still served.
    DropQueuedEvents(L, -1, 1);
    return 0;
}

int CmdBreakEventHandler(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Works from inside a handler, because the dispatcher stores its resume state before the call
    // and does not touch it afterwards.
    BreakDispatchPass(L);
    return 0;
}

int CmdCtrlCQuit(vcState* L) { return QuitSetting(L, X11OPTION_QUITONCTRLC); }

int CmdLeftMouseQuit(vcState* L) { return QuitSetting(L, X11OPTION_QUITONLEFTMOUSE); }

int CmdEscapeQuit(vcState* L) { return QuitSetting(L, X11OPTION_QUITONESCAPE); }
