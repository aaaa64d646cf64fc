// Entry into the script's main loop: the script's main function runs in
// protected mode and loops itself (WaitEvent, CheckEvent). With a display
// adapter installed the adapter event thread reads the event pipe
// meanwhile, and the adapter may run the main loop itself.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

struct vcMainLoopState {
    vcState* mainLoopState;  // set while the main function runs
};
vcMainLoopState* GetMainLoopState();

// Calls the function on the stack top without arguments: its result (0 when
// it returned, ERR_USERABORT after End or a quit) or the error that ended
// it; ERR_THREAD, without running it, when the adapter event thread cannot
// start.
vcErrorCode EnterMainLoop(vcState* L);
