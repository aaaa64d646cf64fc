/*
 * Keeps posted events in one singly linked list, appended at the tail and freed from the head, so
 * index 0 is the oldest post. Posts run through PostLocked, which may refuse, cancels older size
 * events and stamps the new entry. The dispatcher copies entries out with PeekQueuedEvent and
 * frees them with DropQueuedEvents; ExpireQueuedEvents frees stale ones through the same
 * DropLocked. Freed entries go to a small spare list that feeds later posts. InitEventQueue has to
 * come first: without the lock a post returns 0.
 */
#include "core/runtime/event_queue.h"

#include <atomic>
#include <ctime>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"

namespace {

// Only expiry reads this clock, in whole milliseconds against a time-out
// of seconds by default: the coarse clock's few milliseconds are plenty
// and it costs a fraction of a precise read on every post.
void MonotonicNow(vcTimeVal* out) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    out->seconds = uint32_t(ts.tv_sec);
    out->microseconds = uint32_t(ts.tv_nsec / 1000);
}

void FreePayloadDefault(uint32_t, void* payload) { FreeHostMem(payload); }

int NeverIgnore(vcDisplay*) { return 0; }


// The values stand in the member order of vcEventQueueHooks: now, seconds, ignoreSizeEvent,
// freePayload.
constexpr vcEventQueueHooks kDefaultHooks = {MonotonicNow, GetTimeSeconds, NeverIgnore, FreePayloadDefault};

// Dropped entries kept for the next posts, so that a stream of input does
// not allocate and free per event; beyond this many they are freed.
constexpr int kSpareEntries = 64;

// The lock guards the two lists, spareCount and eventPostingOn; the lock pointer and the time-out
// are atomic because they are read without it. Head and tail are either both null or both set.
struct vcEventQueueState {
    vcQueuedEvent* eventQueueHead = nullptr;
    vcQueuedEvent* eventQueueTail = nullptr;  // spares posting a walk
    vcQueuedEvent* spares = nullptr;
    int spareCount = 0;
    // Read by posters without the lock, so that posting before start or
    // after the end is refused safely.
    std::atomic<vcMutex*> eventQueueLock{nullptr};
    bool eventPostingOn = false;
    std::atomic<uint32_t> eventTimeout{EVENTTIMEOUT_DEFAULT};
    vcEventQueueHooks hooks = kDefaultHooks;
};

// The state is built on the first call, so it does not depend on the order in which static objects
// are initialised.
vcEventQueueState& Queue() {
    static vcEventQueueState state;
    return state;
}

// The caller locks.
void FreeEntry(vcEventQueueState& q, vcQueuedEvent* e) {
    // PeekQueuedEvent with take nulls the payload, so one handed to the dispatcher is not freed
    // again here.
    if (e->payload) q.hooks.freePayload(e->type, e->payload);
    if (q.spareCount >= kSpareEntries) {
        FreeHostMem(e);
        return;
    }
    e->next = q.spares;
    q.spares = e;
    ++q.spareCount;
}

// An entry to fill, a spare one when there is; the caller locks.
vcQueuedEvent* NewEntry(vcEventQueueState& q) {
    // A spare still holds its old fields, so its taker must write them all, as PostLocked does by
    // assigning the whole struct.
    vcQueuedEvent* e = q.spares;
    if (!e) return static_cast<vcQueuedEvent*>(AllocHostMem(sizeof(vcQueuedEvent), 1));
    q.spares = e->next;
    --q.spareCount;
    return e;
}

void FreeSpares(vcEventQueueState& q) {
    while (vcQueuedEvent* e = q.spares) {
        q.spares = e->next;
        FreeHostMem(e);
    }
    q.spareCount = 0;
}

// Frees the first `count` entries (all for count < 0); the caller locks.
void DropLocked(vcEventQueueState& q, int64_t count) {
    // With count 2 and three entries queued, two are freed and the third becomes the head; count 0
    // frees nothing.
    while (q.eventQueueHead && (count < 0 || count-- > 0)) {
        vcQueuedEvent* e = q.eventQueueHead;
        q.eventQueueHead = e->next;
        FreeEntry(q, e);
    }
    // Without this the next post would link its entry behind a freed one and leave the head null.
    if (!q.eventQueueHead) q.eventQueueTail = nullptr;
}

}  // namespace

