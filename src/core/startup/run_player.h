// The player's spine: RunPlayer runs the start-up steps in their fixed order,
// hands control to the script's main loop and always ends in ShutdownPlayer.
// The words of a run that several steps share live in the run record
// (core/runtime/run_state.h).
#pragma once

#include "core/runtime/run_state.h"

// The whole run; the result is the process exit status: the value given to
// End after an ordinary end (0 by default), 1 after a reported error.
int RunPlayer(int argc, char** argv);
