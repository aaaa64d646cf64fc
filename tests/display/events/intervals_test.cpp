// Interval records of the event library over the platform timers.
#include <gtest/gtest.h>

#include "display/events/intervals.h"

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "platform/timers.h"

namespace {

// Calls AddInterval and RemoveInterval directly with a null VM, and compares the interval list
// with the platform's timers, because a record and its timer have to come and go together. The
// timer signal is installed before a test makes a timer, and the timers are freed before the
// platform part shuts down.
class IntervalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InstallTimerSignal(), 0); }
    void TearDown() override {
        FreeAllTimers(nullptr);
        ShutdownTimers();
    }
};

TEST_F(IntervalTest, AddCompletesAutomaticIdsAndStartsTheTimer) {
    // Number 0 with a non-null pointer asks for an automatic id; the placeholder 1 is overwritten
    // with the new record's address.
    vcObjectId automatic = {0, reinterpret_cast<void*>(1)};
    ASSERT_EQ(AddInterval(nullptr, &automatic, 20, 1), 0);
    vcObjectHeader* record = GetIntervalState()->intervalList.head;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(automatic.pointer, record);
    EXPECT_EQ(record->type, uint32_t(OBJTYPE_INTERVAL));
    EXPECT_NE(FindTimer(OSTIMER_INTERVAL, automatic, nullptr), nullptr);

    vcObjectId number = {7, nullptr};
    ASSERT_EQ(AddInterval(nullptr, &number, 50, 1), 0);
    EXPECT_EQ(number.number, 7);
    EXPECT_EQ(number.pointer, nullptr);
    EXPECT_EQ(static_cast<vcTimer*>(record->next)->period, 50);

    EXPECT_EQ(RemoveInterval(nullptr, automatic), 0);
    EXPECT_EQ(FindTimer(OSTIMER_INTERVAL, automatic, nullptr), nullptr);
    EXPECT_EQ(GetIntervalState()->intervalList.head->idNumber, 7);
}

TEST_F(IntervalTest, FailuresLeaveNoRecord) {
    vcObjectId id = {3, nullptr};
    EXPECT_EQ(AddInterval(nullptr, &id, -1, 1), ERR_TIMER);
    FailHostAllocationAt(1);
    EXPECT_EQ(AddInterval(nullptr, &id, 10, 1), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(GetIntervalState()->intervalList.head, nullptr);
    EXPECT_EQ(GetTimerState()->timerList, nullptr);

    // A pointer is searched for among the records, a number among the ids, so the two misses give
    // different errors.
    EXPECT_EQ(RemoveInterval(nullptr, {0, &id}), ERR_FINDARRAY);
    EXPECT_EQ(RemoveInterval(nullptr, {12, nullptr}), ERR_FINDINTERVAL);
    EXPECT_EQ(GetErrorState()->errorArgument, 12);
}

}  // namespace
