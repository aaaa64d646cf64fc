// The running timers ordered by their next expiry: a binary heap whose
// records know their place in it, so one record is added, moved or taken
// out in log n steps and the earliest is found in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/runtime/object_registry.h"

constexpr size_t TIMERQUEUE_NONE = SIZE_MAX;

// One running interval or timeout; (kind, key) identifies it.
struct vcOSTimer {
    vcOSTimer* next;
    uint32_t kind;
    vcObjectId key;     // the event library's object id
    uint32_t expired;   // found due; cleared when the dispatcher takes it
    int64_t dueUs;      // the next expiry, on MonotonicMicros' clock
    int64_t periodUs;   // of an interval: the time between expiries
    size_t queueIndex;  // its place in the queue, TIMERQUEUE_NONE when out
};

struct vcTimerQueue {
    std::vector<vcOSTimer*> heap;
};

// Adds a record by its dueUs: false when memory runs out (nothing added).
bool QueueTimer(vcTimerQueue* queue, vcOSTimer* record);
// Puts a queued record in its place again after its dueUs changed.
void RequeueTimer(vcTimerQueue* queue, vcOSTimer* record);
// Takes a record out; one that is not queued is left alone.
void UnqueueTimer(vcTimerQueue* queue, vcOSTimer* record);
// The record due first, or null.
inline vcOSTimer* EarliestTimer(const vcTimerQueue* queue) {
    return queue->heap.empty() ? nullptr : queue->heap.front();
}
