/*
 * Keeps stop-watch records in one shared list and works out their readings from a start and an
 * offset. While a timer runs, its offset holds earlier stretches and its start marks the current
 * one; pausing folds the current stretch into the offset. Callers start or find a record first,
 * then pass its pointer to the pause, resume, reset and read functions. Stopping takes the record
 * out of the list before its memory is released.
 */
#include "libs/system/timer_objects.h"

#include <new>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "display/events/system_clock.h"

namespace {

vcTimeVal Now() {
    vcTimeVal now{};
    SystemClock().now(&now);
    return now;
}

// Clears the paused mark too, so starting an existing paused timer leaves it running from 0.
void Restart(vcTimerObject* timer) {
    timer->start = Now();
    timer->offset = {0, 0};
    timer->paused = 0;
}

// Cuts off the rest below a millisecond: 2 s and 345678 us give 2345.
uint32_t ToMillis(const vcTimeVal& t) { return t.seconds * 1000u + t.microseconds / 1000u; }

}  // namespace

vcTimerObjectState* GetTimerObjectState() {
    static vcTimerObjectState state;
    return &state;
}

vcErrorCode StartTimerObject(int32_t number, int automatic, vcTimerObject** out) {
    vcTimerObjectState* state = GetTimerObjectState();
    if (!automatic) {
        vcObjectHeader* found = FindObjectInList(&state->timerList, {number, nullptr});
        if (found) {
            auto* timer = static_cast<vcTimerObject*>(found);
            Restart(timer);
            *out = timer;
            return 0;
        }
    }
    void* block = AllocHostMem(sizeof(vcTimerObject), 1);
    if (!block) return ERR_MEM;
    // Built by placement new in host memory, which is why FreeTimerObject calls the destructor
    // itself before FreeHostMem.
    auto* timer = new (block) vcTimerObject{};
    SetObjectHeaderId(timer, OBJTYPE_TIMER, number, automatic);
    Restart(timer);
    AppendObjectToList(&state->timerList, timer);
    *out = timer;
    return 0;
}

vcErrorCode FindTimerById(vcObjectId id, vcTimerObject** out) {
    vcObjectHeader* found = FindObjectInList(&GetTimerObjectState()->timerList, id);
    if (!found) return ObjectNotFound(id, ERR_FINDTIMER);
    *out = static_cast<vcTimerObject*>(found);
    return 0;
}

void FreeTimerObject(vcState* L, vcTimerObject* timer) {
    FreeObjectDataEntries(L, timer->dataList);
    timer->~vcTimerObject();
    FreeHostMem(timer);
}

void StopTimerObject(vcState* L, vcTimerObject* timer) {
    // Unlinking comes first, so FindTimerById no longer finds a stopped timer even while a pin
    // keeps its record alive.
    UnlinkObjectFromList(&GetTimerObjectState()->timerList, timer);
    if (DeferWhilePinned(&timer->pin)) return;
    FreeTimerObject(L, timer);
}

void FreeAllTimerObjects(vcState* L) {
    vcTimerObjectState* state = GetTimerObjectState();
    while (vcObjectHeader* head = TakeFirstObject(&state->timerList))
        FreeTimerObject(L, static_cast<vcTimerObject*>(head));
}

void PauseTimerObject(vcTimerObject* timer) {
    // A second pause would measure from the zeroed start and add the whole clock reading to the
    // offset.
    if (timer->paused) return;
    vcTimeVal now = Now();
    SubTime(&now, &timer->start);
    // Started at 10 s with an offset of 2 s and paused at 15 s, the offset becomes 7 s.
    AddTime(&timer->offset, &now);
    timer->start = {0, 0};
    timer->paused = 1;
}

void ResumeTimerObject(vcTimerObject* timer) {
    // On a running timer, taking a new start would lose the stretch not yet in the offset.
    if (!timer->paused) return;
    timer->paused = 0;
    timer->start = Now();
}

void ResetTimerObject(vcTimerObject* timer, uint32_t ms) {
    timer->paused = 0;
    // 2345 ms becomes 2 s and 345000 us.
    timer->offset = {ms / 1000u, (ms % 1000u) * 1000u};
    timer->start = Now();
}

uint32_t GetTimerMillis(const vcTimerObject* timer) {
    if (timer->paused) return ToMillis(timer->offset);
    vcTimeVal elapsed = Now();
    // With an offset of 7 s, resumed at 20 s and read at 23 s, this gives 10000 ms.
    SubTime(&elapsed, &timer->start);
    AddTime(&elapsed, &timer->offset);
    return ToMillis(elapsed);
}
