// The 24 built-in command libraries in the order they open. Each open
// function finds the globals table on the stack top and registers its
// commands, constants and object list; a library that has no commands yet
// registers an empty command table through the same path.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

using vcLibraryOpenFn = vcErrorCode (*)(vcState* L);

struct vcLibraryTableRow {
    const char* name;
    vcLibraryOpenFn open;  // null: not built yet, an empty command table
};

// Ends with a row whose name is null.
extern const vcLibraryTableRow vcLibraryTable[];

// Registers an empty command table under the name (a library with no
// commands yet).
vcErrorCode OpenEmptyLibrary(vcState* L, const char* name);

// Opens the libraries in table order: pushes the globals, calls the open
// function, stops at its error code, then empties the stack.
vcErrorCode OpenCommandLibraries(vcState* L);
