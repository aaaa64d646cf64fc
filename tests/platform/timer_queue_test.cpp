// The queue of timers by their next expiry: whatever is added, moved and
// taken out, the earliest is first, and every record knows its place.
#include "platform/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

TEST(TimerQueue, TheEarliestStaysFirstThroughAddsMovesAndRemovals) {
    std::mt19937 random(135);
    std::vector<std::unique_ptr<vcOSTimer>> records;
    std::vector<vcOSTimer*> queued;
    vcTimerQueue queue;
    for (int step = 0; step < 5000; ++step) {
        const int what = int(random() % 4);
        if (what <= 1 || queued.empty()) {
            records.push_back(std::make_unique<vcOSTimer>());
            vcOSTimer* r = records.back().get();
            r->dueUs = int64_t(random() % 1000);  // ties on purpose
            ASSERT_TRUE(QueueTimer(&queue, r));
            queued.push_back(r);
        } else {
            const size_t pick = random() % queued.size();
            vcOSTimer* r = queued[pick];
            if (what == 2) {
                r->dueUs = int64_t(random() % 1000);
                RequeueTimer(&queue, r);
            } else {
                UnqueueTimer(&queue, r);
                EXPECT_EQ(r->queueIndex, TIMERQUEUE_NONE);
                // A second removal, or a move, of a record that is out
                // changes nothing.
                UnqueueTimer(&queue, r);
                RequeueTimer(&queue, r);
                queued.erase(queued.begin() + std::ptrdiff_t(pick));
            }
        }
        ASSERT_EQ(queue.heap.size(), queued.size());
        for (size_t i = 0; i < queue.heap.size(); ++i) ASSERT_EQ(queue.heap[i]->queueIndex, i);
        if (queued.empty()) {
            ASSERT_EQ(EarliestTimer(&queue), nullptr);
            continue;
        }
        const auto first = std::min_element(queued.begin(), queued.end(),
                                            [](const vcOSTimer* a, const vcOSTimer* b) { return a->dueUs < b->dueUs; });
        ASSERT_EQ(EarliestTimer(&queue)->dueUs, (*first)->dueUs) << step;
    }
    // Taken out first to last, they come in order of their expiries.
    int64_t last = INT64_MIN;
    size_t taken = 0;
    while (vcOSTimer* r = EarliestTimer(&queue)) {
        EXPECT_GE(r->dueUs, last);
        last = r->dueUs;
        UnqueueTimer(&queue, r);
        ++taken;
    }
    EXPECT_EQ(taken, queued.size());
}

}  // namespace
