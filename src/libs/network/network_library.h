// The open functions of the "network" library (commands, constants and its
// three object lists) and of the "arexx" library.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenNetworkLibrary(vcState* L);
vcErrorCode OpenArexxLibrary(vcState* L);
