/*
 * Checks the global queue through which events reach the main loop. PostSystemEvent works out a
 * value from step, count and offset, appends the event and may call a wake function;
 * GetSystemEvent takes the oldest event and returns 0 once the queue is empty. Events can also be
 * dropped by object and kind, or all be freed at once. Since the queue outlives a test, each one
 * starts by emptying it.
 */
#include "core/runtime/system_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <vector>
#include "core/runtime/memory.h"

TEST(SystemEvents, TakenOldestFirstWithTheirValues) {
    FreeSystemEvents();
    int request = 0;
    struct Case {
        uint32_t kind;
        vcObjectId id;
        uint32_t step, count, offset;
        uint32_t value;  // (count - 1) * step, plus the offset for a sample end
    };
    // With step 250 and count 3 the value is 2 * 250 = 500. The sample end adds its offset of 40
    // to reach 540, while the loop event is given the same offset and must ignore it.
    const Case cases[] = {
        {SYSEVENT_SAMPLEEND, {7, nullptr}, 250, 3, 40, 540},
        {SYSEVENT_SAMPLELOOP, {8, nullptr}, 250, 3, 40, 500},
        {SYSEVENT_MUSICEND, {9, nullptr}, 0, 1, 0, 0},
        {SYSEVENT_RUNFINISHED, {0, &request}, 0, 0, 0, 0},
    };
    // All events are posted before the first is taken; otherwise the order would not be tested.
    for (const Case& c : cases) PostSystemEvent(c.kind, c.id, c.step, c.count, c.offset, 0);
    for (const Case& c : cases) {
        // Value and count start at 1, so a case expecting 0 fails if the call does not write them.
        uint32_t kind = 0, value = 1, count = 1;
        vcObjectId id = {};
        ASSERT_EQ(GetSystemEvent(&kind, &id, &value, &count), 1);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(count, c.count);
    }
    uint32_t kind, value, count;
    vcObjectId id;
    EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 0);
}

TEST(SystemEvents, PostsFromManyThreadsAllArrive) {
    FreeSystemEvents();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The thread's number travels as the object number, so the reader can count arrivals
            // for each thread. It is captured by value because the loop goes on changing t.
            for (int i = 0; i < 100; ++i) PostSystemEvent(SYSEVENT_VIDEOEND, {t, nullptr}, 0, 1, 0, 0);
        });
    // The queue is drained only after all posts are done; an earlier read could meet an empty
    // queue and stop short of 400.
    for (std::thread& t : threads) t.join();
    int taken = 0, perThread[4] = {};
    uint32_t kind, value, count;
    vcObjectId id;
    while (GetSystemEvent(&kind, &id, &value, &count)) {
        ++taken;
        ++perThread[id.number];
    }
    EXPECT_EQ(taken, 400);
    for (int n : perThread) EXPECT_EQ(n, 100);

    // What shutdown finds still queued is freed, and the queue takes more.
    PostSystemEvent(SYSEVENT_MUSICEND, {1, nullptr}, 0, 1, 0, 0);
    FreeSystemEvents();
    EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 0);
    PostSystemEvent(SYSEVENT_MUSICEND, {2, nullptr}, 0, 1, 0, 0);
    EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 1);
    EXPECT_EQ(id.number, 2);
}

TEST(SystemEvents, AnEventWithoutMemoryIsDropped) {
    FreeSystemEvents();
    // Makes the next host allocation fail. The setting stays until it is put back to 0, which must
    // happen before other code allocates.
    FailHostAllocationAt(1);
    EXPECT_EQ(PostSystemEvent(SYSEVENT_MUSICEND, {1, nullptr}, 0, 1, 0, 0), 0);
    FailHostAllocationAt(0);
    uint32_t kind, value, count;
    vcObjectId id;
    EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 0);
}

std::atomic<int> gSystemEventWakes{0};
long CountSystemEventWake() { return ++gSystemEventWakes; }

