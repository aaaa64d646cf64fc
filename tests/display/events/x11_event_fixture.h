// The event library on a VM over a focused window of the X11 back end on a
// private server: xdotool types, clicks and moves, the window's event
// passes run inside the script's commands. Handlers record their tables.
#pragma once

#include "platform/x11/input_fixture.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/run_state.h"
#include "display/events/event_fixture.h"
#include "display/events/event_library.h"
#include "display/events/handler_registry.h"

namespace eventtest {

class X11EventTest : public x11test::InputTest, public vctest::CommandCaller {
protected:
    static void SetUpTestSuite() { StartServer(24, true, 800, 600); }

    void SetUp() override {
        InputTest::SetUp();
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        GetRunState()->vmState = L;
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenEventLibrary(L), 0);
        SetStackTop(L, 0);
        display = OpenFocused();
        InitDisplayHandlerSlots(&display->d);
        GetDisplayListState()->currentDisplay = &display->d;
    }
    void TearDown() override {
        FreeAllTimers(L);
        GetDisplayListState()->currentDisplay = nullptr;
        display.reset();
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        ResetX11EventState();
        ResetRunState();
        ResetRuntimeAttrs();
        InputTest::TearDown();
    }

    // A handler that records its message table.
    vctest::Kept Recorder() {
        return Native([this](vcState* S) {
            seen.push_back(ReadTable(S, 1));
            return 0;
        });
    }

    std::unique_ptr<x11test::TestDisplay> display;
    std::vector<MsgTable> seen;
};

}  // namespace eventtest
