// Error names registered by scripts and plugins: each gets the next code
// from ERR_FIRSTNAMED (1630) on, in registration order.
#pragma once

#include "core/errors/error_codes.h"

constexpr vcErrorCode ERR_FIRSTNAMED = 1630;

struct vcErrorNameNode {
    vcErrorNameNode* next;
    const char* name;  // points at the node's own copy behind it
};

// The new code, or ERR_MEM (the list is then unchanged).
vcErrorCode RegisterErrorName(const char* name);
// The name of a registered code, or null when no name has that code.
const char* FindErrorName(vcErrorCode code);
// Frees every registered name; the next name gets 1630 again.
void FreeErrorNames();