TEST(SystemEvents, OnlyAPostThatAsksWakesTheMainLoop) {
    FreeSystemEvents();
    struct Case {
        long (*wake)();
        int wakeFlag;
        int wakes;
    };
    // A wake needs both a nonzero flag and an installed function. In all three cases the event
    // itself must still arrive.
    const Case cases[] = {
        {CountSystemEventWake, 1, 1},
        {CountSystemEventWake, 0, 0},
        {nullptr, 1, 0},  // no pipe yet: the event is queued all the same
    };
    for (const Case& c : cases) {
        gSystemEventWakes = 0;
        SetSystemEventWake(c.wake);
        PostSystemEvent(SYSEVENT_MUSICEND, {1, nullptr}, 0, 1, 0, c.wakeFlag);
        EXPECT_EQ(gSystemEventWakes.load(), c.wakes);
        uint32_t kind, value, count;
        vcObjectId id;
        EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 1);
    }
    // The wake function is global too, so it is taken out again for the tests that follow.
    SetSystemEventWake(nullptr);
}

// A freed object's events go, whichever kinds were asked for, and no other
// object's; the queue goes on taking events at its end.
TEST(SystemEvents, DroppingOneObjectsEventsLeavesTheOthersInOrder) {
    FreeSystemEvents();
    // Each kind is turned into a bit, so one call can drop several kinds.
    const uint32_t sampleKinds = SystemEventBit(SYSEVENT_SAMPLEEND) | SystemEventBit(SYSEVENT_SAMPLELOOP);
    struct Case {
        uint32_t kind;
        vcObjectId id;
        bool stays;
    };
    int automatic = 0;
    const Case cases[] = {
        {SYSEVENT_SAMPLELOOP, {2, nullptr}, false},
        {SYSEVENT_SAMPLEEND, {1, nullptr}, true},
        {SYSEVENT_MUSICEND, {2, nullptr}, true},  // a music of the same number
        {SYSEVENT_SAMPLEEND, {2, nullptr}, false},
        {SYSEVENT_SAMPLEEND, {0, &automatic}, true},
        {SYSEVENT_SAMPLEEND, {2, nullptr}, false},  // the last one: the tail moves back
    };
    for (const Case& c : cases) PostSystemEvent(c.kind, c.id, 0, 1, 0, 0);
    // The three matches sit at the head, in the middle and at the tail, so each way of unlinking
    // is covered. The second call finds nothing left and returns 0.
    EXPECT_EQ(DropSystemEvents(sampleKinds, {2, nullptr}), 3);
    EXPECT_EQ(DropSystemEvents(sampleKinds, {2, nullptr}), 0);
    // Posted after the tail was removed: it must link behind the last survivor, the event with the
    // pointer id.
    PostSystemEvent(SYSEVENT_VIDEOEND, {5, nullptr}, 0, 1, 0, 0);
    std::vector<std::pair<uint32_t, vcObjectId>> expected;
    for (const Case& c : cases)
        if (c.stays) expected.push_back({c.kind, c.id});
    expected.push_back({SYSEVENT_VIDEOEND, {5, nullptr}});
    std::vector<std::pair<uint32_t, vcObjectId>> taken;
    uint32_t kind, value, count;
    vcObjectId id;
    while (GetSystemEvent(&kind, &id, &value, &count)) taken.push_back({kind, id});
    EXPECT_EQ(taken, expected);
    // Dropping everything leaves an empty queue that still takes events.
    PostSystemEvent(SYSEVENT_MUSICEND, {3, nullptr}, 0, 1, 0, 0);
    // Here the removed event is head and tail at once, and both ends must be reset for the next
    // post to be found.
    EXPECT_EQ(DropSystemEvents(SystemEventBit(SYSEVENT_MUSICEND), {3, nullptr}), 1);
    EXPECT_EQ(GetSystemEvent(&kind, &id, &value, &count), 0);
    PostSystemEvent(SYSEVENT_MUSICEND, {4, nullptr}, 0, 1, 0, 0);
    ASSERT_EQ(GetSystemEvent(&kind, &id, &value, &count), 1);
    EXPECT_EQ(id, (vcObjectId{4, nullptr}));
}
