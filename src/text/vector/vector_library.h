// The "vectorgraphics" library's open function: its commands and
// constants, the path list, the start values of the settings and the
// built-in engine as the current engine.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenVectorLibrary(vcState* L);
