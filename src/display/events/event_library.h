// The event command library's open function: registers its object lists
// and installs the event pump behind the runtime's pump seam.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenEventLibrary(vcState* L);
