// The timer signal, the timer mutex and the event pipe as X11Init leaves
// them, and nothing of a test left behind afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "core/vm/interp.h"
#include "display/events/intervals.h"
#include "display/x11/event_wait.h"
#include "display/x11/loop_hooks.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_events.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "surface/display.h"

// Declared after the private servers a test starts: closes the connections
// while their servers still run.
struct ConnectionsClosedFirst {
    ~ConnectionsClosedFirst() { X11CloseConnections(); }
};

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InstallTimerSignal(), 0);
        ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
        InstallLoopHooks();
        DrainEventPipe();
        ResetX11EventState();
        SetQuitRequested(0);
    }
    void TearDown() override {
        FreeAllTimers(nullptr);
        ShutdownTimers();
        X11CloseConnections();
        DrainEventPipe();
        GetEventPipeState()->eventsPending = 0;
        GetDisplayListState()->displayList = nullptr;
        SetQuitRequested(0);
    }

    // Every expiry the dispatcher would take in one walk over the list:
    // {kind, key number}.
    static std::vector<std::pair<uint32_t, int>> TakeAll() {
        std::vector<std::pair<uint32_t, int>> taken;
        vcOSTimer* cursor = nullptr;
        do {
            uint32_t kind = OSTIMER_NONE;
            vcObjectId key = {};
            cursor = TakeExpiredTimer(cursor, &kind, &key);
            if (kind != OSTIMER_NONE) taken.push_back({kind, key.number});
        } while (cursor);
        return taken;
    }

    static double MsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
};
