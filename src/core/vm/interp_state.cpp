#include "core/vm/interp.h"

#include <cstring>

namespace {

vcInterpState& InterpState() {
    static vcInterpState state = [] {
        vcInterpState s{};
        s.errorHandlerRef = -1;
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
}

void SetQuitRequested(int on) {
    vcInterpState& s = InterpState();
    if (on) s.trap |= VMTRAP_QUIT;
    else s.trap &= ~VMTRAP_QUIT;
}

int IsQuitRequested() { return (InterpState().trap & VMTRAP_QUIT) != 0; }
