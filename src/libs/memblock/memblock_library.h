// The memblock library's open function: its commands, the byte-order
// constants and the block list.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenMemblockLibrary(vcState* L);
