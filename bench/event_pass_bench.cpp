// The event pump as the VM's line hook calls it at every script line, with
// nothing pending: an empty event pipe and one idle X connection. Beside it
// for scale: one non-blocking read of the empty pipe, the system call the
// pump does not make. Needs an X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>

#include "core/runtime/player_settings.h"
#include "core/runtime/pump_seam.h"
#include "core/startup/prepare_script.h"
#include "core/vm/state.h"
#include "display/events/event_pump.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_init.h"
#include "platform/x11/event_pipe.h"

namespace {

// The back end as a running player has it, with one connection open.
struct IdleBackEnd {
    vcState* L = nullptr;
    bool ok = false;
    IdleBackEnd() {
        if (!std::getenv("DISPLAY") || X11Init() != 0) return;
        PlayerSettings()->noPointerWatch = 1;
        vcX11Connection* connection = nullptr;
        if (X11OpenConnection(nullptr, &connection) != 0) return;
        L = OpenVM();
        SetEventPump(PumpEvents);
        ok = L != nullptr;
    }
    ~IdleBackEnd() {
        ResetPrepareScriptState();
        if (L) CloseVM(L);
        X11Shutdown();
    }
};

void BM_LineHookPumpNothingPending(benchmark::State& state) {
    IdleBackEnd backEnd;
    if (!backEnd.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    vcErrorCode error = 0;
    for (auto _ : state) benchmark::DoNotOptimize(RunEventPump(backEnd.L, 1, nullptr, &error));
}
BENCHMARK(BM_LineHookPumpNothingPending)->Iterations(5000000);

void BM_EmptyPipeRead(benchmark::State& state) {
    int fd = -1;
    if (!CreateEventPipe(&fd, nullptr)) {
        state.SkipWithError("no pipe");
        return;
    }
    vcEventPipeMessage message;
    for (auto _ : state) benchmark::DoNotOptimize(read(fd, &message, sizeof message));
}
BENCHMARK(BM_EmptyPipeRead)->Iterations(2000000);

}  // namespace
