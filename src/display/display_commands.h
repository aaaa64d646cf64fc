// Command handlers of the display library.
#pragma once

#include "core/runtime/libraries.h"

extern const vcCommandEntry kDisplayCommands[];
