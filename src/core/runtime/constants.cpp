/*
 * Stores named constants in registry tables of the VM and finds them again, along with label
 * positions. Registration and lookup both pass names through LowerCaseName, which makes matching
 * case-insensitive and cuts long names alike on both sides. LookupConstantName parses a "#NAME"
 * reference and hands the bare name to LookupConstant. Each function here restores the VM stack
 * before returning, except the helper PushRegistryTable, whose callers must pop the table it
 * pushed.
 */
#include "core/runtime/constants.h"

#include <cstring>

#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"

const char* const VC_CONSTANTS_TABLE = "constants";
const char* const VC_USERCONSTANTS_TABLE = "userconstants";
const char* const VC_LABELS_TABLE = "labels";

namespace {

// Pushes registry[tableName]; with create, makes it when it is no table.
// Returns 0 (nothing pushed) when it is missing and create is 0.
int PushRegistryTable(vcState* L, const char* tableName, int create) {
    PushString(L, tableName);
    GetTable(L, VM_REGISTRYINDEX);
    if (GetValueType(L, -1) == VMT_TABLE) return 1;
    // Drops the value that was no table, so nothing is left behind when returning 0.
    SetStackTop(L, -2);
    if (!create) return 0;
    NewTable(L);
    PushString(L, tableName);
    // The store consumes this second reference; the first stays on top for the caller.
    PushValue(L, -2);
    SetTable(L, VM_REGISTRYINDEX);
    return 1;
}

bool IsNameStart(uint8_t c) {
    uint32_t upper = ToUpperChar(c);
    return (upper >= 'A' && upper <= 'Z') || c == '_';
}

bool IsNameChar(uint8_t c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '!';
}

struct vcConstantsState {
    vcConstantTableObserver observer = nullptr;
};

// Created on first use, so an observer can be set even during static initialisation.
vcConstantsState& State() {
    static vcConstantsState state;
    return state;
}

}  // namespace

void SetConstantTableObserver(vcConstantTableObserver observer) { State().observer = observer; }

// Taking the array by reference keeps its size known, so sizeof gives 128 and not the size of a
// pointer.
char* LowerCaseName(char (&buffer)[VC_CONSTANT_NAME_SIZE], const char* name) {
    CopyStringBounded(buffer, sizeof buffer, name);
    return LowerCaseString(buffer);
}

void RegisterConstants(vcState* L, const vcConstantEntry* constants, int user) {
    if (!user && State().observer) State().observer(constants);
    PushRegistryTable(L, user ? VC_USERCONSTANTS_TABLE : VC_CONSTANTS_TABLE, 1);
    char name[VC_CONSTANT_NAME_SIZE];
    // A name that occurs again replaces the earlier value, also across calls for the same table.
    for (const vcConstantEntry* c = constants; c->name; ++c) {
        PushString(L, LowerCaseName(name, c->name));
        if (c->stringValue) {
            PushString(L, c->stringValue);
        } else {
            PushNumber(L, c->numberValue);
        }
        SetTable(L, -3);
    }
    SetStackTop(L, -2);
}

int LookupConstantIn(vcState* L, const char* name, const char** outString, double* outNumber,
                     const char* tableName) {
    if (!PushRegistryTable(L, tableName, 0)) return 0;
    char key[VC_CONSTANT_NAME_SIZE];
    PushString(L, LowerCaseName(key, name));
    GetTable(L, -2);
    // A value that is neither nil, number nor string counts as found but leaves both outputs
    // alone. A string leaves *outNumber alone, so callers should test *outString first.
    int found = 1;
    switch (GetValueType(L, -1)) {
        case VMT_NIL: found = 0; break;
        case VMT_NUMBER:
            if (outString) *outString = nullptr;
            if (outNumber) *outNumber = GetNumber(L, -1);
            break;
        case VMT_STRING:
            // The characters stay alive in the constant table.
            if (outString) *outString = GetString(L, -1);
            break;
        default: break;
    }
    // Pops the value and the table.
    SetStackTop(L, -3);
    return found;
}

// The first hit ends the search, so a library constant hides a user constant of the same name.
int LookupConstant(vcState* L, const char* name, const char** outString, double* outNumber) {
    return LookupConstantIn(L, name, outString, outNumber, VC_CONSTANTS_TABLE) ||
           LookupConstantIn(L, name, outString, outNumber, VC_USERCONSTANTS_TABLE);
}

vcErrorCode LookupConstantName(vcState* L, const char* text, int* consumed, const char** outString,
                               double* outNumber) {
    if (text[0] != '#') return ERR_WRONGUSAGE;
    // Unsigned bytes keep characters above 127 from turning negative in the range tests.
    const auto* p = reinterpret_cast<const uint8_t*>(text + 1);
    if (!IsNameStart(p[0])) return ERR_SYNTAXERROR;
    char name[VC_CONSTANT_REF_MAX + 1];
    int length = 0;
    // Stops at 64 characters and leaves any further ones unread, so a longer name is looked up by
    // its first 64.
    while (length < VC_CONSTANT_REF_MAX && IsNameChar(p[length])) {
        name[length] = static_cast<char>(p[length]);
        ++length;
    }
    name[length] = '\0';
    if (!LookupConstant(L, name, outString, outNumber)) return ERR_FINDCST;
    // Set only on success: "#RED+1" gives 4 when RED exists, the '#' plus three letters.
    if (consumed) *consumed = length + 1;
    return 0;
}

int FindLabel(vcState* L, const char* name) {
    if (!PushRegistryTable(L, VC_LABELS_TABLE, 0)) return -1;
    char key[VC_CONSTANT_NAME_SIZE];
    PushString(L, LowerCaseName(key, name));
    GetTable(L, -2);
    // A missing label reads as nil and so gives -1, like a missing table.
    int position = GetValueType(L, -1) == VMT_NUMBER ? ToInt32Saturated(GetNumber(L, -1)) : -1;
    SetStackTop(L, -3);
    return position;
}
