#include "core/runtime/pump_ticker.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/vm/interp.h"

namespace {

constexpr auto TICK = std::chrono::milliseconds(1);

// Touches nothing but the VM's thread-safe request words.
void Tick() {
    for (;;) {
        WaitForLineEventTurn();
        std::this_thread::sleep_for(TICK);
        RequestLineEvent();
    }
}

}  // namespace

void StartPumpTicker() {
    static std::atomic<bool> started{false};
    SetLineEventGate(1);
    if (!started.exchange(true)) std::thread(Tick).detach();
}
