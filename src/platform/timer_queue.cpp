/*
 * Keeps timer records in a binary min-heap by dueUs, holding pointers without owning the records.
 * Adding, moving and removing all end in the two sift functions, which store each record's new
 * index as they go.
 */
#include "platform/timer_queue.h"

#include <new>

namespace {

bool Before(const vcOSTimer* a, const vcOSTimer* b) { return a->dueUs < b->dueUs; }

// Moves go through here so that heap[i]->queueIndex stays i, which removal and requeueing rely on.
void Place(vcTimerQueue* q, size_t at, vcOSTimer* record) {
    q->heap[at] = record;
    record->queueIndex = at;
}

// Moves the record at `at` towards the root while it is due earlier than
// its parent; its final place.
size_t SiftUp(vcTimerQueue* q, size_t at) {
    vcOSTimer* record = q->heap[at];
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (!Before(record, q->heap[parent])) break;
        Place(q, at, q->heap[parent]);
        at = parent;
    }
    Place(q, at, record);
    return at;
}

void SiftDown(vcTimerQueue* q, size_t at) {
    vcOSTimer* record = q->heap[at];
    const size_t n = q->heap.size();
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= n) break;
        // The earlier child must rise, or it would end up below a later one. Index 1 has children
        // 3 and 4.
        if (child + 1 < n && Before(q->heap[child + 1], q->heap[child])) ++child;
        if (!Before(q->heap[child], record)) break;
        Place(q, at, q->heap[child]);
        at = child;
    }
    Place(q, at, record);
}

void Reorder(vcTimerQueue* q, size_t at) {
    // If the record rose, the one now at this index was its ancestor and is due no later than
    // anything below, so sifting down is needless.
    if (SiftUp(q, at) == at) SiftDown(q, at);
}

}  // namespace

bool QueueTimer(vcTimerQueue* queue, vcOSTimer* record) {
    try {
        queue->heap.push_back(record);
    } catch (const std::bad_alloc&) {
        record->queueIndex = TIMERQUEUE_NONE;
        return false;
    }
    SiftUp(queue, queue->heap.size() - 1);
    return true;
}

void RequeueTimer(vcTimerQueue* queue, vcOSTimer* record) {
    // TIMERQUEUE_NONE is the largest size_t, so a record outside the queue fails this test.
    if (record->queueIndex < queue->heap.size()) Reorder(queue, record->queueIndex);
}

void UnqueueTimer(vcTimerQueue* queue, vcOSTimer* record) {
    const size_t at = record->queueIndex;
    if (at >= queue->heap.size() || queue->heap[at] != record) return;
    record->queueIndex = TIMERQUEUE_NONE;
    // The last record fills the gap; coming from another branch, it may have to move either way.
    vcOSTimer* last = queue->heap.back();
    queue->heap.pop_back();
    if (last == record) return;
    Place(queue, at, last);
    Reorder(queue, at);
}
