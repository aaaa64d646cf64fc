// Console and debug output and input.
#include <cstdio>
#include <string>

#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/console_text.h"
#include "core/vm/interp.h"
#include "core/vm/switch_arg.h"
#include "libs/system/system_library.h"
#include "platform/console_line.h"

namespace {

// The text is printed as it stands, with its length: never as a format, and
// never through a printf count that a long text would overflow.
int Print(vcState* L, bool newline) {
    CheckArgCount(L, 1, -1, 0, 0);
    std::string text;
    if (vcErrorCode err = JoinArgumentsText(L, &text)) return err;
    if (newline) text.push_back('\n');
    PrintTextToConsole(text.data(), text.size());
    if (!newline) std::fflush(stdout);
    return 0;
}

int Prompt(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    size_t length = 0;
    const char* prompt = CheckLString(L, 1, &length);
    if (length) {
        PrintTextToConsole(prompt, length);
        std::fflush(stdout);
    }
    char* line = nullptr;
    if (vcErrorCode err = ReadConsoleLine(stdin, !GetUtf8Mode(), &line)) {
        // Interrupted by a termination signal: the script ends as with End.
        if (err == ERR_USERABORT) SetQuitRequested(1);
        return err;
    }
    PushString(L, line);
    FreeHostMem(line);
    return 1;
}

bool NoDebug() { return PlayerSettings()->noDebug != 0; }

}  // namespace

int CmdConsolePrint(vcState* L) { return Print(L, true); }
int CmdConsolePrintNR(vcState* L) { return Print(L, false); }

int CmdDebugPrint(vcState* L) {
    if (NoDebug()) return 0;
    return Print(L, true);
}

int CmdDebugPrintNR(vcState* L) {
    if (NoDebug()) return 0;
    return Print(L, false);
}

int CmdConsolePrompt(vcState* L) { return Prompt(L); }

int CmdDebugPrompt(vcState* L) {
    if (NoDebug()) {
        PushString(L, "");
        return 1;
    }
    return Prompt(L);
}

int CmdDebugOutput(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    uint32_t on = ArgIsTrue(L, 1) ? 1 : 0;
    PlayerSettings()->debugOutput = on;
    GetInterpState()->debugOutput = static_cast<uint8_t>(on);
    return 0;
}
