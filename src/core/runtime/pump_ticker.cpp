#include "core/runtime/pump_ticker.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/host/threads.h"
#include "core/vm/interp.h"

namespace {

constexpr auto TICK = std::chrono::milliseconds(1);
// The lowest real-time priority, where the system grants it: the ticker
// then runs on time while the script keeps a processor busy, and it does
// no more than set a word.
constexpr int32_t TICKER_PRIORITY = 1;

std::atomic<bool> gStopping{false};
vcThreadId gTicker = 0;

// Touches nothing but the VM's thread-safe request words.
void* Tick(void*) {
    for (;;) {
        WaitForLineEventTurn(gStopping);
        if (gStopping.load()) return nullptr;
        std::this_thread::sleep_for(TICK);
        RequestLineEvent();
    }
}

}  // namespace

void StartPumpTicker(vcState* L) {
    SetLineEventGate(L, 1);
    // Without a ticker nothing would request line events: then the line
    // hook is called at every one.
    if (!gTicker) gTicker = StartThread(Tick, nullptr, TICKER_PRIORITY);
    if (!gTicker) SetLineEventGate(L, 0);
}

void StopPumpTicker(vcState* L) {
    if (gTicker) {
        // Dropping the pending request wakes a waiting ticker.
        gStopping.store(true);
        ClearTrapBits(VMTRAP_LINE);
        pthread_join(gTicker, nullptr);
        gTicker = 0;
        gStopping.store(false);
    }
    SetLineEventGate(L, 0);
}
