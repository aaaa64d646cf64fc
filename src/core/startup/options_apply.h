// Turns the option values of the command line and the configuration file
// into program settings, the start-up record and the display overrides of
// the applet descriptor.
#pragma once

#include "core/applet/applet.h"
#include "core/errors/error_codes.h"
#include "core/runtime/startup.h"
#include "core/startup/options.h"

// Applies every option in the fixed order; the first error code is returned
// and, when a fault is given, the options it blames go into it.
vcErrorCode ApplyOptions(const vcOptionValues* values, vcStartup* startup, vcApplet* applet,
                         vcOptionFault* fault = nullptr);
