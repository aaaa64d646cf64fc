// A VM with the event library open, two displays in the display list (the
// first current, both "open" with fake window handles), real POSIX timers
// and the event pipe; commands called by name; native handlers that record
// the message tables they receive.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/pump_seam.h"
#include "core/runtime/run_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/startup/prepare_script.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "core/vm/interp.h"
#include "core/vm/value.h"
#include "display/events/event_intake.h"
#include "display/events/event_library.h"
#include "display/events/event_message.h"
#include "display/events/intervals.h"
#include "display/x11/event_wait.h"
#include "display/x11/loop_hooks.h"
#include "display/x11/x11_events.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "support/command_calls.h"
#include "support/thread_wait.h"
#include "surface/display.h"

namespace eventtest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// A message table as the handler saw it: key -> value as text (numbers
// with %g, light userdata as "ptr", tables as "table").
using MsgTable = std::map<std::string, std::string>;

inline std::string ValueText(vcState* L, int index) {
    switch (GetValueType(L, index)) {
    case VMT_NUMBER: {
        char text[64];
        snprintf(text, sizeof text, "%.17g", GetNumber(L, index));
        return text;
    }
    case VMT_STRING: return std::string(GetString(L, index), GetStringLength(L, index));
    case VMT_LIGHTUSERDATA: return "ptr";
    case VMT_TABLE: return "table";
    case VMT_BOOLEAN: return GetBoolean(L, index) ? "true" : "false";
    case VMT_NIL: return "nil";
    default: return "?";
    }
}

// Every key of the table at index (keys as text).
inline MsgTable ReadTable(vcState* L, int index) {
    MsgTable m;
    PushNil(L);
    while (GetNextEntry(L, index)) {
        m[ValueText(L, -2)] = ValueText(L, -1);
        SetStackTop(L, -2);
    }
    return m;
}

// t[i] of the table at index as text.
inline std::string Item(vcState* L, int index, int i) {
    GetTableIndexRaw(L, index, i);
    std::string s = ValueText(L, -1);
    SetStackTop(L, -2);
    return s;
}

class EventTest : public ::testing::Test, public vctest::CommandCaller {
protected:
    void SetUp() override {
        ResetVMErrorState();
        ResetErrorState();
        ResetEncodingState();
        ResetRuntimeAttrs();
        ResetRunState();
        SetLastError(0);
        SetQuitRequested(0);
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        GetRunState()->vmState = L;
        ASSERT_EQ(InitEventQueue(), 0);
        ASSERT_EQ(InstallTimerSignal(), 0);
        ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
        InstallLoopHooks();
        DrainEventPipe();
        for (int i = 0; i < 2; ++i) displays[i] = NewDisplay(i + 1);
        displays[0]->next = displays[1];
        GetDisplayListState()->displayList = displays[0];
        GetDisplayListState()->currentDisplay = displays[0];
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenEventLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllTimers(L);
        FreeEventQueue();
        ShutdownTimers();
        DrainEventPipe();
        vcDisplayListState* list = GetDisplayListState();
        list->displayList = nullptr;
        list->currentDisplay = nullptr;
        list->displayAdapter = nullptr;
        for (vcDisplay* d : displays) FreeHostMem(d);
        FreeHooks();
        CloseVM(L);
        FreeObjectRegistry();
        FreeLibraryList();
        ResetX11EventState();
        ResetEventIntake();
        ResetPrepareScriptState();
        DestroyEventQueue();
        ResetRuntimeAttrs();
        ResetEncodingState();
        ResetRunState();
        SetQuitRequested(0);
        FailHostAllocationAt(0);
    }

    static vcDisplay* NewDisplay(int id) {
        auto* d = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        SetObjectHeaderId(d, OBJTYPE_DISPLAY, id, 0);
        InitDisplayHandlerSlots(d);
        d->windowHandle = reinterpret_cast<void*>(uintptr_t(0x1000 * id));
        d->state = DISPSTATE_OPEN;
        d->width = 640;
        d->height = 480;
        return d;
    }
    uintptr_t Window(int i) const { return reinterpret_cast<uintptr_t>(displays[i]->windowHandle); }

    // A handler that records its message table and returns `results`.
    Kept Recorder(std::vector<Arg> results = {}) {
        return Native([this, results](vcState* S) {
            seen.push_back(ReadTable(S, 1));
            for (const Arg& a : results) PushArg(a);
            return int(results.size());
        });
    }
    // InstallEventHandler({name = handler, ...}).
    void Install(const std::vector<std::pair<const char*, Arg>>& handlers) {
        Ok("installeventhandler", {Fields(handlers)});
    }
    // One call of a command that returns the WaitEvent table: its keys.
    MsgTable TableOf(const char* command) {
        vcErrorCode err = Call(command);
        EXPECT_EQ(err, 0) << command << ": " << Message(err);
        return err ? MsgTable{} : ReadTable(L, 1);
    }
    // PostAdapterEvent with pointer-sized words.
    vcErrorCode Adapter(uint32_t kind, std::vector<uintptr_t> words) {
        words.resize(6, 0);
        return PostAdapterEvent(L, kind, words.data());
    }
    // The queued entries as {type, p1, p2, p3}, taken off the queue.
    std::vector<std::vector<uint32_t>> TakeQueue() {
        std::vector<std::vector<uint32_t>> out;
        LockEventQueue();
        vcEventRecord r{};
        while (PeekQueuedEvent(L, 0, &r, 0)) {
            uint32_t p[3] = {};
            switch (r.type) {
            case 1: case 2: case 16: p[0] = r.mouseX, p[1] = r.mouseY, p[2] = r.mousePressed; break;
            case 3: case 28: case 29: p[0] = r.keyPressed, p[1] = r.keyQualifiers, p[2] = r.keyCode; break;
            case 14: case 22: p[0] = r.param1, p[1] = r.param2; break;
            case 26: p[2] = r.param3; break;
            default: break;
            }
            out.push_back({r.type, p[0], p[1], p[2]});
            DropQueuedEvents(L, 0, 0);
        }
        UnlockEventQueue();
        return out;
    }

    vcDisplay* displays[2] = {};
    std::vector<MsgTable> seen;
};

}  // namespace eventtest
