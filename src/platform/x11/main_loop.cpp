/*
 * Publishes L in the shared state only while its protected call runs; an error result clears it
 * too.
 */
#include "platform/x11/main_loop.h"

#include "core/vm/api.h"

vcMainLoopState* GetMainLoopState() {
    static vcMainLoopState state = {nullptr};
    return &state;
}

vcErrorCode EnterMainLoop(vcState* L) {
    vcMainLoopState* s = GetMainLoopState();
    s->mainLoopState = L;
    vcErrorCode result = ProtectedCall(L, 0, 0, 0);
    s->mainLoopState = nullptr;
    return result;
}
