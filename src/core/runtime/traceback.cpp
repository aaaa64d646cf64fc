/*
 * Finds out which function, source and line a script is at, and lets native code call script
 * functions. RecordErrorPosition takes over the VM's error line and has FindCurrentFunctionName
 * fill the shared traceback record from the call levels. GetCurrentSourceName and
 * GetCurrentSourceLine only read that record, so it must be filled before they are asked.
 */
#include "core/runtime/traceback.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "core/applet/applet.h"
#include "core/applet/include_map.h"
#include "core/errors/error_report.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/registry_values.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/debug.h"
#include "core/vm/errors.h"

namespace {

// A recorded name equal to this text counts as not found yet. Any other name stops the search, so
// the record must hold this text again before a new one.
constexpr const char* NO_FUNCTION = "----";

// The spelling of a command in its library's table.
const char* RegisteredCommandName(const char* name) {
    // The comparison ignores case, and the first match in list order wins. Both arrays end at an
    // entry with a null name.
    for (const vcLibraryEntry* e = GetLibraryRegistry()->libraryList; e; e = e->next) {
        for (const vcCommandRow* r = e->rows; r && r->name; ++r)
            if (!strcasecmp(r->name, name)) return r->name;
        for (const vcCommandEntry* c = e->commands; c && c->name; ++c)
            if (!strcasecmp(c->name, name)) return c->name;
    }
    return name;
}

bool IsNoneScript(vcState* L) {
    const char* script = GetRegistryString(L, "script");
    return !script || std::strcmp(script, ":none:") == 0;
}

const vcApplet* CurrentApplet(vcState* L) { return static_cast<const vcApplet*>(GetRegistryUserData(L, "applet")); }

const char* RecordedChunkName() {
    const char* source = GetTracebackInfo()->currentSourceName;
    // A source starting with '?' stands for no known chunk and is looked up as an empty name.
    return source[0] == '?' ? "" : source;
}

void RecordErrorPosition(vcState* L) {
    vcTracebackInfo* info = GetTracebackInfo();
    // Must come before the walk, which fills in a line only while errorLine is -1.
    info->errorLine = GetVMErrorState()->errorLine;
    FindCurrentFunctionName(L);
}

}  // namespace

int FindCurrentFunctionName(vcState* L) {
    vcTracebackInfo* info = GetTracebackInfo();
    vcDebugInfo ar;
    if (!GetStack(L, 0, &ar)) return 0;
    bool haveSource = false;
    // Walks outwards from the innermost level and keeps the first usable source and the first
    // usable name. They may come from different levels: a command can give the name and the script
    // function that called it the source.
    for (int level = 0; GetStack(L, level, &ar); ++level) {
        GetInfo(L, "Sn", &ar);
        if (!haveSource && ar.source && ar.source[0] != '=' && ar.source[0] != '?') {
            CopyStringBounded(info->currentSourceName, sizeof info->currentSourceName, ar.source);
            haveSource = true;
        }
        if (std::strcmp(info->currentFunctionName, NO_FUNCTION) == 0) {
            const char* name = nullptr;
            bool named = ar.namewhat && ar.namewhat[0];
            if (ar.what && std::strcmp(ar.what, "C") == 0) {
                // A command level without a name sets nothing, so the next level out is tried;
                // tail-call levels are passed over in the same way.
                if (named && ar.name) name = RegisteredCommandName(ar.name);
            } else if (ar.what && std::strcmp(ar.what, "tail") != 0) {
                name = named ? (ar.name ? ar.name : "anonymous") : "<<unnamed>>";
            }
            if (name) CopyStringBounded(info->currentFunctionName, sizeof info->currentFunctionName, name);
        }
    }
    // The line of the innermost script level: the caller of a raising
    // command, or the function itself when the interpreter raises a code
    // that a command returned.
    for (int level = 0; info->errorLine == -1 && GetStack(L, level, &ar); ++level) {
        GetInfo(L, "l", &ar);
        // A level that has no line gives -1, which keeps the loop going to the next one.
        info->errorLine = ar.currentLine;
    }
    return 1;
}

const char* GetCurrentSourceName(vcState* L) {
    if (!IsNoneScript(L)) return GetRegistryString(L, "script");
    const vcApplet* applet = CurrentApplet(L);
    const char* fileName = nullptr;
    // Without a script name the file comes from the include map; a negative result means the line
    // is not covered.
    if (applet && MapIncludeLine(applet, RecordedChunkName(), GetTracebackInfo()->errorLine, &fileName) >= 0)
        return fileName;
    return "---";
}

int32_t GetCurrentSourceLine(vcState* L) {
    const int32_t errorLine = GetTracebackInfo()->errorLine;
    const vcApplet* applet = CurrentApplet(L);
    if (IsNoneScript(L)) return applet ? MapIncludeLine(applet, RecordedChunkName(), errorLine, nullptr) : -1;
    const char* script = GetRegistryString(L, "script");
    // beginline is the line counted as 1: with errorLine 12 and beginline 3 the result is 12 + 1 -
    // 3 = 10. The sum is kept in 64 bits so that it cannot overflow on the way.
    int64_t line = int64_t(errorLine) + 1 - int64_t(GetRegistryNumber(L, "beginline"));
    for (const vcIncludeEntry* e = applet ? applet->includeMap : nullptr; e; e = e->next)
        if (!strcasecmp(e->fileName, script)) line += int64_t(e->lastLine) - e->firstLine;
    return static_cast<int32_t>(line);
}

vcErrorCode CallScriptFunction(vcState* L, const char* name, int results, int count, ...) {
    if (!L) return 0;
    char lower[VC_CONSTANT_NAME_SIZE];
    char cut[64];
    CopyStringBounded(cut, sizeof cut, name);
    PushString(L, LowerCaseName(lower, cut));
    // Replaces the name with the global's value; the arguments then go on top of it, as
    // CallFunction expects.
    GetTable(L, VM_GLOBALSINDEX);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        // The type word decides how the next value is read, and nothing checks it. A wrong word
        // also spoils the arguments after it.
        switch (va_arg(args, int)) {
        case SCRIPTARG_INT: PushNumber(L, va_arg(args, int32_t)); break;
        case SCRIPTARG_UINT: PushNumber(L, va_arg(args, uint32_t)); break;
        case SCRIPTARG_STRING: PushString(L, va_arg(args, const char*)); break;
        case SCRIPTARG_POINTER: PushLightUserData(L, va_arg(args, void*)); break;
        case SCRIPTARG_OBJECTID: {
            const vcObjectId* id = va_arg(args, const vcObjectId*);
            // A non-null pointer takes precedence over the number.
            if (id->pointer) PushLightUserData(L, id->pointer);
            else PushNumber(L, id->number);
            break;
        }
        // Takes SCRIPTARG_NIL and unknown words. No value is read for them, so none may follow.
        default: PushNil(L); break;
        }
    }
    va_end(args);
    return CallFunction(L, count, results);
}

void InstallTracebackServices() {
    // Filled by position. The first and the last function have the same signature, so swapping
    // them would still compile.
    vcScriptPositionServices positions = {FindCurrentFunctionName, GetCurrentSourceName, GetCurrentSourceLine};
    SetScriptPositionServices(&positions);
    GetVMErrorState()->services.recordErrorPosition = RecordErrorPosition;
}
