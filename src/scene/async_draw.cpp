/*
 * Keeps one list of draws in progress and drives each through the callbacks its producer
 * registered: step draws a frame, finish goes to the end state, query answers questions and free
 * releases the producer's data. Most other functions walk the list and put one question to the
 * producers. A record leaves the list before its free callback runs, so a walk started from that
 * callback no longer meets it. Deleting a single record ends by freeing pictures that were kept
 * only for such a draw.
 */
#include "scene/async_draw.h"

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "scene/bgpic.h"
#include "surface/display.h"

namespace {

vcAsyncDraw* FirstAsyncDraw() { return static_cast<vcAsyncDraw*>(GetAsyncDrawState()->asyncDrawList.head); }
vcAsyncDraw* NextAsyncDraw(const vcAsyncDraw* a) { return static_cast<vcAsyncDraw*>(a->next); }

// Producers drawing into a selected picture or layer bracket the step.
bool IntoSelectedPicture() {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    return d && d->outputKind == OUTPUTKIND_BGPIC;
}

}  // namespace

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
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a))
        if (a->display == display) return 1;
    return 0;
}

intptr_t QueryAsyncDrawBusy() {
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a)) {
        if (a->kind != ADF_FX) continue;
        if (intptr_t busy = QueryAsyncDraw(a, ASYNCQUERY_BUSY, nullptr)) return busy;
    }
    return 0;
}

int IsPictureUsedByAsyncDraw(const void* picture) {
    // A transition answers the busy query with the address of the picture it draws, so comparing
    // addresses is enough. Records of other kinds are not asked.
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a))
        if (a->kind == ADF_FX && QueryAsyncDraw(a, ASYNCQUERY_BUSY, nullptr) == reinterpret_cast<intptr_t>(picture))
            return 1;
    return 0;
}

void FreeAllAsyncDraws(vcState* L) {
    vcAsyncDrawState* s = GetAsyncDrawState();
    // Taking the head each round, instead of following next pointers, keeps the loop valid while
    // the records are freed.
    while (vcObjectHeader* h = TakeFirstObject(&s->asyncDrawList)) {
        auto* a = static_cast<vcAsyncDraw*>(h);
        if (a->free) a->free(a->user, 0);
        FreeObjectDataEntries(L, a->dataList);
        FreeHostMem(a);
    }
}

intptr_t QueryAsyncDraw(vcAsyncDraw* a, int32_t code, void* arg) { return a->query ? a->query(code, arg, a->user) : 0; }

vcErrorCode FindAsyncDraw(vcObjectId id, vcAsyncDraw** out) {
    auto* a = static_cast<vcAsyncDraw*>(FindObjectInList(&GetAsyncDrawState()->asyncDrawList, id));
    if (!a) return ObjectNotFound(id, ERR_FINDASYNCDRAW);
    *out = a;
    return 0;
}

vcErrorCode DeleteAsyncDraw(vcState* L, vcObjectId id, int32_t arg) {
    vcAsyncDraw* a = nullptr;
    if (vcErrorCode err = FindAsyncDraw(id, &a)) return err;
    UnlinkObjectFromList(&GetAsyncDrawState()->asyncDrawList, a);
    if (a->free) a->free(a->user, arg);
    FreeObjectDataEntries(L, a->dataList);
    FreeHostMem(a);
    // Must follow the unlinking: while a transition is listed and answers with a picture, that
    // picture counts as used and would be kept.
    FreeDeferredBGPics(L);
    return 0;
}

vcErrorCode StepAsyncDraw(vcState* L, vcAsyncDraw* a, uint32_t finish) {
    if (finish) {
        if (a->finish) a->finish(a->user, 1);
        // The record is freed here, so the caller's pointer is dead after a finishing step,
        // whatever is returned.
        return DeleteAsyncDraw(L, GetObjectHeaderId(a), 1);
    }
    // Read once before the step, so the opening and closing queries stay paired even if the step
    // changes the current display.
    const bool selected = IntoSelectedPicture();
    if (selected) QueryAsyncDraw(a, ASYNCQUERY_OUTPUTSTEP, reinterpret_cast<void*>(intptr_t(1)));
    if (vcErrorCode err = a->step ? a->step(a->user, &a->state) : 0) return err;
    if (selected) {
        QueryAsyncDraw(a, ASYNCQUERY_OUTPUTSTEP, nullptr);
        void* layer = nullptr;
        QueryAsyncDraw(a, ASYNCQUERY_LAYER, &layer);
    }
    return 0;
}

int32_t BroadcastAsyncDrawEvent(int32_t code, void* arg) {
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a)) QueryAsyncDraw(a, code, arg);
    return 0;
}

void NoteLayerShownOrHidden(const void* layer, int32_t hidden) {
    vcLayerNote note{layer, hidden, 0, 0};
    // Only the state changes; the record stays linked, so the walk can go on from it.
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a))
        if (QueryAsyncDraw(a, ASYNCQUERY_SHOWNHIDDEN, &note)) a->state = 1;
}

void NoteLayerPlaced(const void* layer, int32_t placedX, int32_t placedY) {
    // With both flags 0 the layer was moved by offsets alone, and the producers are not told.
    if (!placedX && !placedY) return;
    vcLayerNote note{layer, 0, placedX, placedY};
    BroadcastAsyncDrawEvent(ASYNCQUERY_PLACED, &note);
}

int IsLayerBeingRemoved(const void* layer) {
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a))
        if (QueryAsyncDraw(a, ASYNCQUERY_REMOVING, const_cast<void*>(layer))) return 1;
    return 0;
}

int IsLayerUsedByAsyncDraw(const void* layer) {
    for (vcAsyncDraw* a = FirstAsyncDraw(); a; a = NextAsyncDraw(a)) {
        void* used = nullptr;
        // The query fills used before the comma's right side compares it. Without the test for a
        // callback, used would stay null and a null layer would match.
        if (a->query && (QueryAsyncDraw(a, ASYNCQUERY_LAYER, &used), used == layer)) return 1;
    }
    return 0;
}
