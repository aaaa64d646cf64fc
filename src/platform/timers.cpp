/*
 * Runs interval and timeout records from one POSIX clock, armed for the earliest due. A linked
 * list owns the records and a heap orders them. The clock's signal only writes to the event pipe;
 * CollectDueTimers then marks due records and rearms the clock, and TakeExpiredTimer walks the
 * list to hand them out. InstallTimerSignal must succeed first, as it creates the mutex whose
 * presence the timer operations test. WaitTimed uses a clock of its own, and the interval users
 * share one loop interval.
 */
#include "platform/timers.h"

#include <cerrno>

#include "core/host/poll_wait.h"
#include "core/runtime/memory.h"
#include "platform/event_loop_hooks.h"
#include "platform/x11/event_pipe.h"

namespace {

constexpr int32_t SHARED_INTERVAL_MS = 20;

// At namespace scope, ready before main: the signal handler reaches it.
vcTimerState timerState;

vcTimerState& State() { return timerState; }

// Holds the timer mutex for one operation.
struct TimerLock {
    TimerLock() { LockMutex(State().timerMutex); }
    ~TimerLock() { UnlockMutex(State().timerMutex); }
};

// The clock's signal carries the state's address; WaitTimed's carries none.
void OnTimerSignal(int, siginfo_t* info, void*) {
    // The signal can land between a failing call and the code that reads its errno, so the value
    // is put back at the end.
    int saved = errno;
    if (info && info->si_value.sival_ptr) {
        WriteEventPipe(EVPIPE_TIMER, 0);
    } else {
        // The flag is set before the pipe is written, so a loop woken by the pipe already sees it.
        State().waitTimerFired.store(1);
        WriteEventPipe(EVPIPE_WAKE, 0);
    }
    errno = saved;
}

timespec MicrosToTimespec(int64_t us) {
    timespec t;
    t.tv_sec = static_cast<time_t>(us / 1000000);
    // The remainder is in microseconds: 1500000 gives 1 second and 500000000 nanoseconds.
    t.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    return t;
}

// A POSIX timer signalling SIGRTMIN with `value`; false when none can be made.
bool MakePosixTimer(clockid_t clock, void* value, timer_t* timerId) {
    struct sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    event.sigev_value.sival_ptr = value;
    return timer_create(clock, &event, timerId) == 0;
}

// Arms the clock for the earliest record (disarms it when there is none);
// a time already past makes it fire at once. Timer mutex held.
void ArmClock() {
    vcTimerState& s = State();
    if (!s.hasClock) return;
    const vcOSTimer* first = EarliestTimer(&s.queue);
    // A zero time would disarm the clock.
    const int64_t due = first ? (first->dueUs > 0 ? first->dueUs : 1) : 0;
    // clockDueUs remembers what the clock is set to, 0 for disarmed, and saves the system call
    // when nothing changed.
    if (due == s.clockDueUs) return;
    struct itimerspec spec = {};
    spec.it_value = MicrosToTimespec(due);
    // A failed call is noted as disarmed, so the next ArmClock tries again instead of trusting a
    // clock that never started.
    s.clockDueUs = timer_settime(s.clock, TIMER_ABSTIME, &spec, nullptr) == 0 ? due : 0;
}

// On success *link is the address of the pointer that leads to the record, so Unlink can remove it
// without searching for its predecessor.
vcOSTimer* Find(uint32_t kind, vcObjectId key, vcOSTimer*** link) {
    for (vcOSTimer** l = &State().timerList; *l; l = &(*l)->next) {
        if ((*l)->kind == kind && (*l)->key == key) {
            if (link) *link = l;
            return *l;
        }
    }
    return nullptr;
}

void Unlink(vcOSTimer** link) {
    vcOSTimer* record = *link;
    *link = record->next;
    // The record must leave the heap before it is freed, or the heap would keep a dangling
    // pointer. A timeout that already fired is no longer queued, and the call does nothing.
    UnqueueTimer(&State().queue, record);
    FreeHostMem(record);
}

vcErrorCode AddTimer(uint32_t kind, vcObjectId key, int32_t ms) {
    vcTimerState& s = State();
    if (ms < 1) return ERR_TIMER;
    // The clock is made with the first timer and serves later ones until DeleteAllTimers.
    if (!s.hasClock) {
        if (!MakePosixTimer(CLOCK_MONOTONIC, &s, &s.clock)) return ERR_TIMER;
        s.hasClock = true;
        s.clockDueUs = 0;
    }
    auto* record = static_cast<vcOSTimer*>(AllocHostMem(sizeof(vcOSTimer), 1));
    if (!record) return ERR_MEM;
    record->kind = kind;
    record->key = key;
    // Widened before multiplying, since a large count of milliseconds times 1000 does not fit in
    // 32 bits.
    record->periodUs = int64_t{ms} * 1000;
    record->dueUs = MonotonicMicros() + record->periodUs;
    // Queued before it is linked, so a failure here only has to free the record.
    if (!QueueTimer(&s.queue, record)) {
        FreeHostMem(record);
        return ERR_MEM;
    }
    // Appending keeps the list in order of creation, which is the order in which TakeExpiredTimer
    // hands records out.
    vcOSTimer** link = &s.timerList;
    while (*link) link = &(*link)->next;
    *link = record;
    ArmClock();
    return 0;
}

}  // namespace

