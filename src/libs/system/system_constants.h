// The constant table the system library registers.
#pragma once

#include "core/runtime/constants.h"

// Ends with an empty row; lives for the whole program.
const vcConstantEntry* GetSystemConstants();
