// Command handlers of the display library.
#pragma once

#include "core/runtime/libraries.h"

struct vcDisplay;

extern const vcCommandRow kDisplayCommands[];

// The current display, which the commands without a display argument work
// on: ERR_FINDDISPLAY (0 as its number) when there is none.
vcErrorCode GetCurrentDisplay(vcDisplay** out);