void SetEventQueueHooks(const vcEventQueueHooks* hooks) {
    vcEventQueueHooks& h = Queue().hooks;
    // Starting from the defaults means a call replaces the whole set, including a release function
    // stored earlier by SetEventQueuePayloadFree.
    h = kDefaultHooks;
    if (!hooks) return;
    if (hooks->now) h.now = hooks->now;
    if (hooks->seconds) h.seconds = hooks->seconds;
    if (hooks->ignoreSizeEvent) h.ignoreSizeEvent = hooks->ignoreSizeEvent;
    if (hooks->freePayload) h.freePayload = hooks->freePayload;
}

void SetEventQueuePayloadFree(void (*freePayload)(uint32_t type, void* payload)) {
    Queue().hooks.freePayload = freePayload ? freePayload : kDefaultHooks.freePayload;
}

int InitEventQueue() {
    vcEventQueueState& q = Queue();
    // A repeated call keeps the existing lock and only turns posting on again, for instance after
    // FreeEventQueue.
    if (!q.eventQueueLock.load()) {
        vcMutex* lock = CreateMutex();
        if (!lock) return ERR_SEMAPHORE;
        q.eventQueueLock.store(lock);
    }
    LockEventQueue();
    q.eventPostingOn = true;
    UnlockEventQueue();
    return 0;
}

void LockEventQueue() {
    if (vcMutex* lock = Queue().eventQueueLock.load()) LockMutex(lock);
}

void UnlockEventQueue() {
    if (vcMutex* lock = Queue().eventQueueLock.load()) UnlockMutex(lock);
}

void TakePostTime(vcPostTime* out) {
    const vcEventQueueHooks& h = Queue().hooks;
    out->stamp = h.seconds();
    h.now(&out->time);
}

namespace {

// PostEventAt's work; the caller locks.
int PostLocked(vcEventQueueState& q, const vcPostTime* when, vcDisplay* owner, uint32_t type, uint32_t param1,
               uint32_t param2, uint32_t param3, void* payload) {
    // A refused post never stores the payload, so it stays with the caller; the same holds when no
    // entry can be allocated.
    if (!q.eventPostingOn || (type == EVENT_SIZEWINDOW && owner && q.hooks.ignoreSizeEvent(owner))) return 0;
    if (type == EVENT_SIZEWINDOW) {
        // Only the newest size change of a display stays live.
        for (vcQueuedEvent* e = q.eventQueueHead; e; e = e->next) {
            // The old entry is only marked, not unlinked, so the indexes of the entries around it
            // and the tail stay valid.
            if (e->type == EVENT_SIZEWINDOW && e->owner == owner) e->type = EVENT_CANCELLED;
        }
    }
    vcQueuedEvent* entry = NewEntry(q);
    if (!entry) return -1;
    vcPostTime now;
    if (!when) {
        now.stamp = q.hooks.seconds();
        q.hooks.now(&now.time);
        when = &now;
    }
    *entry = {nullptr, type, param1, param2, param3, when->time, when->stamp, owner, payload};
    if (q.eventQueueTail) q.eventQueueTail->next = entry;
    else q.eventQueueHead = entry;
    q.eventQueueTail = entry;
    return 1;
}

}  // namespace

int PostEventAt(const vcPostTime* when, vcDisplay* owner, uint32_t type, uint32_t param1, uint32_t param2,
                uint32_t param3, void* payload) {
    vcEventQueueState& q = Queue();
    vcMutex* lock = q.eventQueueLock.load();
    if (!lock) return 0;
    LockMutex(lock);
    const int posted = PostLocked(q, when, owner, type, param1, param2, param3, payload);
    UnlockMutex(lock);
    return posted;
}

int PostEventsAt(const vcPostTime* when, vcDisplay* owner, const vcPostedEvent* events, int count) {
    vcEventQueueState& q = Queue();
    vcMutex* lock = q.eventQueueLock.load();
    if (!lock || count <= 0) return 0;
    LockMutex(lock);
    int posted = 0;
    while (posted < count) {
        const vcPostedEvent& e = events[posted];
        // Both 0 and -1 end the run, so the count returned is also the index of the first event
        // that was not posted.
        if (PostLocked(q, when, owner, e.type, e.param1, e.param2, e.param3, nullptr) != 1) break;
        ++posted;
    }
    UnlockMutex(lock);
    return posted;
}

