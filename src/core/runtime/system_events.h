// The system-event queue: how worker threads (sound, video, the watchers
// of external programs) hand an event to the main thread. Entries are
// appended under the queue's own lock and taken, oldest first, by the event
// dispatcher.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

enum : uint32_t {
    SYSEVENT_SAMPLEEND = 5,
    SYSEVENT_SAMPLELOOP = 6,
    SYSEVENT_MUSICEND = 7,
    SYSEVENT_VIDEOEND = 8,
    SYSEVENT_RUNFINISHED = 10,  // id {0, the run request}
};

struct vcSystemEvent {
    vcSystemEvent* next;
    uint32_t kind;
    vcObjectId id;
    uint32_t value;
    uint32_t count;
};

// Appends {kind, id, value = (count - 1) * valueStep (+ valueOffset for a
// sample end), count}; an entry that cannot be allocated is dropped. With
// wake set the main loop is woken through the installed wake. Any thread,
// never a signal handler. The unlock result.
int PostSystemEvent(uint32_t kind, vcObjectId id, uint32_t valueStep, uint32_t count, uint32_t valueOffset,
                    int wake);
// What a post with wake set calls to end the main thread's wait; the event
// pipe installs its worker wake-up when it is made. Null: none.
void SetSystemEventWake(long (*wake)());
// 1 with the oldest entry taken off the queue and freed, 0 when it is empty.
int GetSystemEvent(uint32_t* kind, vcObjectId* id, uint32_t* value, uint32_t* count);
// Drops the queued events of the object `id` whose kinds are in `kindMask`
// (SystemEventBit of each), under the queue's lock: what a freer calls
// once nothing can post for the object any more, so that no event arrives
// for it, nor for a new object given its id. The number dropped.
constexpr uint32_t SystemEventBit(uint32_t kind) { return 1u << kind; }
int DropSystemEvents(uint32_t kindMask, vcObjectId id);
// Frees whatever is still queued (end of shutdown).
void FreeSystemEvents();
