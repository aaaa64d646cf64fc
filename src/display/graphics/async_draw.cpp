/*
 * Keeps one global list of async draw records. Producers append a record with their callbacks, and
 * each record is tied to the display that is current at that moment. The display code then scans
 * the list for a display or a busy producer, or empties it through the free callbacks.
 */
#include "display/graphics/async_draw.h"

#include "core/runtime/object_data.h"
#include "display/display.h"
#include "platform/memory.h"

vcAsyncDrawState* GetAsyncDrawState() {
    static vcAsyncDrawState state;
    return &state;
}

vcErrorCode AddAsyncDraw(uint32_t kind, vcAsyncStepFn step, void* reserved, vcAsyncFinishFn finish,
                         vcAsyncFreeFn free, vcAsyncQueryFn query, void* user, vcAsyncDraw** handle) {
    auto* a = static_cast<vcAsyncDraw*>(AllocHostMem(sizeof(vcAsyncDraw), 1));
    if (!a) return ERR_MEM;
    SetObjectHeaderId(a, OBJTYPE_ASYNCDRAW, 0, 1);
    a->display = GetDisplayListState()->currentDisplay;
    a->kind = kind;
    a->step = step;
    a->reserved = reserved;
    a->finish = finish;
    a->free = free;
    a->query = query;
    a->user = user;
    AppendObjectToList(&GetAsyncDrawState()->asyncDrawList, a);
    if (handle) *handle = a;
    return 0;
}

int HasAsyncDrawOnDisplay(const vcDisplay* display) {
    for (auto* a = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList); a;
         a = static_cast<vcAsyncDraw*>(a->next))
        if (a->display == display) return 1;
    return 0;
}

vcAsyncDraw* FindBusyAsyncDraw() {
    for (auto* a = static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList); a;
         a = static_cast<vcAsyncDraw*>(a->next)) {
        // A record without a query callback can't report, so it counts as idle; so does one whose
        // callback leaves busy at 0.
        if (!a->query) continue;
        uint32_t busy = 0;
        a->query(ASYNCQUERY_BUSY, &busy, a->user);
        if (busy) return a;
    }
    return nullptr;
}

void FreeAllAsyncDraws(vcState* L) {
    vcAsyncDrawState* s = GetAsyncDrawState();
    while (s->asyncDrawList) {
        auto* a = static_cast<vcAsyncDraw*>(s->asyncDrawList);
        s->asyncDrawList = a->next;
        // The record is already off the list here, so its callback can't meet it there.
        if (a->free) a->free(a->user, 0);
        FreeObjectDataEntries(L, a->dataList);
        FreeHostMem(a);
    }
}
