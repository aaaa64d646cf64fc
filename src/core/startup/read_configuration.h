// The first start-up step after the VM is open: defaults, the options of the
// command line and of the configuration file named after the applet, the
// banner, the event queue, the registry entries of the run and the command
// libraries.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"
#include "core/startup/options.h"

struct vcApplet;
struct vcStartup;
struct vcState;

// 0 or the first error code (ERR_USERABORT when the applet requester was
// cancelled: the run ends without a report).
vcErrorCode ReadConfiguration(vcState* L, vcStartup* startup, vcApplet* applet, int argc, char** argv);

// Fills appletPath and appletArgument from the applet slot; without one
// asks the applet requester (or, with appended data, runs the program's own
// applet).
vcErrorCode ChooseApplet(const vcOptionValues* values, vcStartup* startup);

// Reads the configuration file that belongs to the applet into the same
// slots; a missing file is no error. *text holds the parsed text, which the
// slots point into, until the caller frees it (FreeHostMem). A syntax
// error's line goes into the fault when one is given.
vcErrorCode ReadConfigFile(const char* appletPath, vcOptionValues* values, vcExtraArgList* extra, char** text,
                           vcOptionFault* fault = nullptr);

// The file requester that chooses an applet when none is named: writes the
// full path and returns 0, or ERR_USERABORT when the user cancels. The
// default (until the requester layer installs one) cancels.
using vcAppletRequesterFn = vcErrorCode (*)(const char* title, char* path, size_t size);
void SetAppletRequester(vcAppletRequesterFn requester);

// The start-up banner on the console.
void PrintBanner();
