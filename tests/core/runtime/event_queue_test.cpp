/*
 * Checks the event queue: posting, peeking, dropping, expiry, shared time stamps and use from
 * several threads. The fixture installs hooks for the clock, the display test and the freeing of
 * payloads, so time moves only when a test changes fakeMs and each release through the hook is
 * recorded. Events are appended at the tail and read by index from the head. Peeking is done with
 * the queue locked, and a payload belongs to the queue until a peek takes it.
 */
#include "core/runtime/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/memory.h"

namespace {

// Makes distinct, non-null owners out of small numbers; the tests only compare these pointers and
// read nothing through them.
vcDisplay* Display(uintptr_t n) { return reinterpret_cast<vcDisplay*>(n * 16); }

// The fake clock: whole milliseconds since an arbitrary start.
uint64_t fakeMs = 0;
// For example, 161001 ms becomes 161 seconds and 1000 microseconds.
void FakeNow(vcTimeVal* out) {
    out->seconds = uint32_t(fakeMs / 1000);
    out->microseconds = uint32_t(fakeMs % 1000 * 1000);
}
double FakeSeconds() { return double(fakeMs) / 1000.0; }

std::vector<void*> freed;
// Logs the pointer before releasing it, so a test can tell which payloads the queue gave up.
void RecordFree(uint32_t, void* payload) {
    freed.push_back(payload);
    FreeHostMem(payload);
}
int IgnoreDisplay2(vcDisplay* d) { return d == Display(2); }

class EventQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Closes whatever an earlier test left, so that the hooks are set on a closed queue.
        DestroyEventQueue();
        fakeMs = 100000;
        freed.clear();
        const vcEventQueueHooks hooks = {FakeNow, FakeSeconds, IgnoreDisplay2, RecordFree};
        SetEventQueueHooks(&hooks);
        ASSERT_EQ(InitEventQueue(), 0);
    }
    void TearDown() override { DestroyEventQueue(); }

    // Copies the whole queue under one lock. A peek returns the index plus one on success, which
    // ends the loop at the first index past the tail. The last argument of 0 leaves payloads with
    // the queue.
    static std::vector<vcEventRecord> All() {
        std::vector<vcEventRecord> out;
        LockEventQueue();
        vcEventRecord r{};
        for (int32_t i = 0; PeekQueuedEvent(nullptr, i, &r, 0) == i + 1; ++i) out.push_back(r);
        UnlockEventQueue();
        return out;
    }
    static void* Payload() { return AllocHostMem(8, 1); }
};

TEST_F(EventQueue, PostingNeedsAnOpenQueue) {
    DestroyEventQueue();
    EXPECT_EQ(PostEvent(nullptr, 1, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(InitEventQueue(), 0);
    EXPECT_EQ(PostEvent(nullptr, 1, 0, 0, 0, nullptr), 1);
    // FreeEventQueue closes the queue as well, so posting is refused until the next
    // InitEventQueue.
    FreeEventQueue();
    EXPECT_EQ(PostEvent(nullptr, 1, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(All().empty());
}

TEST_F(EventQueue, SizeWindowKeepsOnlyTheNewestPerOwner) {
    for (uint32_t w = 1; w <= 3; ++w) EXPECT_EQ(PostEvent(Display(1), EVENT_SIZEWINDOW, w, 0, 0, nullptr), 1);
    EXPECT_EQ(PostEvent(Display(3), EVENT_SIZEWINDOW, 9, 0, 0, nullptr), 1);
    EXPECT_EQ(PostEvent(Display(1), 4, 0, 0, 0, nullptr), 1);
    // A display that scales its contents gets no size events.
    EXPECT_EQ(PostEvent(Display(2), EVENT_SIZEWINDOW, 1, 0, 0, nullptr), 0);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 5u);
    // Superseded size events are not unlinked: their type becomes 0 and they keep their place. Of
    // widths 1, 2 and 3 only the last stays a size event, and the one for another owner is
    // untouched.
    const uint32_t types[] = {0, 0, EVENT_SIZEWINDOW, EVENT_SIZEWINDOW, 4};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].type, types[i]) << i;
    EXPECT_EQ(all[3].owner, Display(3));
}

TEST_F(EventQueue, PeekCopiesFieldsByType) {
    PostEvent(Display(1), 1, 10, 20, 1, nullptr);
    PostEvent(Display(1), 3, 1, 0x40, 65, nullptr);
    PostEvent(nullptr, 14, 5, 6, 7, nullptr);
    PostEvent(nullptr, 26, 5, 6, 7, nullptr);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].mouseX, 10u);
    EXPECT_EQ(all[0].mouseY, 20u);
    EXPECT_EQ(all[0].mousePressed, 1u);
    EXPECT_EQ(all[0].stamp, 100.0);
    EXPECT_EQ(all[1].keyPressed, 1u);
    EXPECT_EQ(all[1].keyQualifiers, 0x40u);
    EXPECT_EQ(all[1].keyCode, 65u);
    EXPECT_EQ(all[2].param1, 5u);
    EXPECT_EQ(all[2].param2, 6u);
    EXPECT_EQ(all[3].param3, 7u);
    vcEventRecord r{};
    LockEventQueue();
    // Four entries take indexes 0 to 3, so index 4 finds nothing.
    EXPECT_EQ(PeekQueuedEvent(nullptr, 4, &r, 0), 0);
    UnlockEventQueue();
}

