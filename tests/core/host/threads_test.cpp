/*
 * Tests how host threads are started, handshaken, stopped and given a priority. The routines run
 * on real threads: each handshaking one turns its argument into a vcThread and then reports either
 * ready or a failing result, and CreateThread returns a handle or null accordingly. The stop test
 * then requests a stop and joins. The scheduling tests swap the createThread pointer in the shared
 * thread state for FakeCreate, which logs into createLog, and restore it before checking anything.
 */
#include "core/host/threads.h"

#include "core/host/time.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

namespace {

void* FailingRoutine(void* arg) {
    vcThread* self = GetThreadHandle(arg);
    SetThreadName(self, "failing");
    // Set-up fails: report it without ever reporting ready.
    ReportThreadResult(self, 1);
    return nullptr;
}

// Written on the worker thread and read by the test, hence the atomics.
struct Worker {
    std::atomic<int> loops{0};
    std::atomic<int> finished{0};
};

void* WorkingRoutine(void* arg) {
    vcThread* self = GetThreadHandle(arg);
    Worker* w = static_cast<Worker*>(GetThreadUserData(self));
    ReportThreadReady(self);
    while (!IsThreadStopRequested(self)) {
        w->loops++;
        DelayMs(1);
    }
    // finished is set only past this wait, so reading 1 after JoinThread proves that the routine
    // left both the stop loop and the wait.
    WaitThreadRelease(self);
    w->finished = 1;
    ReportThreadResult(self, 0);
    return nullptr;
}

std::atomic<int> plainRan{0};
void* PlainRoutine(void*) {
    plainRan = 1;
    return nullptr;
}

// Records the attributes a start asked for, and refuses real-time ones the
// way an unprivileged process is refused.
struct CreateLog {
    int calls = 0;
    int explicitSched = 0;
    int policy = -1;
    int priority = -1;
    bool refuseRealtime = false;
};
CreateLog createLog;

// Logs policy and priority only for explicit scheduling; otherwise both stay -1.
int FakeCreate(pthread_t* id, const pthread_attr_t* attr, vcThreadRoutine routine, void* arg) {
    createLog.calls++;
    if (attr) {
        int inherit = 0;
        pthread_attr_getinheritsched(attr, &inherit);
        if (inherit == PTHREAD_EXPLICIT_SCHED) {
            createLog.explicitSched++;
            pthread_attr_getschedpolicy(attr, &createLog.policy);
            struct sched_param param;
            pthread_attr_getschedparam(attr, &param);
            createLog.priority = param.sched_priority;
            // Returns before any thread exists, so a refused call leaves no id to join.
            if (createLog.refuseRealtime) return EPERM;
        }
    }
    // Drops the caller's attributes, so the test needs no privilege.
    return pthread_create(id, nullptr, routine, arg);
}

}  // namespace

TEST(Threads, FailedHandshakeGivesNullAndFreesTheHandle) {
    // LeakSanitizer reports the handle if CreateThread does not free it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CreateThread("t", FailingRoutine, nullptr, 0, 0, 0), nullptr);
}

TEST(Threads, HandshakeStartAndStop) {
    Worker w;
    vcThread* t = CreateThread("worker", WorkingRoutine, &w, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ready, 1u);
    EXPECT_EQ(t->failed, 0u);
    RequestThreadStop(t);
    JoinThread(t);
    EXPECT_EQ(w.finished, 1);
}

TEST(Threads, PriorityIsCappedToTheRoundRobinMaximum) {
    int max = sched_get_priority_max(SCHED_RR);
    ASSERT_GT(max, 0);
    EXPECT_EQ(CapThreadPriority(1000), max);
    // With a maximum of 99, as on Linux, 1000 becomes 99 and 25 stays 25.
    EXPECT_EQ(CapThreadPriority(25), 25 <= max ? 25 : max);
}

TEST(Threads, RealtimeRefusedFallsBackToDefaultScheduling) {
    createLog = CreateLog{};
    createLog.refuseRealtime = true;
    GetThreadState()->createThread = FakeCreate;
    plainRan = 0;
    vcThreadId id = StartThread(PlainRoutine, nullptr, 1000);
    // Comes before the assertion, which would leave the test on failure with the fake still
    // installed.
    ResetThreadState();
    ASSERT_NE(id, vcThreadId{});
    pthread_join(id, nullptr);
    EXPECT_EQ(plainRan, 1);
    EXPECT_EQ(createLog.calls, 2);          // refused, then default
    EXPECT_EQ(createLog.explicitSched, 1);
    EXPECT_EQ(createLog.policy, SCHED_RR);
    EXPECT_EQ(createLog.priority, sched_get_priority_max(SCHED_RR));
}

TEST(Threads, PriorityZeroUsesDefaultAttributes) {
    createLog = CreateLog{};
    GetThreadState()->createThread = FakeCreate;
    vcThreadId id = StartThread(PlainRoutine, nullptr, 0);
    ResetThreadState();
    ASSERT_NE(id, vcThreadId{});
    pthread_join(id, nullptr);
    EXPECT_EQ(createLog.calls, 1);
    EXPECT_EQ(createLog.explicitSched, 0);
}

TEST(Threads, RealPriorityStartRunsEvenWithoutPrivilege) {
    Worker w;
    vcThread* t = CreateThread("rt", WorkingRoutine, &w, 0, 0, 100);
    ASSERT_NE(t, nullptr);
    RequestThreadStop(t);
    JoinThread(t);
    EXPECT_EQ(w.finished, 1);
}
