/*
 * Runs the script's intervals and timeouts. Each is a vcTimer record in one of two object lists,
 * driven either by the platform timers through ControlTimer or by a plugin's timer adapter, which
 * identifies its timers by handle. Adding, finding and removing are written once and take a
 * vcTimerKind that says which list and operations apply. A record owns its handler and user-data
 * references; an interval keeps them until it is removed, while a timeout gives up its record
 * before its handler is called.
 */
#include "display/events/intervals.h"

#include "core/abi/vcplugin.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/host/foreign.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "display/events/dispatcher.h"
#include "display/events/event_intake.h"
#include "display/events/event_message.h"
#include "display/events/handler_registry.h"
#include "display/events/legacy_events.h"
#include "platform/timers.h"

namespace {

vcIntervalState& State() {
    static vcIntervalState state;
    return state;
}

// What differs between intervals and timeouts. The list pointer leads into the static state, so
// the struct can be passed around by value.
struct vcTimerKind {
    vcObjectList* list;
    uint32_t type;
    uint32_t addOp, removeOp, osKind;
    int32_t oneShot;
    vcErrorCode notFound;
};

vcTimerKind IntervalKind() {
    return {&State().intervalList, OBJTYPE_INTERVAL, TIMEROP_ADDINTERVAL, TIMEROP_REMOVEINTERVAL,
            OSTIMER_INTERVAL, 0, ERR_FINDINTERVAL};
}

vcTimerKind TimeoutKind() {
    return {&State().timeoutList, OBJTYPE_TIMEOUT, TIMEROP_ADDTIMEOUT, TIMEROP_REMOVETIMEOUT, OSTIMER_TIMEOUT,
            1, ERR_FINDTIMEOUT};
}

bool ForeignAdapter(const vcPluginInfo* info) { return info->kind == PLUGINKIND_FOREIGN; }

// Returns the adapter's handle, or 0 when it has no register entry; StartTimer turns 0 into
// ERR_TIMER.
uintptr_t RegisterAdapterTimer(vcState* L, int32_t ms, int32_t oneShot) {
    vcPluginInfo* a = State().timerAdapter;
    void* entry = a->timerEntries[0];
    if (!entry) return 0;
    if (ForeignAdapter(a)) return uintptr_t(CallForeignPlugin(entry, 3, L, ms, oneShot));
    return reinterpret_cast<vcRegisterTimerFn>(entry)(L, ms, oneShot);
}

void ReleaseRefs(vcState* L, vcTimer* t) {
    if (t->handler > 0) ReleaseRef(L, VM_REGISTRYINDEX, t->handler);
    if (t->userData > 0) ReleaseRef(L, VM_REGISTRYINDEX, t->userData);
    t->handler = t->userData = -1;
}

// The record must already be out of its list, since its memory goes here.
void FreeRecord(vcState* L, vcTimer* t) {
    ReleaseRefs(L, t);
    FreeObjectDataEntries(L, t->dataList);
    FreeHostMem(t);
}

vcErrorCode StartTimer(vcState* L, const vcTimerKind& k, vcTimer* t) {
    if (State().timerAdapter) {
        t->adapterTimer = RegisterAdapterTimer(L, t->period, k.oneShot);
        return t->adapterTimer ? 0 : ERR_TIMER;
    }
    return ControlTimer(k.addOp, GetObjectHeaderId(t), t->period);
}

// Expects the function at argument 2 and optional user data at argument 4. On entry id holds the
// requested number, and a non-null pointer asks for a pointer id; on success it receives the final
// id.
vcErrorCode Add(vcState* L, const vcTimerKind& k, vcObjectId* id, int32_t ms, int noFunction) {
    auto* t = static_cast<vcTimer*>(AllocHostMem(sizeof(vcTimer), 1));
    if (!t) return ERR_MEM;
    SetObjectHeaderId(t, k.type, id->number, id->pointer != nullptr);
    t->period = ms;
    // Set before anything can fail, so FreeRecord releases just the references that were really
    // created.
    t->handler = t->userData = -1;
    if (!noFunction) {
        PushValue(L, 2);
        t->handler = CreateRef(L, VM_REGISTRYINDEX);
        if (GetStackTop(L) >= 4) {
            PushValue(L, 4);
            t->userData = CreateRef(L, VM_REGISTRYINDEX);
        }
    }
    AppendObjectToList(k.list, t);
    // The record is already linked when the timer starts, so a failure has to unlink it before
    // freeing it; id then stays as the caller passed it.
    if (vcErrorCode err = StartTimer(L, k, t)) {
        UnlinkObjectFromList(k.list, t);
        FreeRecord(L, t);
        return err;
    }
    *id = GetObjectHeaderId(t);
    return 0;
}

vcErrorCode Find(const vcTimerKind& k, vcObjectId id, vcTimer** record) {
    *record = static_cast<vcTimer*>(FindObjectInList(k.list, id));
    return *record ? 0 : ObjectNotFound(id, k.notFound);
}

// Stops the timer first and frees the record last, because the adapter handle is read from the
// record.
vcErrorCode Remove(vcState* L, const vcTimerKind& k, vcObjectId id) {
    vcTimer* t;
    if (vcErrorCode err = Find(k, id, &t)) return err;
    UnlinkObjectFromList(k.list, t);
    if (State().timerAdapter) {
        StopAdapterTimer(t->adapterTimer);
    } else {
        // The dispatcher must not step into the record that goes now.
        vcDispatchState* d = GetDispatchState();
        vcOSTimer* next = nullptr;
        // Also yields the timer after this one, and must run before ControlTimer removes the
        // entry.
        vcOSTimer* os = FindTimer(k.osKind, id, &next);
        // If the dispatcher's walk stands on this timer, as when a handler removes it, the walk
        // goes on with the following one.
        if (d && os && d->timerCursor == os) d->timerCursor = next;
        ControlTimer(k.removeOp, id, 0);
    }
    FreeRecord(L, t);
    return 0;
}

void FreeList(vcState* L, vcObjectList* list) {
    while (vcObjectHeader* h = TakeFirstObject(list)) FreeRecord(L, static_cast<vcTimer*>(h));
}

// Adapter ticks arrive with a handle instead of an object id, hence the search by adapterTimer.
vcTimer* FindByHandle(const vcObjectList& list, uintptr_t handle) {
    for (vcObjectHeader* h = list.head; h; h = h->next)
        if (static_cast<vcTimer*>(h)->adapterTimer == handle) return static_cast<vcTimer*>(h);
    return nullptr;
}

}  // namespace

