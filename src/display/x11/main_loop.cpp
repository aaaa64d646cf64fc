/*
 * Publishes the script state while the main function runs, so that dialogs pump events for it, and
 * withdraws it before PostQuitMessage is called.
 */
#include "display/x11/main_loop.h"

#include "display/lifecycle/display_open.h"
#include "display/x11/adapter_event_thread.h"

vcMainLoopState* GetMainLoopState() {
    static vcMainLoopState state = {nullptr};
    return &state;
}

vcErrorCode EnterMainLoop(vcState* L) {
    if (vcErrorCode err = StartAdapterEventThread()) return err;
    vcMainLoopState* s = GetMainLoopState();
    s->mainLoopState = L;
    vcErrorCode result = RunAdapterMainLoop(L);
    s->mainLoopState = nullptr;
    PostQuitMessage();
    return result;
}
