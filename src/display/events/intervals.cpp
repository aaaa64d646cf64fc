#include "display/events/intervals.h"

#include "core/errors/error_state.h"
#include "platform/memory.h"
#include "platform/timers.h"

namespace {

vcIntervalState& State() {
    static vcIntervalState state;
    return state;
}

vcTimer* FindRecord(vcObjectHeader** list, vcObjectId id, vcObjectHeader*** link) {
    for (vcObjectHeader** l = list; *l; l = &(*l)->next) {
        if (GetObjectHeaderId(*l) == id) {
            *link = l;
            return static_cast<vcTimer*>(*l);
        }
    }
    return nullptr;
}

void FreeList(vcObjectHeader** list) {
    while (*list) {
        vcObjectHeader* next = (*list)->next;
        FreeHostMem(*list);
        *list = next;
    }
}

}  // namespace

vcIntervalState* GetIntervalState() { return &State(); }

vcErrorCode AddInterval(vcState*, vcObjectId* id, int32_t ms, int) {
    auto* record = static_cast<vcTimer*>(AllocHostMem(sizeof(vcTimer), 1));
    if (!record) return ERR_MEM;
    bool automatic = id->pointer != nullptr;
    SetObjectHeaderId(record, OBJTYPE_INTERVAL, id->number, automatic);
    record->handler = -1;
    record->userData = -1;
    record->period = ms;
    if (vcErrorCode err = ControlTimer(TIMEROP_ADDINTERVAL, GetObjectHeaderId(record), ms)) {
        FreeHostMem(record);
        return err;
    }
    vcObjectHeader** link = &State().intervalList;
    while (*link) link = &(*link)->next;
    *link = record;
    *id = GetObjectHeaderId(record);
    return 0;
}

vcErrorCode RemoveInterval(vcState*, vcObjectId id) {
    vcObjectHeader** link = nullptr;
    vcTimer* record = FindRecord(&State().intervalList, id, &link);
    if (!record) {
        if (id.pointer) return ERR_FINDARRAY;
        SetErrorArgIndex(id.number);
        return ERR_FINDINTERVAL;
    }
    *link = record->next;
    ControlTimer(TIMEROP_REMOVEINTERVAL, id, 0);
    FreeHostMem(record);
    return 0;
}

void FreeAllTimers(vcState*) {
    FreeList(&State().intervalList);
    FreeList(&State().timeoutList);
}
