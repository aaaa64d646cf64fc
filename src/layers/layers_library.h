// The "layers" command library: its command table and the state it opens.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenLayersLibrary(vcState* L);
