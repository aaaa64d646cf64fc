// Threads: plain starts with an optional round-robin priority, and starts
// with a handshake (vcThread) in which the new thread reports that it is
// set up, or that it failed, before the creator goes on.
//
// Handshake: the owner's CreateThread waits until the thread calls
// ReportThreadReady (handle returned) or ReportThreadResult(handle, 1)
// (thread joined, handle freed, null returned). To stop: the owner calls
// RequestThreadStop, wakes the thread, then JoinThread; the thread sees
// IsThreadStopRequested, calls WaitThreadRelease, frees its own things,
// ReportThreadResult(handle, 0) and returns.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "core/host/mutex.h"

using vcThreadRoutine = void* (*)(void*);
using vcThreadId = pthread_t;

// Fields in this order; the routine receives the handle as its argument.
struct vcThread {
    vcThreadId id;
    pthread_cond_t condition;   // signalled when ready is set
    vcMutex mutex;              // guards ready
    void* userData;
    uint32_t failed;            // nonzero: the thread could not set itself up
    uint32_t ready;
    uint32_t stopRequest;       // written by the owner, polled by the thread
    uint32_t release;           // set by JoinThread; the finishing thread waits for it
};

// Thread id, or 0 when no thread could be started. Priority 0: default
// attributes; otherwise round-robin with min(priority, system maximum),
// falling back to default scheduling when that is refused.
vcThreadId StartThread(vcThreadRoutine routine, void* argument, int32_t priority);
// Name, flags and stack size are not used here. Null when memory is short,
// the thread cannot start, or it reports a failed set-up.
vcThread* CreateThread(const char* name, vcThreadRoutine routine, void* userData,
                       uint32_t flags, uint32_t stackSize, int32_t priority);

// Thread side.
vcThread* GetThreadHandle(void* argument);
void* GetThreadUserData(vcThread* handle);
void SetThreadName(vcThread* handle, const char* name);
void ReportThreadReady(vcThread* handle);
// Stores the failed word; nonzero also wakes a creator still waiting.
void ReportThreadResult(vcThread* handle, uint32_t failed);
uint32_t IsThreadStopRequested(vcThread* handle);
// Polls every 1 ms until JoinThread has set the release word.
void WaitThreadRelease(vcThread* handle);

// Owner side.
void RequestThreadStop(vcThread* handle);
// Sets the release word, joins, and frees the handle.
void JoinThread(vcThread* handle);

// The priority a start asks for: min(priority, the round-robin maximum).
int32_t CapThreadPriority(int32_t priority);

// Test seam: how threads are created (pthread_create by default).
using vcCreateThreadFn = int (*)(pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*);
struct vcThreadState {
    vcCreateThreadFn createThread;
};
vcThreadState* GetThreadState();
void ResetThreadState();
