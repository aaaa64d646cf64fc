// The serial library's open function: its commands, the setting constants
// and the port list.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenSerialLibrary(vcState* L);