vcTimerState* GetTimerState() { return &State(); }

vcErrorCode InstallTimerSignal() {
    struct sigaction action = {};
    action.sa_sigaction = OnTimerSignal;
    // SA_RESTART: a tick must not make a read or write elsewhere fail with
    // EINTR. poll() still returns early, and the pipe wakes it anyway.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (State().installSignal(SIGRTMIN, &action, nullptr) != 0) return ERR_SIGNAL;
    // A repeated call installs the handler again but keeps the existing mutex.
    if (!State().timerMutex) {
        State().timerMutex = CreateMutex();
        if (!State().timerMutex) return ERR_SEMAPHORE;
    }
    return 0;
}

vcErrorCode ControlTimer(uint32_t operation, vcObjectId key, int32_t ms) {
    // Without the signal handler no timer could ever report.
    if (!State().timerMutex) return operation <= TIMEROP_ADDTIMEOUT ? ERR_TIMER : 0;
    TimerLock lock;
    switch (operation) {
    case TIMEROP_ADDINTERVAL:
    case TIMEROP_ADDTIMEOUT:
        // The operation's number is stored as the record's kind, so the add operations must keep
        // the same values as the OSTIMER_ kinds.
        return AddTimer(operation, key, ms);
    case TIMEROP_REMOVEINTERVAL:
    case TIMEROP_REMOVETIMEOUT: {
        vcOSTimer** link = nullptr;
        // The subtraction turns a remove operation into a kind, so both must be numbered in the
        // same order.
        if (Find(operation - TIMEROP_REMOVEINTERVAL, key, &link)) {
            Unlink(link);
            ArmClock();
        }
        return 0;
    }
    case TIMEROP_CHANGEINTERVAL: {
        vcOSTimer* record = Find(OSTIMER_INTERVAL, key, nullptr);
        if (!record) return 0;
        // A zero period would expire without end; the record keeps its own.
        if (ms < 1) return ERR_TIMER;
        record->periodUs = int64_t{ms} * 1000;
        // The new period counts from now; time already spent in the old one is dropped.
        record->dueUs = MonotonicMicros() + record->periodUs;
        RequeueTimer(&State().queue, record);
        ArmClock();
        return 0;
    }
    default:
        return 0;
    }
}

// The mutex is released on return, so the pointers are good only until one of the records is
// removed.
vcOSTimer* FindTimer(uint32_t kind, vcObjectId key, vcOSTimer** next) {
    if (next) *next = nullptr;
    if (!State().timerMutex) return nullptr;
    TimerLock lock;
    vcOSTimer* record = Find(kind, key, nullptr);
    if (record && next) *next = record->next;
    return record;
}

void CollectDueTimers() {
    if (!State().timerMutex) return;
    TimerLock lock;
    vcTimerState& s = State();
    const int64_t now = MonotonicMicros();
    // The loop ends because each due record either moves past `now` or leaves the heap. An expired
    // timeout stays in the list until TakeExpiredTimer frees it.
    while (vcOSTimer* record = EarliestTimer(&s.queue)) {
        if (record->dueUs > now) break;
        record->expired = 1;
        // Due at 10000 with period 20000 and now 55000: 45000 / 20000 is 2, plus 1 makes 3
        // periods, so the next expiry is 70000, still in step with the first.
        if (record->kind == OSTIMER_INTERVAL) {
            // Expiries missed meanwhile are one: the next lies ahead.
            record->dueUs += ((now - record->dueUs) / record->periodUs + 1) * record->periodUs;
            RequeueTimer(&s.queue, record);
        } else {
            UnqueueTimer(&s.queue, record);
        }
    }
    // The clock has fired, or is armed for what is now first.
    if (s.clockDueUs && s.clockDueUs <= now) s.clockDueUs = 0;
    ArmClock();
}

