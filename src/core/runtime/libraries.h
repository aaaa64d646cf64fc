// Registration of command libraries. Commands become global functions under
// their lower-case names (the compiler lower-cases references the same way);
// a library's name only names its entry in libraryList, never a sub-table of
// the globals.
#pragma once

#include "core/errors/error_codes.h"
#include "core/vm/value.h"

// A plugin's command-table row (the plugin kit's layout); a table ends with
// a row whose name is null, a row with a null handler is a placeholder and
// is skipped.
struct vcCommandEntry {
    const char* name;
    vcCommandFn handler;
};

// A built-in library's command, one row: its name and handler (null: a
// placeholder, skipped) and its line of the command reference
// (docs/reference.md, written by the build): the arguments in order
// ("[, x = 1]" for those a script may leave out), the results ("" for
// none), the main error codes ("" for none) and the keys of the option
// table the command reads (null for none). A table ends with a row whose
// name is null.
struct vcCommandRow {
    const char* name;
    vcCommandFn handler;
    const char* arguments;
    const char* results;
    const char* errors;
    const char* options;
};

constexpr int VC_LIBRARY_NAME_SIZE = 64;

struct vcLibraryEntry {
    vcLibraryEntry* next;
    const vcCommandEntry* commands;  // a plugin library's; null for a built-in one
    const vcCommandRow* rows;        // a built-in library's; null for a plugin one
    char name[VC_LIBRARY_NAME_SIZE];  // cut silently to 63 characters
};

struct vcLibraryRegistry {
    vcLibraryEntry* libraryList;  // in registration order
};
vcLibraryRegistry* GetLibraryRegistry();
// Frees libraryList (shutdown and tests).
void FreeLibraryList();

// Stores a closure of each handler, with copies of the n values on the stack
// top as its upvalues, under the lower-cased command name. With a library
// name the commands go into the globals table; without one into the table
// lying below the n values. Pops the n values and leaves that table on the
// stack (the caller pops it): returns 1, or 0 (stack untouched) when no row
// has a handler.
int RegisterLibrary(vcState* L, const char* libraryName, const vcCommandEntry* commands, int n);
// Appends a plugin library's vcLibraryEntry. 0 or ERR_MEM.
vcErrorCode AddLibraryEntry(const vcCommandEntry* commands, const char* libraryName);
// Opens a built-in library: its commands become globals as with
// RegisterLibrary (no upvalues) and its vcLibraryEntry is appended. 0 or
// ERR_MEM.
vcErrorCode OpenCommandTable(vcState* L, const char* libraryName, const vcCommandRow* rows);
