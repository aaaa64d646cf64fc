#include "core/runtime/pump_ticker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/vm/interp.h"

namespace {

constexpr auto TICK = std::chrono::milliseconds(1);

std::atomic<bool> gStopping{false};
// Never destroyed: a process that exits without stopping the ticker must
// not run the destructor of a thread still running.
std::thread* gTicker = nullptr;

// Touches nothing but the VM's thread-safe request words.
void Tick() {
    for (;;) {
        WaitForLineEventTurn(gStopping);
        if (gStopping.load()) return;
        std::this_thread::sleep_for(TICK);
        RequestLineEvent();
    }
}

}  // namespace

void StartPumpTicker(vcState* L) {
    SetLineEventGate(L, 1);
    if (!gTicker) gTicker = new std::thread(Tick);
}

void StopPumpTicker(vcState* L) {
    if (gTicker) {
        // Dropping the pending request wakes a waiting ticker.
        gStopping.store(true);
        ClearTrapBits(VMTRAP_LINE);
        gTicker->join();
        delete gTicker;
        gTicker = nullptr;
        gStopping.store(false);
    }
    SetLineEventGate(L, 0);
}
