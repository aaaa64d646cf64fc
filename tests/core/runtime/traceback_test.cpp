/*
 * Checks how a script error position becomes a file name and line, and how native code calls a
 * script function with typed arguments. The position tests write registry values and the shared
 * traceback info, then read the answer through GetCurrentSourceName and GetCurrentSourceLine. That
 * info is global, so those tests call InitTracebackInfo before use and again at the end to keep a
 * stale line out of the next test.
 */
#include "core/runtime/traceback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/applet/applet.h"
#include "core/applet/include_map.h"
#include "core/errors/error_report.h"
#include "core/errors/traceback_info.h"
#include "core/runtime/memory.h"
#include "core/runtime/registry_values.h"
#include "core/vm/api.h"
#include "core/vm/interp_fixture.h"

namespace {

// Puts the entry at the head of the list, so the map ends up in reverse order of the calls. The
// ranges used here do not overlap, so at most one entry matches a line.
void AddInclude(vcApplet* applet, int32_t first, int32_t last, int32_t offset, const char* file, const char* chunk) {
    vcIncludeEntry* e = NewIncludeEntry(file, chunk, nullptr);
    e->firstLine = first;
    e->lastLine = last;
    e->lineOffset = offset;
    e->next = applet->includeMap;
    applet->includeMap = e;
}

TEST(Traceback, IncludedFilesReportTheirOwnNameAndLine) {
    ScopedVM vm;
    vcApplet applet{};
    AddInclude(&applet, 1, 9, 0, "main.vcs", "game");
    AddInclude(&applet, 10, 19, 4, "inc.vcs", "game");
    SetRegistryPointer(vm.L, "applet", &applet);
    SetRegistryString(vm.L, "script", ":none:");
    InitTracebackInfo();
    vcTracebackInfo* info = GetTracebackInfo();
    std::strcpy(info->currentSourceName, "game");
    struct Case {
        int32_t errorLine;
        const char* file;
        int32_t line;
    };
    const Case cases[] = {{3, "main.vcs", 3}, {12, "inc.vcs", 7}, {40, "---", -1}};
    for (const Case& c : cases) {
        info->errorLine = c.errorLine;
        EXPECT_STREQ(GetCurrentSourceName(vm.L), c.file) << c.errorLine;
        EXPECT_EQ(GetCurrentSourceLine(vm.L), c.line) << c.errorLine;
    }
    FreeIncludeMap(&applet);
    InitTracebackInfo();
}

TEST(Traceback, NamedScriptCountsFromItsBeginLine) {
    ScopedVM vm;
    SetRegistryString(vm.L, "script", "game.vcs");
    SetRegistryNumber(vm.L, "beginline", 5);
    InitTracebackInfo();
    GetTracebackInfo()->errorLine = 9;
    EXPECT_STREQ(GetCurrentSourceName(vm.L), "game.vcs");
    EXPECT_EQ(GetCurrentSourceLine(vm.L), 5);
    InitTracebackInfo();
}

std::string gSeen;
// Writes the arguments as one comma-separated text. Nil and pointers get fixed words, because an
// address would differ from run to run.
int RecordArguments(vcState* L) {
    gSeen.clear();
    for (int i = 1; i <= GetStackTop(L); ++i) {
        if (i > 1) gSeen += ",";
        gSeen += GetValueType(L, i) == VMT_NIL ? "nil" : GetValueType(L, i) == VMT_LIGHTUSERDATA ? "ptr" : GetString(L, i);
    }
    return 0;
}

int RaisingCommand(vcState* L) { return RaiseError(L, ERR_WRONGUSAGE); }
int FailingCommand(vcState*) { return ERR_WRONGUSAGE; }

TEST_F(InterpTest, CommandErrorNamesTheCallingScriptLine) {
    // main calls f on line 7, f calls the command on line 22. The command's
    // own level has no line, so the error names line 22 whether the command
    // raises or returns its code.
    const char* text = R"(
.function main
.line 7
  CLOSURE R0 f
  CALL R0 1 1
  RETURN R0 1
.function f line=20
.line 21
  GETGLOBAL R0 K"cmd"
.line 22
  CALL R0 1 1
.line 23
  RETURN R0 1
.end
.end
)";
    // The position services are global to the VM code; they are taken out again with nullptr after
    // the loop so that later tests run without them.
    InstallTracebackServices();
    for (vcCommandFn command : {RaisingCommand, FailingCommand}) {
        InitTracebackInfo();
        SetGlobalFunction("cmd", command);
        EXPECT_EQ(Run(text), ERR_WRONGUSAGE);
        EXPECT_EQ(GetTracebackInfo()->errorLine, 22) << (command == RaisingCommand ? "raises" : "returns");
    }
    SetScriptPositionServices(nullptr);
    InitTracebackInfo();
}

// The name is cut to 63 characters and lower-cased before the lookup, so 63 capitals plus
// "ignored" still find the closure stored under 63 small letters. 4000000000 does not fit a signed
// 32-bit integer and would come out negative if read as one.
TEST(CallScriptFunction, TypedArgumentsAndTheNameCut) {
    ScopedVM vm;
    std::string name(63, 'f');
    PushString(vm.L, name.c_str());
    PushNativeClosure(vm.L, RecordArguments, 0);
    SetTableRaw(vm.L, VM_GLOBALSINDEX);
    std::string longName = std::string(63, 'F') + "ignored";
    int x = 0;
    EXPECT_EQ(CallScriptFunction(vm.L, longName.c_str(), 0, 5, SCRIPTARG_INT, -2, SCRIPTARG_UINT, 4000000000u,
                                 SCRIPTARG_STRING, "s", SCRIPTARG_NIL, SCRIPTARG_POINTER, &x),
              0);
    EXPECT_EQ(gSeen, "-2,4000000000,s,nil,ptr");
    // A null state is accepted and gives 0 without a call.
    EXPECT_EQ(CallScriptFunction(nullptr, "x", 0, 0), 0);
}

}  // namespace
