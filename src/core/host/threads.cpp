/*
 * Starts pthreads, either plainly or with a handle through which creator and thread signal each
 * other. CreateThread builds on StartThread: it passes the handle as the routine's argument and
 * sleeps on a condition until the thread reports success or failure. Shutdown uses two atomic
 * words instead, one asking the thread to stop and one letting it finish. The handle lives until
 * JoinThread frees it, so neither side may touch it afterwards.
 */
#include "core/host/threads.h"

#include <sched.h>

#include "core/host/time.h"
#include "core/runtime/memory.h"

namespace {

vcThreadState threadState = {pthread_create};

// Asks for round-robin scheduling; false when the attributes refuse it.
bool SetRealtimeAttributes(pthread_attr_t* attr, int32_t priority) {
    struct sched_param param = {};
    param.sched_priority = CapThreadPriority(priority);
    // Without explicit scheduling a new thread may inherit its creator's policy and ignore these
    // attributes. The policy goes in before the priority, because a pthread library may check the
    // priority against the policy already set.
    return pthread_attr_setinheritsched(attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
           pthread_attr_setschedpolicy(attr, SCHED_RR) == 0 &&
           pthread_attr_setschedparam(attr, &param) == 0;
}

// Acquire here pairs with release in StoreWord: whoever sees the new value also sees what the
// other thread wrote before storing it.
uint32_t LoadWord(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
void StoreWord(uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

void DestroyHandle(vcThread* handle) {
    pthread_mutex_destroy(&handle->mutex);
    pthread_cond_destroy(&handle->condition);
    FreeHostMem(handle);
}

}  // namespace

vcThreadState* GetThreadState() { return &threadState; }

void ResetThreadState() { threadState = {pthread_create}; }

// If the system maximum is 99, 120 becomes 99 and 50 stays. There is no lower bound, and a failed
// query (-1) leaves the priority unchanged.
int32_t CapThreadPriority(int32_t priority) {
    int max = sched_get_priority_max(SCHED_RR);
    return max >= 0 && priority > max ? max : priority;
}

vcThreadId StartThread(vcThreadRoutine routine, void* argument, int32_t priority) {
    pthread_t id;
    if (priority != 0) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) == 0) {
            bool realtime = SetRealtimeAttributes(&attr, priority);
            // Refused attributes count as a failed creation, so both cases reach the default start
            // below.
            int rc = realtime ? threadState.createThread(&id, &attr, routine, argument) : -1;
            pthread_attr_destroy(&attr);
            if (rc == 0) return id;
            // Real-time scheduling is a wish: without the privilege (EPERM, as
            // in containers) the thread runs with default scheduling.
        }
    }
    if (threadState.createThread(&id, nullptr, routine, argument) != 0) return 0;
    return id;
}

vcThread* CreateThread(const char* /*name*/, vcThreadRoutine routine, void* userData,
                       uint32_t /*flags*/, uint32_t /*stackSize*/, int32_t priority) {
    vcThread* handle = static_cast<vcThread*>(AllocHostMem(sizeof(vcThread), 1));
    if (!handle) return nullptr;
    // Set before the start, since the thread may read it at once.
    handle->userData = userData;
    if (InitRecursiveMutex(&handle->mutex) != 0) {
        FreeHostMem(handle);
        return nullptr;
    }
    if (pthread_cond_init(&handle->condition, nullptr) != 0) {
        pthread_mutex_destroy(&handle->mutex);
        FreeHostMem(handle);
        return nullptr;
    }
    vcThreadId id = StartThread(routine, handle, priority);
    if (id == 0) {
        DestroyHandle(handle);
        return nullptr;
    }
    LockMutex(&handle->mutex);
    handle->id = id;
    while (handle->ready == 0) pthread_cond_wait(&handle->condition, &handle->mutex);
    // Copied under the mutex, which ReportThreadResult holds while it sets a failure.
    uint32_t failed = handle->failed;
    UnlockMutex(&handle->mutex);
    if (failed) {
        // Nothing sets the release word on this path, so a thread that reported failure must
        // return without calling WaitThreadRelease, or this join never ends.
        pthread_join(id, nullptr);
        DestroyHandle(handle);
        return nullptr;
    }
    return handle;
}

vcThread* GetThreadHandle(void* argument) { return static_cast<vcThread*>(argument); }

void* GetThreadUserData(vcThread* handle) { return handle->userData; }

void SetThreadName(vcThread* /*handle*/, const char* /*name*/) {}

void ReportThreadReady(vcThread* handle) {
    LockMutex(&handle->mutex);
    handle->ready = 1;
    pthread_cond_signal(&handle->condition);
    UnlockMutex(&handle->mutex);
}

void ReportThreadResult(vcThread* handle, uint32_t failed) {
    if (!failed) {
        StoreWord(&handle->failed, 0);
        return;
    }
    LockMutex(&handle->mutex);
    handle->failed = failed;
    handle->ready = 1;
    pthread_cond_signal(&handle->condition);
    UnlockMutex(&handle->mutex);
}

uint32_t IsThreadStopRequested(vcThread* handle) { return LoadWord(&handle->stopRequest); }

void WaitThreadRelease(vcThread* handle) {
    while (LoadWord(&handle->release) == 0) DelayMs(1);
}

void RequestThreadStop(vcThread* handle) { StoreWord(&handle->stopRequest, 1); }

void JoinThread(vcThread* handle) {
    if (!handle) return;
    // Must precede the join: a thread inside WaitThreadRelease returns only after seeing this
    // word.
    StoreWord(&handle->release, 1);
    pthread_join(handle->id, nullptr);
    DestroyHandle(handle);
}