TEST_F(EventQueue, TakenPayloadIsNotFreedTwice) {
    void* kept = Payload();
    void* dropped = Payload();
    PostEvent(nullptr, 14, 0, 0, 0, kept);
    PostEvent(nullptr, 14, 0, 0, 0, dropped);
    vcEventRecord r{};
    LockEventQueue();
    // The last argument of 1 moves the payload to the caller, which is why the later drop frees
    // only the other one and the test frees this one itself.
    EXPECT_EQ(PeekQueuedEvent(nullptr, 0, &r, 1), 1);
    UnlockEventQueue();
    EXPECT_EQ(r.payload, kept);
    DropQueuedEvents(nullptr, -1, 1);
    EXPECT_EQ(freed, std::vector<void*>{dropped});
    FreeHostMem(kept);
}

TEST_F(EventQueue, DropCounts) {
    struct Case { int posted; int32_t index; size_t left; };
    // An index drops everything from the head up to and including that entry, so index 1 of three
    // leaves one. An index past the end, or -1, empties the queue.
    const Case cases[] = {{3, 0, 2}, {3, 1, 1}, {3, 5, 0}, {3, -1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Clears the extra event that the previous case appended.
        DropQueuedEvents(nullptr, -1, 1);
        for (int i = 0; i < c.posted; ++i) PostEvent(nullptr, 4, uint32_t(i), 0, 0, nullptr);
        DropQueuedEvents(nullptr, c.index, 1);
        std::vector<vcEventRecord> all = All();
        ASSERT_EQ(all.size(), c.left) << c.index;
        // The queue still appends at its tail after a drop.
        PostEvent(nullptr, 4, 99, 0, 0, nullptr);
        EXPECT_EQ(All().size(), c.left + 1);
    }
}

TEST_F(EventQueue, ForgetOwner) {
    PostEvent(Display(1), 4, 0, 0, 0, nullptr);
    PostEvent(Display(3), 4, 0, 0, 0, nullptr);
    // The event itself stays queued; only its owner is cleared, so no pointer to a closed display
    // is left behind.
    ForgetEventOwner(Display(1));
    std::vector<vcEventRecord> all = All();
    EXPECT_EQ(all[0].owner, nullptr);
    EXPECT_EQ(all[1].owner, Display(3));
}

TEST_F(EventQueue, ExpiryDropsLeadingOldEntries) {
    PostEvent(nullptr, 4, 1, 0, 0, Payload());  // t = 100 s
    fakeMs += 1000;
    PostEvent(nullptr, 4, 2, 0, 0, nullptr);  // 101 s
    fakeMs += 30000;
    PostEvent(nullptr, 4, 3, 0, 0, nullptr);  // 131 s
    fakeMs -= 60000;
    PostEvent(nullptr, 4, 4, 0, 0, nullptr);  // 71 s: an old entry behind fresh ones
    fakeMs = 161000;
    // 61 s and 60 s old: the first goes, the second (exactly the time-out) stays.
    ExpireQueuedEvents(nullptr);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 3u);
    // Expiry releases the payload of the entry it drops.
    EXPECT_EQ(freed.size(), 1u);
    fakeMs = 161001;
    // One millisecond later the 101 s entry is 60.001 s old and goes.
    ExpireQueuedEvents(nullptr);
    all = All();
    ASSERT_EQ(all.size(), 2u);
    // The walk stops at the first fresh entry; the old one behind it stays.
    SetEventQueueTimeout(EVENTTIMEOUT_NEVER);
    fakeMs = 1000000;
    ExpireQueuedEvents(nullptr);
    EXPECT_EQ(All().size(), 2u);
    // The time-out is in milliseconds: at 1000 s the two remaining entries are 869 s and 929 s
    // old, far beyond one second.
    SetEventQueueTimeout(1000);
    ExpireQueuedEvents(nullptr);
    EXPECT_TRUE(All().empty());
}

