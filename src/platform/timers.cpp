#include "platform/timers.h"

#include <cerrno>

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

void OnTimerSignal(int, siginfo_t* info, void*) {
    int saved = errno;
    void* record = info ? info->si_value.sival_ptr : nullptr;
    if (!record) {
        State().waitTimerFired.store(1);
        WriteEventPipe(EVPIPE_WAKE, 0);
    } else {
        WriteEventPipe(EVPIPE_TIMER, reinterpret_cast<uintptr_t>(record));
    }
    errno = saved;
}

timespec MsToTimespec(int32_t ms) {
    timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    return t;
}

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
    timer_delete(record->timerId);
    FreeHostMem(record);
}

vcErrorCode AddTimer(uint32_t kind, vcObjectId key, int32_t ms) {
    auto* record = static_cast<vcOSTimer*>(AllocHostMem(sizeof(vcOSTimer), 1));
    if (!record) return ERR_MEM;
    record->kind = kind;
    record->key = key;
    if (!ArmPosixTimer(kind == OSTIMER_INTERVAL, ms, record, &record->timerId)) {
        FreeHostMem(record);
        return ERR_TIMER;
    }
    vcOSTimer** link = &State().timerList;
    while (*link) link = &(*link)->next;
    *link = record;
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
    if (!State().timerMutex) {
        State().timerMutex = CreateMutex();
        if (!State().timerMutex) return ERR_SEMAPHORE;
    }
    return 0;
}

int ArmPosixTimer(int periodic, int32_t ms, void* value, timer_t* timerId) {
    struct sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGRTMIN;
    event.sigev_value.sival_ptr = value;
    if (timer_create(CLOCK_REALTIME, &event, timerId) != 0) return 0;
    struct itimerspec spec = {};
    spec.it_value = MsToTimespec(ms);
    if (periodic) spec.it_interval = spec.it_value;
    if (timer_settime(*timerId, 0, &spec, nullptr) != 0) {
        timer_delete(*timerId);
        return 0;
    }
    return 1;
}

vcErrorCode ControlTimer(uint32_t operation, vcObjectId key, int32_t ms) {
    // Without the signal handler no timer could ever report.
    if (!State().timerMutex) return operation <= TIMEROP_ADDTIMEOUT ? ERR_TIMER : 0;
    TimerLock lock;
    switch (operation) {
    case TIMEROP_ADDINTERVAL:
    case TIMEROP_ADDTIMEOUT:
        return AddTimer(operation, key, ms);
    case TIMEROP_REMOVEINTERVAL:
    case TIMEROP_REMOVETIMEOUT: {
        vcOSTimer** link = nullptr;
        if (Find(operation - TIMEROP_REMOVEINTERVAL, key, &link)) Unlink(link);
        return 0;
    }
    case TIMEROP_CHANGEINTERVAL: {
        vcOSTimer* record = Find(OSTIMER_INTERVAL, key, nullptr);
        if (!record) return 0;
        timer_t fresh;
        if (!ArmPosixTimer(1, ms, record, &fresh)) return ERR_TIMER;
        timer_delete(record->timerId);
        record->timerId = fresh;
        return 0;
    }
    default:
        return 0;
    }
}

vcOSTimer* FindTimer(uint32_t kind, vcObjectId key, vcOSTimer** next) {
    if (next) *next = nullptr;
    if (!State().timerMutex) return nullptr;
    TimerLock lock;
    vcOSTimer* record = Find(kind, key, nullptr);
    if (record && next) *next = record->next;
    return record;
}

void MarkTimerExpired(vcOSTimer* record) {
    if (!State().timerMutex) return;
    TimerLock lock;
    for (vcOSTimer* t = State().timerList; t; t = t->next) {
        if (t == record) {
            t->expired = 1;
            return;
        }
    }
}

void OnTimerMessage(uintptr_t data) { MarkTimerExpired(reinterpret_cast<vcOSTimer*>(data)); }

vcOSTimer* TakeExpiredTimer(vcOSTimer* cursor, uint32_t* kind, vcObjectId* key) {
    *kind = OSTIMER_NONE;
    if (!State().timerMutex) return nullptr;
    TimerLock lock;
    vcOSTimer** link = &State().timerList;
    if (cursor) {
        while (*link && *link != cursor) link = &(*link)->next;
    }
    vcOSTimer* record = *link;
    if (!record) return nullptr;
    vcOSTimer* next = record->next;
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
    while (State().timerList) Unlink(&State().timerList);
}

void ShutdownTimers() {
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
    s.waitTimerFired.store(0);
    timer_t timer;
    if (!ArmPosixTimer(0, ms, nullptr, &timer)) return 0;
    vcErrorCode result = 0;
    for (;;) {
        if ((result = WaitEventLoop(L, PUMP_RUNHOOKS))) break;
        if (s.waitTimerFired.load()) break;
        vcErrorCode stored = 0;
        if (PumpEventLoop(L, PUMP_WAIT, &stored)) {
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
    if (!wasUsed || s.intervalUsers[0] || s.intervalUsers[1]) return 0;
    vcErrorCode err = RemoveLoopInterval(L, s.sharedInterval);
    s.sharedInterval = {0, reinterpret_cast<void*>(1)};
    return err;
}
