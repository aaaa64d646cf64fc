// Preload of declared resources: required plugins, the command-line display
// settings on the declared displays, then every declared object loaded by
// calling the command that creates it, exactly as a script would, and
// finally the declared displays.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/run_state.h"

struct vcApplet;
struct vcPluginOption;
struct vcStartup;
struct vcState;

struct vcPreloadEntry;

// Pushes the options table of CreateDisplay for a display declaration (a
// saved placement of a rememberposition display replaces its position and
// sizes first); the
// require flags may hide it (bit 0), ask for system scaling (bit 1) or smooth
// scaling (bit 2).
void PushDisplayOptions(vcState* L, vcPreloadEntry* entry, bool bgpic1Declared, uint32_t requireFlags);

// 0 or the error code of the first requirement, command or display that
// failed; errorLine and currentFunctionName then name the declaration. A
// command that raises instead of returning is caught and its code returned,
// so shutdown still runs.
vcErrorCode PreloadResources(vcState* L, vcStartup* startup, vcApplet* applet);
