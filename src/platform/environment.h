// The process environment.
#pragma once

#include "core/errors/error_codes.h"

// A new copy of the value (FreeHostMem), or null when unset or memory is short.
char* GetEnvVar(const char* name);
// Replaces an existing value; 0 or ERR_SETENV.
vcErrorCode SetEnvVar(const char* name, const char* value);
// 0 or ERR_UNSETENV.
vcErrorCode UnsetEnvVar(const char* name);
