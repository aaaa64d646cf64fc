// The runtime event queue: every input that reaches a script passes through
// it. Producers on any thread post under the queue lock; the dispatcher on
// the main thread peeks and drops entries while holding the lock; entries
// nobody fetched for longer than the time-out expire.
//
// Never post from a signal handler: PostEvent locks. Signal paths only
// write to the event pipe and the main thread posts.
#pragma once

#include <cstdint>

#include "core/host/mutex.h"
#include "core/host/time.h"

struct vcDisplay;
struct vcState;

constexpr uint32_t EVENT_SIZEWINDOW = 5;
constexpr uint32_t EVENT_CANCELLED = 0;
constexpr uint32_t EVENTTIMEOUT_DEFAULT = 60000;
constexpr uint32_t EVENTTIMEOUT_NEVER = 0xFFFFFFFF;

struct vcQueuedEvent {
    vcQueuedEvent* next;
    uint32_t type;  // 0: cancelled
    uint32_t param1;
    uint32_t param2;
    uint32_t param3;
    vcTimeVal time;  // posting time on the queue clock (monotonic)
    double stamp;    // posting time in wall-clock seconds
    vcDisplay* owner;
    void* payload;  // owned by the entry
};

// What PeekQueuedEvent copies out for the dispatcher.
struct vcEventRecord {
    vcDisplay* owner;
    uint32_t type;
    void* payload;
    double stamp;
    uint32_t mouseX, mouseY, mousePressed;         // types 1, 2, 16
    uint32_t keyPressed, keyQualifiers, keyCode;  // types 3, 28, 29
    uint32_t param1, param2;                      // types 14, 22
    uint32_t param3;                              // type 26
};

// Services the queue borrows from later layers; null members keep the
// default.
struct vcEventQueueHooks {
    // Monotonic time pair of the queue (default CLOCK_MONOTONIC).
    void (*now)(vcTimeVal* out);
    // Wall-clock seconds for the stamp (default GetTimeSeconds).
    double (*seconds)();
    // Nonzero when SizeWindow events of the display are not posted (its
    // automatic or layer scaling is on without scaled resize). Default: 0.
    int (*ignoreSizeEvent)(vcDisplay* owner);
    // Frees an entry's payload (default FreeHostMem).
    void (*freePayload)(uint32_t type, void* payload);
};
void SetEventQueueHooks(const vcEventQueueHooks* hooks);
// Replaces only the payload release (null: the default); the event library
// hands custom payloads back to their plugins.
void SetEventQueuePayloadFree(void (*freePayload)(uint32_t type, void* payload));

// Creates the lock and turns posting on: 0 or ERR_SEMAPHORE (1298).
int InitEventQueue();
// 1 posted, 0 not posted (no queue, posting off, ignored SizeWindow), -1 out
// of memory. A SizeWindow event cancels (type 0) the queued SizeWindow
// events of the same owner. Any thread.
int PostEvent(vcDisplay* owner, uint32_t type, uint32_t param1, uint32_t param2,
              uint32_t param3, void* payload);
// The moment of a post: the queue clock for expiry and the wall-clock
// stamp. The events one input gives share it, which spares clock reads.
struct vcPostTime {
    vcTimeVal time;
    double stamp;
};
void TakePostTime(vcPostTime* out);
// PostEvent at a moment taken before (null: now).
int PostEventAt(const vcPostTime* when, vcDisplay* owner, uint32_t type, uint32_t param1, uint32_t param2,
                uint32_t param3, void* payload);
// Events of one input, without payloads, posted in order under one lock at
// one moment: the number posted (the first one refused ends the run).
struct vcPostedEvent {
    uint32_t type, param1, param2, param3;
};
int PostEventsAt(const vcPostTime* when, vcDisplay* owner, const vcPostedEvent* events, int count);

// The queue lock, for the dispatcher's pass (recursive).
void LockEventQueue();
void UnlockEventQueue();

// Copies entry `index` (0 = head): index + 1, or 0 when there is none. With
// take the entry's payload passes to the caller. The caller holds the lock.
int PeekQueuedEvent(vcState* state, int32_t index, vcEventRecord* out, int take);
// Frees the first index + 1 entries, or all of them for index -1; with lock
// the lock is taken around the work. Returns 0.
int DropQueuedEvents(vcState* state, int32_t index, int lock);
// Clears the owner of every entry of the display (before it is freed).
void ForgetEventOwner(vcDisplay* display);
// Drops the leading entries older than the time-out. Returns 0.
int ExpireQueuedEvents(vcState* state);

void SetEventQueueTimeout(uint32_t ms);

// Frees every entry (the kept spare ones too) and turns posting off; the
// lock stays.
void FreeEventQueue();
// Frees the lock (after FreeEventQueue) and restores the defaults, hooks
// included.
void DestroyEventQueue();
