// Shutdown: the end of every run that opened a VM. Frees the objects of the
// libraries in a fixed order, reports the final error, releases the runtime,
// the VM and the applet descriptor, and removes what the run left on disk.
#pragma once

#include "core/errors/error_codes.h"

struct vcApplet;
struct vcStartup;
struct vcState;

// Frees startup and applet (either may be null). Always 0.
int ShutdownPlayer(vcErrorCode code, vcState* L, vcStartup* startup, vcApplet* applet);

// The core registries and the event queue.
void FreeRuntimeServices(vcState* L);

// The final report of a code (nothing for 0 and ERR_USERABORT): one line on
// standard error ("source:line: text", or "Error: text" without a script
// position); besides, unless DEBUGDEVICE is given or there is no display,
// the error requester shows it.
void ReportFinalError(vcErrorCode code, vcState* L, vcStartup* startup);

// One row of the clean-up order; a library not built yet has no function.
struct vcLibraryCleanup {
    const char* library;
    void (*cleanup)(vcState* L);
};
// The order in which the libraries free their objects; ends with a null row.
extern const vcLibraryCleanup vcLibraryCleanupOrder[];