vcIntervalState* GetIntervalState() { return &State(); }

vcErrorCode AddInterval(vcState* L, vcObjectId* id, int32_t ms, int noFunction) {
    return Add(L, IntervalKind(), id, ms, noFunction);
}

vcErrorCode AddTimeout(vcState* L, vcObjectId* id, int32_t ms) { return Add(L, TimeoutKind(), id, ms, 0); }

vcErrorCode RemoveInterval(vcState* L, vcObjectId id) { return Remove(L, IntervalKind(), id); }

vcErrorCode RemoveTimeout(vcState* L, vcObjectId id) { return Remove(L, TimeoutKind(), id); }

vcErrorCode FindInterval(vcObjectId id, vcTimer** record) { return Find(IntervalKind(), id, record); }

vcErrorCode FindTimeout(vcObjectId id, vcTimer** record) { return Find(TimeoutKind(), id, record); }

vcErrorCode ChangeInterval(vcState* L, vcObjectId id, int32_t ms) {
    vcTimer* t;
    if (vcErrorCode err = FindInterval(id, &t)) return err;
    if (State().timerAdapter) {
        // The new timer is registered before the old one is stopped, so a refusal leaves the
        // interval running with its old period.
        uintptr_t handle = RegisterAdapterTimer(L, ms, 0);
        if (!handle) return ERR_TIMER;
        StopAdapterTimer(t->adapterTimer);
        t->adapterTimer = handle;
    }
    if (vcErrorCode err = ControlTimer(TIMEROP_CHANGEINTERVAL, id, ms)) return err;
    // The new period is what the interval now has (GetAttribute reads it).
    t->period = ms;
    return 0;
}

