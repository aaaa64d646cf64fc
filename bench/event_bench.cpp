// The event library at the two places scripts feel it.
//
// The line hook: PumpEvents(L, 1) with nothing pending, as the VM calls it
// at every script line, beside the back end's idle pass alone
// (X11HandleEvents with one idle X connection). Needs an X server.
//
// Dispatch: a posted key event run by WaitEvent to a native handler,
// beside building the same message table by hand and calling the handler
// with ProtectedCall.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/host/time.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/pump_seam.h"
#include "core/runtime/table_fields.h"
#include "core/startup/prepare_script.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/state.h"
#include "display/events/event_library.h"
#include "display/events/event_pump.h"
#include "display/events/intervals.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_events.h"
#include "display/x11/x11_init.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "surface/display.h"
#include "surface/event_types.h"

namespace {

// A VM with the event library open and one display; optionally the X11
// back end with one connection, as a running player has it.
struct EventWorld {
    vcState* L = nullptr;
    vcDisplay* display = nullptr;
    bool x11 = false;
    bool ok = false;
    const char* failed = "no event library";  // the step that failed
    explicit EventWorld(bool withX11) {
        if (withX11) {
            failed = "no X server (DISPLAY)";
            if (!std::getenv("DISPLAY") || X11Init() != 0) return;
            x11 = true;
            PlayerSettings()->noPointerWatch = 1;
            vcX11Connection* connection = nullptr;
            failed = "no X connection";
            if (X11OpenConnection(nullptr, &connection) != 0) return;
        }
        failed = "no VM, event queue or timer signal";
        L = OpenVM();
        if (!L || InitEventQueue() != 0 || InstallTimerSignal() != 0) return;
        display = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        SetObjectHeaderId(display, OBJTYPE_DISPLAY, 1, 0);
        InitDisplayHandlerSlots(display);
        GetDisplayListState()->displayList = display;
        GetDisplayListState()->currentDisplay = display;
        PushValue(L, VM_GLOBALSINDEX);
        failed = "no event library";
        ok = OpenEventLibrary(L) == 0;
        SetStackTop(L, 0);
    }
    ~EventWorld() {
        if (L) {
            FreeAllTimers(L);
            FreeEventQueue();
            ShutdownTimers();
            CloseVM(L);
            FreeObjectRegistry();
            FreeLibraryList();
            ResetPrepareScriptState();
            DestroyEventQueue();
        }
        GetDisplayListState()->displayList = nullptr;
        GetDisplayListState()->currentDisplay = nullptr;
        FreeHostMem(display);
        if (x11) X11Shutdown();
    }
};

void BM_LineHookPump(benchmark::State& state) {
    EventWorld world(true);
    if (!world.ok) {
        state.SkipWithError(world.failed);
        return;
    }
    vcErrorCode error = 0;
    for (auto _ : state) benchmark::DoNotOptimize(RunEventPump(world.L, 1, nullptr, &error));
}
BENCHMARK(BM_LineHookPump)->Iterations(5000000);

void BM_BackEndIdlePass(benchmark::State& state) {
    EventWorld world(true);
    if (!world.ok) {
        state.SkipWithError(world.failed);
        return;
    }
    vcErrorCode error = 0;
    for (auto _ : state) benchmark::DoNotOptimize(X11HandleEvents(world.L, &error));
}
BENCHMARK(BM_BackEndIdlePass)->Iterations(5000000);

int Handler(vcState*) { return 0; }

void BM_WaitEventDispatchesAKey(benchmark::State& state) {
    EventWorld world(false);
    if (!world.ok) {
        state.SkipWithError(world.failed);
        return;
    }
    vcState* L = world.L;
    NewTable(L);
    PushString(L, "onkeydown");
    PushNativeClosure(L, Handler, 0);
    SetTable(L, -3);
    PushString(L, "installeventhandler");
    GetTable(L, VM_GLOBALSINDEX);
    InsertValue(L, -2);
    ProtectedCall(L, 1, 0, 0);
    SetStackTop(L, 0);
    for (auto _ : state) {
        PostEvent(world.display, EVENTTYPE_KEY, 1, QUALIFIER_VALID, 'a', nullptr);
        PushString(L, "waitevent");
        GetTable(L, VM_GLOBALSINDEX);
        benchmark::DoNotOptimize(ProtectedCall(L, 0, 1, 0));
        SetStackTop(L, 0);
    }
}
BENCHMARK(BM_WaitEventDispatchesAKey);

// The peer: the same message table built by hand and the handler called.
void BM_HandlerCalledByHand(benchmark::State& state) {
    EventWorld world(false);
    if (!world.ok) {
        state.SkipWithError(world.failed);
        return;
    }
    vcState* L = world.L;
    PushNativeClosure(L, Handler, 0);
    int handler = CreateRef(L, VM_REGISTRYINDEX);
    double base = GetTimeSeconds();
    for (auto _ : state) {
        GetTableIndexRaw(L, VM_REGISTRYINDEX, handler);
        NewTable(L);
        SetTableFieldString(L, "key", "a");
        SetTableFieldInt(L, "id", 1);
        SetTableFieldString(L, "action", "OnKeyDown");
        SetTableFieldNumber(L, "timestamp", GetTimeSeconds() - base);
        benchmark::DoNotOptimize(ProtectedCall(L, 1, 0, 0));
        SetStackTop(L, 0);
    }
}
BENCHMARK(BM_HandlerCalledByHand);

}  // namespace
