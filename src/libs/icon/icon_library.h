// The "icon" command library.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenIconLibrary(vcState* L);
