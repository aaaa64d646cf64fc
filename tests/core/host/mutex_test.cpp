#include "core/host/mutex.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Mutex, RecursiveLocking) {
    vcMutex* m = CreateMutex();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LockMutex(m), 0);
    EXPECT_EQ(LockMutex(m), 0);  // the same thread may take it again
    EXPECT_EQ(TryLockMutex(m), 1);
    int otherGot = -1;
    std::thread([&] { otherGot = TryLockMutex(m); }).join();
    EXPECT_EQ(otherGot, 0);
    UnlockMutex(m);
    UnlockMutex(m);
    UnlockMutex(m);
    std::thread([&] {
        otherGot = TryLockMutex(m);
        if (otherGot) UnlockMutex(m);
    }).join();
    EXPECT_EQ(otherGot, 1);
    FreeMutex(m);
    FreeMutex(nullptr);
}

TEST(Mutex, SignalHandsOverOneGo) {
    vcMutex* m = CreateMutex();
    vcSignal* s = CreateSignal();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flag, 0u);
    int received = 0;
    std::thread waiter([&] {
        LockMutex(m);
        WaitSignalFlag(s, m, 0);
        received = 1;
        UnlockMutex(m);
    });
    LockMutex(m);
    SetSignalFlag(s);
    UnlockMutex(m);
    waiter.join();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(s->flag, 0u);  // the waiter consumed the go

    // A go set before anyone waits is kept for the next wait.
    LockMutex(m);
    SetSignalFlag(s);
    EXPECT_EQ(WaitSignalFlag(s, m, 0), 0);
    UnlockMutex(m);
    FreeSignal(s);
    FreeMutex(m);
}
