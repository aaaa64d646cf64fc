#include "core/vm/interp.h"

#include <cstring>

#include "core/vm/command_errors.h"

namespace {

void RequestQuit(vcState*) { SetQuitRequested(1); }

// Shared with the requesting thread, so kept apart from the record that
// ResetInterpState clears.
std::atomic<uint32_t> gLineGate{0};
std::atomic<int> gTrapWaiters{0};

void InitInterpState(vcInterpState* s) {
    s->errorHandlerRef = -1;
    // An unhandled command error outside callbacks stops the script.
    SetQuitRequester(RequestQuit);
}

const bool kInterpStateReady = (InitInterpState(&gInterpState), true);

}  // namespace

vcInterpState gInterpState;

void ResetInterpState() {
    (void)kInterpStateReady;
    vcInterpState& s = gInterpState;
    gLineGate.store(0);
    ClearTrapBits(~0u);
    std::memset(&s, 0, sizeof s);
    InitInterpState(&s);
}

void SetTrapBits(uint32_t bits) { TrapWord().fetch_or(bits); }

void ClearTrapBits(uint32_t bits) {
    uint32_t old = TrapWord().fetch_and(~bits);
    if ((old & bits) && gTrapWaiters.load()) TrapWord().notify_all();
}

void SetQuitRequested(int on) {
    if (on) SetTrapBits(VMTRAP_QUIT);
    else ClearTrapBits(VMTRAP_QUIT);
}

int IsQuitRequested() { return (LoadTrap() & VMTRAP_QUIT) != 0; }

void SetLineEventGate(int on) {
    gLineGate.store(on ? 1 : 0);
    gLineGate.notify_all();
}

int IsLineEventGateOn() { return int(gLineGate.load(std::memory_order_relaxed)); }

void RequestLineEvent() {
    if (gLineGate.load()) SetTrapBits(VMTRAP_LINE);
}

void WaitForLineEventTurn() {
    for (;;) {
        if (!gLineGate.load()) {
            gLineGate.wait(0);
            continue;
        }
        uint32_t t = TrapWord().load();
        if (!(t & VMTRAP_LINE)) return;
        gTrapWaiters.fetch_add(1);
        TrapWord().wait(t);
        gTrapWaiters.fetch_sub(1);
    }
}
