#include "libs/string/string_library.h"

#include <cstdio>

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"

namespace {

const vcCommandEntry kStringCommands[] = {
    {"ToString", CmdToString},
    {nullptr, nullptr},
};

}  // namespace

void PushValueText(vcState* L, int index) {
    if (CallMetaMethod(L, index, "__tostring")) return;
    const char* kind = nullptr;
    switch (GetValueType(L, index)) {
    case VMT_NIL: PushString(L, "Nil"); return;
    case VMT_BOOLEAN: PushString(L, GetBoolean(L, index) ? "true" : "false"); return;
    case VMT_NUMBER: {
        char text[64];
        std::snprintf(text, sizeof text, "%.14g", GetNumber(L, index));
        PushString(L, text);
        return;
    }
    case VMT_STRING: PushValue(L, index); return;
    case VMT_TABLE: kind = "Table"; break;
    case VMT_FUNCTION: kind = "Function"; break;
    case VMT_USERDATA:
    case VMT_LIGHTUSERDATA: kind = "UserData"; break;
    case VMT_THREAD: kind = "Thread"; break;
    default: PushString(L, "Nil"); return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s: %p", kind, GetPointer(L, index));
    PushString(L, text);
}

int CmdToString(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushValueText(L, 1);
    return 1;
}

vcErrorCode OpenStringLibrary(vcState* L) {
    RegisterLibrary(L, "string", kStringCommands, 0);
    return AddLibraryEntry(kStringCommands, "string");
}
