#include "libs/system/system_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/interp.h"
#include "libs/locale/locale_catalog.h"
#include "libs/system/system_clock.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_constants.h"
#include "libs/system/timer_objects.h"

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
    {"ListItems", CmdListItems},
    {"TableItems", CmdTableItems},
    {"IsTableEmpty", CmdIsTableEmpty},
    {"InsertItem", CmdInsertItem},
    {"RemoveItem", CmdRemoveItem},
    {"Concat", CmdConcat},
    {"Pack", CmdPack},
    {"Unpack", CmdUnpack},
    {"NextItem", CmdNextItem},
    {"Pairs", CmdPairs},
    {"IPairs", CmdIPairs},
    {"ForEach", CmdForEach},
    {"ForEachI", CmdForEachI},
    {"CopyTable", CmdCopyTable},
    {"RawGet", CmdRawGet},
    {"RawSet", CmdRawSet},
    {"RawEqual", CmdRawEqual},
    {"GetMetaTable", CmdGetMetaTable},
    {"SetMetaTable", CmdSetMetaTable},
    {"HaveItem", CmdHaveItem},
    {"IsNil", CmdIsNil},
    {"GetType", CmdGetType},
    {"IIf", CmdIIf},
    {"IncreasePointer", CmdIncreasePointer},
    {"DecreasePointer", CmdDecreasePointer},
    {"CollectGarbage", CmdCollectGarbage},
    {"GCInfo", CmdGCInfo},
    {"Sort", CmdSort},
    {"StartTimer", CmdStartTimer},
    {"StopTimer", CmdStopTimer},
    {"PauseTimer", CmdPauseTimer},
    {"ResumeTimer", CmdResumeTimer},
    {"ResetTimer", CmdResetTimer},
    {"GetTimer", CmdGetTimer},
    {"WaitTimer", CmdWaitTimer},
    {"Wait", CmdWait},
    {"GetDate", CmdGetDate},
    {"GetTime", CmdGetTime},
    {"GetWeekday", CmdGetWeekday},
    {"GetDateNum", CmdGetDateNum},
    {"GetTimestamp", CmdGetTimestamp},
    {"GetTimeZone", CmdGetTimeZone},
    {"MakeDate", CmdMakeDate},
    {"ParseDate", CmdParseDate},
    {"ValidateDate", CmdValidateDate},
    {"CompareDates", CmdCompareDates},
    {"DateToTimestamp", CmdDateToTimestamp},
    {"TimestampToDate", CmdTimestampToDate},
    {"DateToUTC", CmdDateToUTC},
    {"UTCToDate", CmdUTCToDate},
    {"HavePlugin", CmdHavePlugin},
    {"LoadPlugin", CmdLoadPlugin},
    {"EnablePlugin", CmdEnablePlugin},
    {"DisablePlugin", CmdDisablePlugin},
    {"GetPlugins", CmdGetPlugins},
    {"HaveObject", CmdHaveObject},
    {"GetObjects", CmdGetObjects},
    {"GetObjectType", CmdGetObjectType},
    {"HaveObjectData", CmdHaveObjectData},
    {"GetObjectData", CmdGetObjectData},
    {"SetObjectData", CmdSetObjectData},
    {"ClearObjectData", CmdClearObjectData},
    {"CopyObjectData", CmdCopyObjectData},
    {"GetSystemInfo", CmdGetSystemInfo},
    {"GetSystemLanguage", CmdGetSystemLanguage},
    {"GetSystemCountry", CmdGetSystemCountry},
    {"GetLanguageInfo", CmdGetLanguageInfo},
    {"GetCountryInfo", CmdGetCountryInfo},
    {"GetApplicationInfo", CmdGetApplicationInfo},
    {"GetMemoryInfo", CmdGetMemoryInfo},
    {"GetConstant", CmdGetConstant},
    {"OpenURL", CmdOpenURL},
    {"Beep", CmdBeep},
    {"ShowNotification", CmdShowNotification},
    {"OpenCatalog", CmdOpenCatalog},
    {"GetCatalogString", CmdGetCatalogString},
    {"CloseCatalog", CmdCloseCatalog},
    {"SystemRequest", CmdSystemRequest},
    {"ListRequest", CmdListRequest},
    {"StringRequest", CmdStringRequest},
    {"ColorRequest", CmdColorRequest},
    {"FontRequest", CmdFontRequest},
    {"PathRequest", CmdPathRequest},
    {"FileRequest", CmdFileRequest},
    {"PeekClipboard", CmdPeekClipboard},
    {"GetClipboard", CmdGetClipboard},
    {"SetClipboard", CmdSetClipboard},
    {"ClearClipboard", CmdClearClipboard},
    {"SavePrefs", CmdSavePrefs},
    {"LoadPrefs", CmdLoadPrefs},
    {"DeletePrefs", CmdDeletePrefs},
    {"ImageRequest", CmdNotOnThisPlatform},
    {"PermissionRequest", CmdNotOnThisPlatform},
    {"ReadRegistryKey", CmdNotOnThisPlatform},
    {"WriteRegistryKey", CmdNotOnThisPlatform},
    {"CreateShortcut", CmdNotOnThisPlatform},
    {"GetIconProperties", CmdNotOnThisPlatform},
    {"SetIconProperties", CmdNotOnThisPlatform},
    {"SetWBIcon", CmdNotOnThisPlatform},
    {"OpenAmigaGuide", CmdNotOnThisPlatform},
    {"CloseAmigaGuide", CmdNotOnThisPlatform},
    {"SetTrayIcon", CmdNotOnThisPlatform},
    {"GetShortcutPath", CmdNotOnThisPlatform},
    {"ShowToast", CmdNotOnThisPlatform},
    {"ShowRinghioMessage", CmdNotOnThisPlatform},
    {"GetApplicationList", CmdNotOnThisPlatform},
    {"SendApplicationMessage", CmdNotOnThisPlatform},
    {"ChangeApplicationIcon", CmdNotOnThisPlatform},
    {"PerformSelector", CmdNotOnThisPlatform},
    {"Vibrate", CmdNotOnThisPlatform},
    {"CallJavaMethod", CmdNotOnThisPlatform},
    {nullptr, nullptr},
};

vcSystemLibState& LibState() {
    static vcSystemLibState state = {0, 1, 0, nullptr, "", ""};
    return state;
}

}  // namespace

vcSystemLibState* GetSystemLibState() { return &LibState(); }

void ResetSystemLibState() {
    OSCloseCatalog(LibState().systemCatalog);
    LibState() = {0, 1, 0, nullptr, "", ""};
}

vcErrorCode OpenSystemLibrary(vcState* L) {
    LibState().singleMusicMode = 1;
    vcInterpState* interp = GetInterpState();
    interp->lastErrorCommand = CmdGetLastError;
    interp->invokeScriptErrorHandler = InvokeScriptErrorHandler;
    // Relative timestamps count from here on.
    SystemClock().startTime();
    RegisterLibrary(L, "system", kSystemCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kSystemCommands, "system")) return err;
    RegisterConstants(L, GetSystemConstants(), 0);
    return RegisterObjectList(&GetTimerObjectState()->timerList);
}

void FreeSystemLibraryData(vcState* L) {
    FreeAllTimerObjects(L);
    OSCloseCatalog(LibState().systemCatalog);
    LibState().systemCatalog = nullptr;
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
