// The built-in error table: code, script constant name and message.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

struct vcErrorTableRow {
    vcErrorCode code;
    const char* name;     // script constant name, e.g. "ERR_MEM"
    const char* message;  // may hold one %s or %d; null: the message buffer's text
};

// All rows, sorted by code.
const vcErrorTableRow* ErrorTableRows(size_t* count);
// The row of a built-in code, or null when the table has none.
const vcErrorTableRow* FindErrorTableRow(vcErrorCode code);
