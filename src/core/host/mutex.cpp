/*
 * Wraps pthread mutexes, and a condition paired with a flag, in heap records that the matching
 * Free function releases. A waiter locks the mutex before WaitSignalFlag, which gives it up while
 * waiting, and the other thread sets the flag under the same mutex. Because the flag stays set, a
 * signal sent before the wait begins is not lost.
 */
#include "core/host/mutex.h"

#include "core/runtime/memory.h"

vcMutex* CreateMutex() {
    vcMutex* mutex = static_cast<vcMutex*>(AllocHostMem(sizeof(vcMutex), 1));
    if (!mutex) return nullptr;
    if (InitRecursiveMutex(mutex) != 0) {
        FreeHostMem(mutex);
        return nullptr;
    }
    return mutex;
}

int InitRecursiveMutex(vcMutex* mutex) {
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) return rc;
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc;
}

int LockMutex(vcMutex* mutex) { return pthread_mutex_lock(mutex); }

int UnlockMutex(vcMutex* mutex) { return pthread_mutex_unlock(mutex); }

// On a recursive mutex the owner's own try succeeds too, and needs an unlock of its own.
int TryLockMutex(vcMutex* mutex) { return pthread_mutex_trylock(mutex) == 0 ? 1 : 0; }

void FreeMutex(vcMutex* mutex) {
    if (!mutex) return;
    pthread_mutex_destroy(mutex);
    FreeHostMem(mutex);
}

vcSignal* CreateSignal() {
    vcSignal* signal = static_cast<vcSignal*>(AllocHostMem(sizeof(vcSignal), 1));
    if (!signal) return nullptr;
    if (pthread_cond_init(&signal->condition, nullptr) != 0) {
        FreeHostMem(signal);
        return nullptr;
    }
    return signal;
}

// The loop absorbs spurious wake-ups. Hold the mutex just once here: the wait may release only one
// level of a recursive lock, which would keep the setter out.
int WaitSignalFlag(vcSignal* signal, vcMutex* mutex, int /*unused*/) {
    while (signal->flag == 0) pthread_cond_wait(&signal->condition, mutex);
    // Uses the signal up; several sets before this point count as one.
    signal->flag = 0;
    return 0;
}

void SetSignalFlag(vcSignal* signal) {
    signal->flag = 1;
    pthread_cond_signal(&signal->condition);
}

void FreeSignal(vcSignal* signal) {
    if (!signal) return;
    pthread_cond_destroy(&signal->condition);
    FreeHostMem(signal);
}
