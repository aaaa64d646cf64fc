// The words of a run that several steps, the libraries and the plugin
// slots share: the VM, the applet, the start-up record, the exit code and
// whether shutdown or the plugin start-up phase is under way.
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

struct vcPreloadState {
    uint32_t startupPhase;  // plugins may install adapters
};
vcPreloadState* GetPreloadState();
