#include "core/vm/interp.h"

#include <cstring>

#include "core/vm/command_errors.h"
#include "core/vm/debug.h"

namespace {

void RequestQuit(vcState*) { SetQuitRequested(1); }

// Shared with the requesting thread, so kept apart from the record that
// ResetInterpState clears.
std::atomic<uint32_t> gLineGate{0};
std::atomic<int> gTrapWaiters{0};

constexpr vcInterpState InitialInterpState() {
    vcInterpState s{};
    s.errorHandlerRef = -1;
    return s;
}

// An unhandled command error outside callbacks stops the script.
const bool kQuitRequesterSet = (SetQuitRequester(RequestQuit), true);

}  // namespace

// Constant-initialised: ready before any other file's start-up code runs.
constinit vcInterpState gInterpState = InitialInterpState();

void ResetInterpState() {
    gLineGate.store(0);
    ClearTrapBits(~0u);
    std::memset(&gInterpState, 0, sizeof gInterpState);
    gInterpState.errorHandlerRef = -1;
    SetQuitRequester(RequestQuit);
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

void SetLineEventGate(vcState* L, int on) {
    gLineGate.store(on ? 1 : 0);
    // Behind the gate a line hook waits for a request; without it, an
    // initialised line hook alone is traced at every line event again.
    if (!on && L->hookInit && (L->hookMask & (MASK_LINE | MASK_COUNT)) == MASK_LINE) SetTrapBits(VMTRAP_LINE);
    else ClearTrapBits(VMTRAP_LINE);
}

int IsLineEventGateOn() { return int(gLineGate.load(std::memory_order_relaxed)); }

void RequestLineEvent() {
    if (gLineGate.load()) SetTrapBits(VMTRAP_LINE);
}

void WaitForLineEventTurn(const std::atomic<bool>& cancel) {
    while (!cancel.load()) {
        uint32_t t = TrapWord().load();
        if (!(t & VMTRAP_LINE)) return;
        // Returns at once if the word changed since it was read.
        gTrapWaiters.fetch_add(1);
        TrapWord().wait(t);
        gTrapWaiters.fetch_sub(1);
    }
}
