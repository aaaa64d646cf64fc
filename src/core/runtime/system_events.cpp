/*
 * Passes events between threads through a linked first-in, first-out queue guarded by one mutex.
 * PostSystemEvent appends at the tail and can then call the wake function; GetSystemEvent takes
 * the oldest entry, and DropSystemEvents removes entries by kind and id. The tail pointer holds
 * the address of the link where the next entry goes, so every removal must keep it right.
 */
#include "core/runtime/system_events.h"

#include <pthread.h>

#include <atomic>

#include "core/runtime/memory.h"

namespace {

// Static initialisation: the first post may come from any thread.
struct vcSystemEventQueue {
    pthread_mutex_t systemEventLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    vcSystemEvent* systemEventQueue = nullptr;
    // Points into the object itself, so the queue must not be copied or moved.
    vcSystemEvent** tail = &systemEventQueue;
};

vcSystemEventQueue queue;
// Worker threads read it while the main thread makes the pipe.
std::atomic<long (*)()> wakeMainLoop{nullptr};

}  // namespace

int PostSystemEvent(uint32_t kind, vcObjectId id, uint32_t valueStep, uint32_t count, uint32_t valueOffset,
                    int wake) {
    pthread_mutex_lock(&queue.systemEventLock);
    if (auto* entry = static_cast<vcSystemEvent*>(AllocHostMem(sizeof(vcSystemEvent), 1))) {
        entry->kind = kind;
        entry->id = id;
        // With count 3, step 10 and offset 4 the value is 24 for SYSEVENT_SAMPLEEND and 20 for
        // other kinds.
        entry->value = (count - 1) * valueStep + (kind == SYSEVENT_SAMPLEEND ? valueOffset : 0);
        entry->count = count;
        *queue.tail = entry;
        queue.tail = &entry->next;
    }
    int rc = pthread_mutex_unlock(&queue.systemEventLock);
    // The mixer, the video threads and the program watcher post here: none
    // of them may call a display adapter.
    if (wake)
        if (long (*wakeUp)() = wakeMainLoop.load(std::memory_order_acquire)) wakeUp();
    return rc;
}

void SetSystemEventWake(long (*wake)()) { wakeMainLoop.store(wake, std::memory_order_release); }

int GetSystemEvent(uint32_t* kind, vcObjectId* id, uint32_t* value, uint32_t* count) {
    pthread_mutex_lock(&queue.systemEventLock);
    vcSystemEvent* entry = queue.systemEventQueue;
    if (entry) {
        queue.systemEventQueue = entry->next;
        // Otherwise tail would still point into the entry freed below.
        if (!queue.systemEventQueue) queue.tail = &queue.systemEventQueue;
    }
    pthread_mutex_unlock(&queue.systemEventLock);
    if (!entry) return 0;
    *kind = entry->kind;
    *id = entry->id;
    *value = entry->value;
    *count = entry->count;
    FreeHostMem(entry);
    return 1;
}

int DropSystemEvents(uint32_t kindMask, vcObjectId id) {
    vcSystemEvent* dropped = nullptr;
    int count = 0;
    pthread_mutex_lock(&queue.systemEventLock);
    // The tail is rebuilt during the walk and ends at the link of the last entry kept.
    queue.tail = &queue.systemEventQueue;
    for (vcSystemEvent** link = &queue.systemEventQueue; *link;) {
        vcSystemEvent* entry = *link;
        // Kinds from 32 up have no bit in the 32-bit mask, so they stay queued.
        if (entry->kind < 32 && (kindMask & SystemEventBit(entry->kind)) && entry->id == id) {
            *link = entry->next;
            // Dropped entries move to a private list, so they can be freed after the unlock.
            entry->next = dropped;
            dropped = entry;
            ++count;
            continue;
        }
        link = &entry->next;
        queue.tail = link;
    }
    pthread_mutex_unlock(&queue.systemEventLock);
    FreeHostList(dropped);
    return count;
}

void FreeSystemEvents() {
    pthread_mutex_lock(&queue.systemEventLock);
    FreeHostList(queue.systemEventQueue);
    queue.tail = &queue.systemEventQueue;
    pthread_mutex_unlock(&queue.systemEventLock);
}
