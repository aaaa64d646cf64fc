// The "brush" and "bgpic" command libraries: their tables, constants and
// object lists.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenBrushLibrary(vcState* L);
vcErrorCode OpenBGPicLibrary(vcState* L);
