// The player's spine: RunPlayer runs the start-up steps in their fixed order,
// hands control to the script's main loop and always ends in ShutdownPlayer.
// The words of a run that several steps and the system library share live
// in one record.
#pragma once

#include <cstdint>

struct vcApplet;
struct vcStartup;
struct vcState;

struct vcRunState {
    vcState* vmState;     // from the opening of the VM until shutdown closes it
    vcApplet* applet;     // the applet descriptor of the run
    vcStartup* startup;   // the start-up record ("clargs")
    int32_t exitCode;     // given to End; the exit status of an ordinary end
    uint32_t quitting;    // shutdown has begun
    int* argcPointer;     // main's own argc and argv, for toolkit start-up
    char*** argvPointer;
};

vcRunState* GetRunState();
// Back to the start of a run (tests run the player several times).
void ResetRunState();

// The whole run; the result is the process exit status: the value given to
// End after an ordinary end (0 by default), 1 after a reported error.
int RunPlayer(int argc, char** argv);
