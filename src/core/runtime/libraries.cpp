/*
 * Turns command tables into script functions and records each library in a list. RegisterRows does
 * the stack work for both row types, and AppendEntry adds the record at the list's end.
 * OpenCommandTable does both steps for a built-in library, while a plugin library takes them
 * separately through RegisterLibrary and AddLibraryEntry.
 */
#include "core/runtime/libraries.h"

#include "core/runtime/constants.h"
#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"

vcLibraryRegistry* GetLibraryRegistry() {
    static vcLibraryRegistry registry = {nullptr};
    return &registry;
}

void FreeLibraryList() {
    FreeHostList(GetLibraryRegistry()->libraryList);
}

namespace {

// Plugin tables and built-in tables differ only past name and handler.
template <typename Row>
int RegisterRows(vcState* L, const char* libraryName, const Row* commands, int n) {
    bool any = false;
    for (const Row* c = commands; c->name; ++c) any = any || c->handler;
    if (!any) return 0;
    if (libraryName) {
        PushValue(L, VM_GLOBALSINDEX);
        // Moves the globals table below the n values, where a caller without a library name has
        // already put its own table.
        InsertValue(L, -(n + 1));
    }
    const int table = -(n + 1);
    char name[VC_CONSTANT_NAME_SIZE];
    for (const Row* c = commands; c->name; ++c) {
        if (!c->handler) continue;
        PushString(L, LowerCaseName(name, c->name));
        // The index stays the same because each push shifts the stack by one, so it meets the next
        // value in order.
        for (int i = 0; i < n; ++i) PushValue(L, -(n + 1));
        PushNativeClosure(L, c->handler, n);
        // Name and closure now lie above the n values, hence the 2: with n = 2 the table moves
        // from -3 to -5.
        SetTable(L, table - 2);
    }
    SetStackTop(L, -(n + 1));
    return 1;
}

vcErrorCode AppendEntry(const vcCommandEntry* commands, const vcCommandRow* rows, const char* libraryName) {
    auto* e = static_cast<vcLibraryEntry*>(AllocHostMem(sizeof(vcLibraryEntry), 1));
    if (!e) return ERR_MEM;
    e->commands = commands;
    e->rows = rows;
    CopyStringBounded(e->name, sizeof e->name, libraryName ? libraryName : "");
    vcLibraryEntry** tail = &GetLibraryRegistry()->libraryList;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return 0;
}

}  // namespace

int RegisterLibrary(vcState* L, const char* libraryName, const vcCommandEntry* commands, int n) {
    return RegisterRows(L, libraryName, commands, n);
}

vcErrorCode AddLibraryEntry(const vcCommandEntry* commands, const char* libraryName) {
    return AppendEntry(commands, nullptr, libraryName);
}

vcErrorCode OpenCommandTable(vcState* L, const char* libraryName, const vcCommandRow* rows) {
    RegisterRows(L, libraryName, rows, 0);
    return AppendEntry(nullptr, rows, libraryName);
}
