// The "video" library: its commands and object list.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

vcErrorCode OpenVideoLibrary(vcState* L);