int PostEvent(vcDisplay* owner, uint32_t type, uint32_t param1, uint32_t param2,
              uint32_t param3, void* payload) {
    return PostEventAt(nullptr, owner, type, param1, param2, param3, payload);
}

int PeekQueuedEvent(vcState*, int32_t index, vcEventRecord* out, int take) {
    if (index < 0 || !out) return 0;
    // Cancelled entries count as positions too and come out with type 0. Only the fields that
    // belong to the type are written below; the others in `out` keep what they held.
    vcQueuedEvent* e = Queue().eventQueueHead;
    for (int32_t i = 0; e && i < index; ++i) e = e->next;
    if (!e) return 0;
    out->owner = e->owner;
    out->type = e->type;
    out->payload = e->payload;
    out->stamp = e->stamp;
    if (take) e->payload = nullptr;
    switch (e->type) {
    case 1: case 2: case 16:
        out->mouseX = e->param1;
        out->mouseY = e->param2;
        out->mousePressed = e->param3;
        break;
    case 3: case 28: case 29:
        out->keyPressed = e->param1;
        out->keyQualifiers = e->param2;
        out->keyCode = e->param3;
        break;
    case 14: case 22:
        out->param1 = e->param1;
        out->param2 = e->param2;
        break;
    case 26:
        out->param3 = e->param3;
        break;
    default:
        break;
    }
    // The result doubles as the index of the next entry: peeking 0 gives 1, and a walk ends when 0
    // comes back.
    return index + 1;
}

int DropQueuedEvents(vcState*, int32_t index, int lock) {
    vcEventQueueState& q = Queue();
    if (lock) LockEventQueue();
    // An index becomes a count, so index 2 frees three entries. The sum is made in 64 bits because
    // adding 1 to the largest int32_t would overflow.
    DropLocked(q, index == -1 ? -1 : int64_t(uint32_t(index)) + 1);
    if (lock) UnlockEventQueue();
    return 0;
}

void ForgetEventOwner(vcDisplay* display) {
    vcEventQueueState& q = Queue();
    LockEventQueue();
    for (vcQueuedEvent* e = q.eventQueueHead; e; e = e->next) {
        if (e->owner == display) e->owner = nullptr;
    }
    UnlockEventQueue();
}

int ExpireQueuedEvents(vcState*) {
    vcEventQueueState& q = Queue();
    uint32_t timeout = q.eventTimeout.load();
    // LockEventQueue does nothing without a lock, so the list must not be walked in that case.
    if (!q.eventQueueLock.load() || timeout == EVENTTIMEOUT_NEVER) return 0;
    LockEventQueue();
    vcTimeVal now;
    q.hooks.now(&now);
    // Counts the leading stale entries. The walk stops at the first fresh one, so anything behind
    // it waits for a later pass.
    int64_t stale = 0;
    for (vcQueuedEvent* e = q.eventQueueHead; e; e = e->next, ++stale) {
        // An entry stamped after `now` counts as fresh instead of wrapping.
        if (CmpTime(&e->time, &now) >= 0) break;
        vcTimeVal age = now;
        SubTime(&age, &e->time);
        // An age of 61 s and 500,000 microseconds gives 61,500 ms, stale at the default 60,000;
        // exactly 60,000 is still kept. The 64-bit product cannot wrap, as a 32-bit one would from
        // 4,294,968 seconds on.
        uint64_t ms = uint64_t(age.seconds) * 1000 + age.microseconds / 1000;
        if (ms <= timeout) break;
    }
    DropLocked(q, stale);
    UnlockEventQueue();
    return 0;
}

void SetEventQueueTimeout(uint32_t ms) { Queue().eventTimeout.store(ms); }

void FreeEventQueue() {
    vcEventQueueState& q = Queue();
    LockEventQueue();
    DropLocked(q, -1);
    // Has to follow DropLocked, which moves dropped entries onto the spare list.
    FreeSpares(q);
    q.eventPostingOn = false;
    UnlockEventQueue();
}

void DestroyEventQueue() {
    vcEventQueueState& q = Queue();
    // Runs while the lock and the installed hooks are still in place: it takes the lock and hands
    // the remaining payloads to freePayload, which the last line resets.
    FreeEventQueue();
    FreeMutex(q.eventQueueLock.exchange(nullptr));
    q.eventTimeout.store(EVENTTIMEOUT_DEFAULT);
    q.hooks = kDefaultHooks;
}