void SetTimerDue(vcOSTimer* record, int64_t dueUs) {
    if (!State().timerMutex) return;
    TimerLock lock;
    // The pointer is only compared with the list's records until it is found there, so one that
    // was already freed is not read.
    const vcOSTimer* listed = State().timerList;
    while (listed && listed != record) listed = listed->next;
    if (!listed) return;
    record->dueUs = dueUs;
    // A timeout that has fired is in the list but not in the heap, so it has to be queued again to
    // get a new due time.
    if (record->queueIndex == TIMERQUEUE_NONE && !QueueTimer(&State().queue, record)) return;
    RequeueTimer(&State().queue, record);
    ArmClock();
}

vcOSTimer* TakeExpiredTimer(vcOSTimer* cursor, uint32_t* kind, vcObjectId* key) {
    *kind = OSTIMER_NONE;
    if (!State().timerMutex) return nullptr;
    TimerLock lock;
    vcOSTimer** link = &State().timerList;
    // A cursor that is no longer listed runs to the end, which gives null and OSTIMER_NONE.
    if (cursor) {
        while (*link && *link != cursor) link = &(*link)->next;
    }
    vcOSTimer* record = *link;
    if (!record) return nullptr;
    // Read now, because Unlink may free the record below.
    vcOSTimer* next = record->next;
    // A record that is not due still moves the walk on, with *kind left at OSTIMER_NONE. Null can
    // also come with the last expired record, so callers must look at *kind before they stop.
    if (!record->expired) return next;
    *kind = record->kind;
    *key = record->key;
    if (record->kind == OSTIMER_INTERVAL) record->expired = 0;
    else Unlink(link);
    return next;
}

void DeleteAllTimers() {
    if (!State().timerMutex) return;
    TimerLock lock;
    vcTimerState& s = State();
    while (s.timerList) Unlink(&s.timerList);
    if (s.hasClock) timer_delete(s.clock);
    s.hasClock = false;
    s.clockDueUs = 0;
}

void ShutdownTimers() {
    // This must precede freeing the mutex: without one DeleteAllTimers returns at once and the
    // records would stay.
    DeleteAllTimers();
    vcTimerState& s = State();
    FreeMutex(s.timerMutex);
    s.timerMutex = nullptr;
    s.intervalUsers[0] = s.intervalUsers[1] = 0;
    s.sharedInterval = {0, reinterpret_cast<void*>(1)};
}

vcErrorCode WaitTimed(vcState* L, int32_t ms) {
    if (ms == 0) return 0;
    vcTimerState& s = State();
    // Cleared before the timer exists, so an expiry from an earlier wait cannot end this one.
    s.waitTimerFired.store(0);
    timer_t timer;
    // The null value is how OnTimerSignal tells this timer from the clock. If none can be made,
    // the wait is skipped without an error.
    if (!MakePosixTimer(CLOCK_MONOTONIC, nullptr, &timer)) return 0;
    struct itimerspec spec = {};
    spec.it_value = MicrosToTimespec(int64_t{ms} * 1000);
    if (ms < 0 || timer_settime(timer, 0, &spec, nullptr) != 0) {
        timer_delete(timer);
        return 0;
    }
    vcErrorCode result = 0;
    for (;;) {
        // The signal may arrive during either step, so the flag is tested after each of them,
        // before the pump could wait again.
        if ((result = WaitEventLoop(L, PUMP_RUNHOOKS))) break;
        if (s.waitTimerFired.load()) break;
        vcErrorCode stored = 0;
        if (PumpEventLoop(L, PUMP_WAIT, &stored)) {
            // A pump that stops without storing an error counts as a user abort.
            result = stored ? stored : ERR_USERABORT;
            break;
        }
        if (s.waitTimerFired.load()) break;
    }
    timer_delete(timer);
    return result;
}

vcErrorCode AddIntervalUser(vcState* L, uint32_t user) {
    vcTimerState& s = State();
    if (user > 1) return 0;
    // Only the first user adds the loop interval. If that fails, no user is recorded and a later
    // call tries again.
    if (!s.intervalUsers[0] && !s.intervalUsers[1])
        if (vcErrorCode err = AddLoopInterval(L, &s.sharedInterval, SHARED_INTERVAL_MS)) return err;
    s.intervalUsers[user] = 1;
    return 0;
}

vcErrorCode RemoveIntervalUser(vcState* L, uint32_t user) {
    vcTimerState& s = State();
    if (user > 1) return 0;
    bool wasUsed = s.intervalUsers[0] || s.intervalUsers[1];
    s.intervalUsers[user] = 0;
    // The interval goes only when its last user leaves; removing a user twice does not remove it
    // again.
    if (!wasUsed || s.intervalUsers[0] || s.intervalUsers[1]) return 0;
    vcErrorCode err = RemoveLoopInterval(L, s.sharedInterval);
    s.sharedInterval = {0, reinterpret_cast<void*>(1)};
    return err;
}
