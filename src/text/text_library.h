// The "text" library's open function: the style set to its defaults, its
// commands, constants and object lists.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenTextLibrary(vcState* L);
