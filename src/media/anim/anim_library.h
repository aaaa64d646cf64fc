// The anim library: its commands, constants and object list.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenAnimLibrary(vcState* L);