// Returns 0 for an interval without a function, such as one added with noFunction; msg is then
// untouched.
int PrepareIntervalMessage(const vcTimer* record, vcEventMessage* msg) {
    if (record->handler <= 0) return 0;
    SetMessageHandler(msg, MSGKIND_INTERVAL, "Interval", nullptr, record->handler, record->userData);
    msg->object = GetObjectHeaderId(record);
    return 1;
}

// Consumes the record: it is freed whatever the handler returns, so the caller must not use it
// afterwards.
vcErrorCode CallTimeoutHandler(vcState* L, vcEventMessage* msg, vcTimer* record, int discard) {
    SetMessageHandler(msg, MSGKIND_TIMEOUT, "Timeout", nullptr, record->handler, record->userData);
    msg->object = GetObjectHeaderId(record);
    // The timeout is gone while its handler runs; its references live on
    // until the call returns.
    UnlinkObjectFromList(&State().timeoutList, record);
    FreeObjectDataEntries(L, record->dataList);
    if (State().timerAdapter) StopAdapterTimer(record->adapterTimer);
    // Copied out because the record is freed on the next line, while msg still refers to both
    // references during the call.
    int32_t handler = record->handler, userData = record->userData;
    FreeHostMem(record);
    vcErrorCode result = handler > 0 ? CallEventHandler(L, msg, discard, 1) : 0;
    // Released after the call even when it failed, since no record is left that could do it later.
    if (handler > 0) ReleaseRef(L, VM_REGISTRYINDEX, handler);
    if (userData > 0) ReleaseRef(L, VM_REGISTRYINDEX, userData);
    return result;
}

// Entry point for a timer adapter's tick. A handle that matches no record gives 0, which covers a
// tick that arrives after its timer was removed.
vcErrorCode DispatchTimerById(vcState* L, uintptr_t handle) {
    if (GetRunState()->quitting || !handle) return 0;
    vcEventMessage msg{};
    if (vcTimer* t = FindByHandle(State().intervalList, handle)) {
        if (!PrepareIntervalMessage(t, &msg)) return 0;
        // The record is not touched after this call, so the handler may remove its own interval.
        return CallEventHandler(L, &msg, 1, 1);
    }
    if (vcTimer* t = FindByHandle(State().timeoutList, handle)) return CallTimeoutHandler(L, &msg, t, 1);
    return 0;
}

// Every test comes before the first store, so a refused adapter changes nothing. The pointer
// itself is kept, so info must stay valid as long as timers use it.
vcErrorCode SetTimerAdapter(vcPluginInfo* info, uint32_t flags) {
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (!(info->capabilities & PLUGINCAPS_TIMERADAPTER)) return ERR_WRONGUSAGE;
    if (!GetRuntimeAttrState()->preloadActive) return ERR_SETADAPTER;
    vcPluginInfo* installed = State().timerAdapter;
    // Bit 0 of the installed adapter's flags locks it: with flags 1 or 3 no other can replace it,
    // with flags 2 one can.
    if (installed && (installed->timerAdapterFlags & 1)) return ERR_SETADAPTER;
    info->timerAdapterFlags = flags;
    State().timerAdapter = info;
    return 0;
}

// Does nothing without an adapter, for handle 0 or when the adapter has no free entry, so callers
// need not test for these.
void StopAdapterTimer(uintptr_t handle) {
    vcPluginInfo* a = State().timerAdapter;
    if (!a || !handle || !a->timerEntries[1]) return;
    if (ForeignAdapter(a)) CallForeignPlugin(a->timerEntries[1], 1, handle);
    else reinterpret_cast<vcFreeTimerFn>(a->timerEntries[1])(handle);
}

// Needs a live VM state, because freeing the records releases registry references. The order
// matters: FreeEventPayload looks up a plugin's free function in the custom event records, so
// FreeCustomEvents has to come after the queue is emptied.
void FreeAllTimers(vcState* L) {
    FreeLegacyEvents();
    // Plugin payloads still queued go back while their events exist.
    DropQueuedEvents(L, -1, 1);
    ResetEventIntake();
    FreeList(L, &State().intervalList);
    FreeList(L, &State().timeoutList);
    FreeCustomEvents();
    FreeDispatchState(L);
}
