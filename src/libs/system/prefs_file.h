// The applet's preferences as one script value. Until preferences reach a
// file, the value written is kept in the VM for the rest of the run and read
// back from there.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// Pushes the preferences value: 0, or ERR_READFILE (nothing pushed) when
// none were written yet.
vcErrorCode ReadPrefsFile(vcState* L, uint32_t flags);
// Keeps the value at index as the preferences. 0.
vcErrorCode WritePrefsFile(vcState* L, int index);
