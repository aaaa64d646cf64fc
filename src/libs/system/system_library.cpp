#include "libs/system/system_library.h"

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/interp.h"

namespace {

const vcCommandEntry kSystemCommands[] = {
    {"RaiseOnError", CmdRaiseOnError},
    {"ExitOnError", CmdExitOnError},
    {"Error", CmdError},
    {"Assert", CmdAssert},
    {"GetLastError", CmdGetLastError},
    {"GetErrorName", CmdGetErrorName},
    {"DebugOutput", CmdDebugOutput},
    {"ConsolePrint", CmdConsolePrint},
    {"ConsolePrintNR", CmdConsolePrintNR},
    {"DebugPrint", CmdDebugPrint},
    {"DebugStr", CmdDebugPrint},
    {"DebugVal", CmdDebugPrint},
    {"DebugPrintNR", CmdDebugPrintNR},
    {"ConsolePrompt", CmdConsolePrompt},
    {"DebugPrompt", CmdDebugPrompt},
    {"End", CmdEnd},
    {"EnableLineHook", CmdEnableLineHook},
    {"DisableLineHook", CmdDisableLineHook},
    {"LegacyControl", CmdLegacyControl},
    {"IsUnicode", CmdIsUnicode},
    {"GetVersion", CmdGetVersion},
    {"GetProgramInfo", CmdGetProgramInfo},
    {"GetCommandLine", CmdGetCommandLine},
    {"GetFileArgument", CmdGetFileArgument},
    {nullptr, nullptr},
};

vcSystemLibState& LibState() {
    static vcSystemLibState state = {0, 1, 0};
    return state;
}

}  // namespace

vcSystemLibState* GetSystemLibState() { return &LibState(); }

void ResetSystemLibState() { LibState() = {0, 1, 0}; }

vcErrorCode OpenSystemLibrary(vcState* L) {
    LibState().singleMusicMode = 1;
    vcInterpState* interp = GetInterpState();
    interp->lastErrorCommand = CmdGetLastError;
    interp->invokeScriptErrorHandler = InvokeScriptErrorHandler;
    RegisterLibrary(L, "system", kSystemCommands, 0);
    return AddLibraryEntry(kSystemCommands, "system");
}

void FreeSystemLibraryData(vcState* L) {
    vcInterpState* interp = GetInterpState();
    if (interp->errorHandlerRef != -1 && L) ReleaseRef(L, VM_REGISTRYINDEX, interp->errorHandlerRef);
    interp->errorHandlerRef = -1;
}

bool ArgIsTrue(vcState* L, int index) {
    if (GetValueType(L, index) == VMT_BOOLEAN) return GetBoolean(L, index) != 0;
    return GetNumber(L, index) != 0;
}

const char* GetHostCpuName() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__powerpc64__)
    return "ppc64";
#elif defined(__powerpc__)
    return "ppc";
#elif defined(__riscv)
    return "riscv";
#else
    return "unknown";
#endif
}
