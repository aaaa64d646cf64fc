// The allocator pair lives in the runtime core; this path still serves the
// code that includes it from here.
#pragma once

#include "core/runtime/memory.h"
