// Recursive mutexes (every lock of the system is recursive) and the
// flag-and-condition signal record for hand-offs between threads.
#pragma once

#include <pthread.h>

#include <cstdint>

using vcMutex = pthread_mutex_t;

// A new recursive mutex owned by the caller, or null when memory is short.
vcMutex* CreateMutex();
// Initialises a mutex embedded in a record, recursive; POSIX result.
int InitRecursiveMutex(vcMutex* mutex);
int LockMutex(vcMutex* mutex);
int UnlockMutex(vcMutex* mutex);
// 1 when the lock was taken, 0 when another thread holds it.
int TryLockMutex(vcMutex* mutex);
// Destroys and frees a mutex of CreateMutex (null is allowed).
void FreeMutex(vcMutex* mutex);

// One pending "go" from one thread to another; the caller supplies the
// mutex that guards it.
struct vcSignal {
    uint32_t flag;
    pthread_cond_t condition;
};

// Flag 0; null when memory is short.
vcSignal* CreateSignal();
// The caller holds the mutex: waits while the flag is 0, then clears it and
// returns 0 with the mutex held. The third argument is not used.
int WaitSignalFlag(vcSignal* signal, vcMutex* mutex, int unused);
// Flag := 1 and wakes one waiter; the caller holds the waiter's mutex.
void SetSignalFlag(vcSignal* signal);
// Destroys the condition and frees the record (null is allowed).
void FreeSignal(vcSignal* signal);