TEST_F(EventQueue, EventsOfOneInputShareTheirMoment) {
    vcPostTime when;
    TakePostTime(&when);
    // Moves the clock after the moment was taken, so a stamp of 100 can only come from when. The
    // post with a null time reads the clock and gets 105.
    fakeMs += 5000;
    EXPECT_EQ(PostEventAt(&when, nullptr, 3, 1, 0, 65, nullptr), 1);
    EXPECT_EQ(PostEventAt(&when, nullptr, 28, 0, 0, 97, nullptr), 1);
    EXPECT_EQ(PostEventAt(nullptr, nullptr, 4, 0, 0, 0, nullptr), 1);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].stamp, 100.0);
    EXPECT_EQ(all[1].stamp, 100.0);
    EXPECT_EQ(all[2].stamp, 105.0);
    // Expiry reads the shared moment too: 61 s after it both go.
    fakeMs = 161000;
    ExpireQueuedEvents(nullptr);
    // The third event, stamped 105 s, is only 56 s old and stays.
    EXPECT_EQ(All().size(), 1u);
}

TEST_F(EventQueue, EventsOfOneInputGoTogetherInOrder) {
    vcPostTime when;
    TakePostTime(&when);
    fakeMs += 5000;
    const vcPostedEvent events[] = {{3, 1, 0, 65}, {1, 1, 0, 65}, {28, 0, 0, 97}};
    EXPECT_EQ(PostEventsAt(&when, Display(1), events, 3), 3);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].type, events[i].type) << i;
        // Keys read their code from the third word, the mouse its buttons.
        EXPECT_EQ(all[i].type == 1 ? all[i].mousePressed : all[i].keyCode, events[i].param3) << i;
        EXPECT_EQ(all[i].owner, Display(1)) << i;
        EXPECT_EQ(all[i].stamp, 100.0) << i;
    }
    // Without memory for the second entry the run ends there; nothing
    // posts on a closed queue.
    DropQueuedEvents(nullptr, -1, 1);
    // Destroying the queue also gives up its spare entries, so the posts below have to allocate.
    DestroyEventQueue();
    ASSERT_EQ(InitEventQueue(), 0);
    // Set after InitEventQueue so that only allocations for the posts count: the first succeeds,
    // the second fails, and the call returns the 1 event posted.
    FailHostAllocationAt(2);
    EXPECT_EQ(PostEventsAt(&when, nullptr, events, 3), 1);
    FailHostAllocationAt(0);
    EXPECT_EQ(All().size(), 1u);
    FreeEventQueue();
    EXPECT_EQ(PostEventsAt(&when, nullptr, events, 3), 0);
}

TEST_F(EventQueue, DroppedEntriesServeLaterPostsAndNoMemoryLosesNothing) {
    EXPECT_EQ(PostEvent(nullptr, 4, 1, 0, 0, nullptr), 1);
    // No memory and no spare entry: nothing posted, the queue as before.
    FailHostAllocationAt(1);
    // -1 means no memory, as opposed to 0 for a post that was refused.
    EXPECT_EQ(PostEvent(nullptr, 4, 2, 0, 0, nullptr), -1);
    FailHostAllocationAt(0);
    EXPECT_EQ(All().size(), 1u);
    // Dropped entries are taken again without allocating.
    PostEvent(nullptr, 14, 7, 8, 9, nullptr);
    // Leaves two spare entries, enough for two of the three posts below; the third needs an
    // allocation and fails.
    DropQueuedEvents(nullptr, -1, 1);
    FailHostAllocationAt(1);
    EXPECT_EQ(PostEvent(Display(1), 26, 0, 0, 5, nullptr), 1);
    EXPECT_EQ(PostEvent(Display(1), 26, 0, 0, 6, nullptr), 1);
    EXPECT_EQ(PostEvent(Display(1), 26, 0, 0, 7, nullptr), -1);
    FailHostAllocationAt(0);
    std::vector<vcEventRecord> all = All();
    ASSERT_EQ(all.size(), 2u);
    // Reused entries must show the new owner and words, with nothing left of the earlier post.
    EXPECT_EQ(all[0].owner, Display(1));
    EXPECT_EQ(all[0].param3, 5u);
    EXPECT_EQ(all[1].param3, 6u);
}

TEST_F(EventQueue, ConcurrentPostsKeepPerThreadOrder) {
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kPosts = 10000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (uint32_t t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([t, &failures] {
            for (uint32_t i = 0; i < kPosts; ++i) {
                if (PostEvent(Display(t + 1), 14, t, i, 0, nullptr) != 1) ++failures;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Drain from the head: each thread's posts arrive in the order made.
    std::vector<uint32_t> next(kThreads, 0);
    uint32_t total = 0;
    vcEventRecord r{};
    LockEventQueue();
    while (PeekQueuedEvent(nullptr, 0, &r, 0) == 1) {
        ASSERT_LT(r.param1, kThreads);
        ASSERT_EQ(r.param2, next[r.param1]) << "thread " << r.param1;
        ASSERT_EQ(r.owner, Display(r.param1 + 1));
        ++next[r.param1];
        ++total;
        // The last argument is 0 because the lock is already held here; calls made without it pass
        // 1.
        DropQueuedEvents(nullptr, 0, 0);
    }
    UnlockEventQueue();
    EXPECT_EQ(total, kThreads * kPosts);
}

}  // namespace
