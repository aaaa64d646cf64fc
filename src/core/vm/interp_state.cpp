#include "core/vm/interp.h"

#include <cstring>

#include "core/vm/command_errors.h"

namespace {

void RequestQuit(vcState*) { SetQuitRequested(1); }

vcInterpState& InterpState() {
    static vcInterpState state = [] {
        vcInterpState s{};
        s.errorHandlerRef = -1;
        // An unhandled command error outside callbacks stops the script.
        SetQuitRequester(RequestQuit);
        return s;
    }();
    return state;
}

}  // namespace

vcInterpState* GetInterpState() { return &InterpState(); }

void ResetInterpState() {
    vcInterpState& s = InterpState();
    std::memset(&s, 0, sizeof s);
    s.errorHandlerRef = -1;
    SetQuitRequester(RequestQuit);
}

void SetQuitRequested(int on) {
    vcInterpState& s = InterpState();
    if (on) s.trap |= VMTRAP_QUIT;
    else s.trap &= ~VMTRAP_QUIT;
}

int IsQuitRequested() { return (InterpState().trap & VMTRAP_QUIT) != 0; }
