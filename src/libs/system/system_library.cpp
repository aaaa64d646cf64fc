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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kSystemCommandDocs[] = {
    {"RaiseOnError", "function or Nil", "", "", nullptr},
    {"ExitOnError", "enable", "", "", nullptr},
    {"Error", "message", "", "1239", nullptr},
    {"Assert", "value[, message]", "", "1493", nullptr},
    {"GetLastError", "", "the code the last command failed with, 0 for none", "", nullptr},
    {"GetErrorName", "code", "its message", "", nullptr},
    {"DebugOutput", "enable", "", "", nullptr},
    {"ConsolePrint", "values (at least one)", "", "", nullptr},
    {"ConsolePrintNR", "values (at least one)", "", "", nullptr},
    {"DebugPrint", "values (at least one)", "", "", nullptr},
    {"DebugStr", "values (at least one)", "", "", nullptr},
    {"DebugVal", "values (at least one)", "", "", nullptr},
    {"DebugPrintNR", "values (at least one)", "", "", nullptr},
    {"ConsolePrompt", "prompt", "the line typed", "", nullptr},
    {"DebugPrompt", "prompt", "the line typed", "", nullptr},
    {"End", "[exit code = 0]", "", "", nullptr},
    {"EnableLineHook", "", "", "", nullptr},
    {"DisableLineHook", "", "", "", nullptr},
    {"LegacyControl", "name, value", "", "1222", nullptr},
    {"IsUnicode", "", "1 in UTF-8 mode, else 0", "", nullptr},
    {"GetVersion", "", "table: application, version, version_date, kernel, kernel_date, beta, platform, bigendian, cpu, plugins", "", nullptr},
    {"GetProgramInfo", "", "#PRGTYPE_APPLET or #PRGTYPE_SCRIPT, applet path, program path; or #PRGTYPE_PROGRAM and its path", "", nullptr},
    {"GetCommandLine", "", "table of {arg, param} (the options the player did not know), their count, 1", "", nullptr},
    {"GetFileArgument", "", "the file argument of the command line (the applet or file named on it)", "", nullptr},
    {"ListItems", "t", "list length", "", nullptr},
    {"TableItems", "t", "number of all pairs of the table", "", nullptr},
    {"IsTableEmpty", "t", "True when the table has no pair", "", nullptr},
    {"InsertItem", "t, value, pos = -1", "", "", nullptr},
    {"RemoveItem", "t, pos = -1", "the removed value; nothing for an empty list", "", nullptr},
    {"Concat", "t, separator = empty string, first = 0, last = 0", "string", "1197", nullptr},
    {"Pack", "values... (any number, none included)", "a new table t[0 ...] holding the arguments in order", "", nullptr},
    {"Unpack", "t", "the list entries as separate results", "1135", nullptr},
    {"NextItem", "t, key = Nil", "the next key and its value, or Nil alone at the end", "", nullptr},
    {"Pairs", "t", "NextItem, t and Nil, for a generic for", "", nullptr},
    {"IPairs", "t[, index]", "the iterator, t and 0, for a generic for", "", nullptr},
    {"ForEach", "t, function, userdata", "the first non-Nil result of the function, or nothing", "", nullptr},
    {"ForEachI", "t, function, userdata", "as ForEach", "", nullptr},
    {"CopyTable", "t, shallow = False", "a new table", "", nullptr},
    {"RawGet", "t, key", "t[key] without metamethods", "", nullptr},
    {"RawSet", "t, key, value", "t", "", nullptr},
    {"RawEqual", "a, b", "True when primitively equal", "", nullptr},
    {"GetMetaTable", "value", "the metatable's __metatable field when present, else the metatable, or Nil", "", nullptr},
    {"SetMetaTable", "t, metatable or Nil", "t", "1237, 1238", nullptr},
    {"HaveItem", "t, key", "True when t holds a non-Nil value under the key; a string key is lower-cased first (HaveItem(t, \"NORTH\") looks for \"north\")", "", nullptr},
    {"IsNil", "value", "True for Nil", "", nullptr},
    {"GetType", "value", "its type code (#NIL, #NUMBER, #STRING, #TABLE, #FUNCTION, ...)", "", nullptr},
    {"IIf", "condition, a, b", "a when the condition is true, else b", "", nullptr},
    {"IncreasePointer", "pointer, n", "pointer + n", "", nullptr},
    {"DecreasePointer", "pointer, n", "pointer - n", "", nullptr},
    {"CollectGarbage", "[threshold = 0]", "", "", nullptr},
    {"GCInfo", "", "kilobytes in use, current threshold in kilobytes", "", nullptr},
    {"Sort", "t[, function]", "", "", nullptr},
    {"StartTimer", "id", "automatic id when id is Nil", "", nullptr},
    {"StopTimer", "id", "", "1181", nullptr},
    {"PauseTimer", "id", "", "1181", nullptr},
    {"ResumeTimer", "id", "", "1181", nullptr},
    {"ResetTimer", "id[, milliseconds = 0]", "", "1181", nullptr},
    {"GetTimer", "id", "elapsed milliseconds", "1181", nullptr},
    {"WaitTimer", "id, milliseconds[, reset = True]", "", "1181", nullptr},
    {"Wait", "duration[, unit = #TICKS]", "", "", nullptr},
    {"GetDate", "[kind = #DATELOCALNATIVE]", "the current date as text in the form of the kind", "1055", nullptr},
    {"GetTime", "[withseconds = False]", "the local time as hh:mm, or hh:mm:ss", "", nullptr},
    {"GetWeekday", "", "the current day of the week as its full name in the environment locale's language", "", nullptr},
    {"GetDateNum", "kind (#DATEYEAR, #DATEMONTH, #DATEDAY, ...)", "that part of the current date (0 for any other kind)", "", nullptr},
    {"GetTimestamp", "[absolute = False]", "seconds since the start (or since 1970 with absolute True)", "", nullptr},
    {"GetTimeZone", "", "the offset of local time in minutes west of UTC", "", nullptr},
    {"MakeDate", "table with the fields mday, mon, year, hour, min, sec", "the date string", "", nullptr},
    {"ParseDate", "date", "table {mday, mon, year, hour, min, sec}", "1285", nullptr},
    {"ValidateDate", "date string", "True when it parses and is a valid date and time, else False", "", nullptr},
    {"CompareDates", "a, b, dateonly = False", "0 when equal, 1 when a is later than b, 2 when a is earlier", "", nullptr},
    {"DateToTimestamp", "local date string, daylightsaving = -1", "seconds since 1970-01-01 00:00:00 UTC", "", nullptr},
    {"TimestampToDate", "timestamp, utc = False", "a date string", "", nullptr},
    {"DateToUTC", "local date string, daylightsaving = -1", "the same moment as a UTC date string", "", nullptr},
    {"UTCToDate", "UTC date string", "the same moment as a local date string", "", nullptr},
    {"HavePlugin", "name, version = 0, revision = 0", "available, loaded", "", nullptr},
    {"LoadPlugin", "file[, options]", "", "1520", nullptr},
    {"EnablePlugin", "name", "", "1531", nullptr},
    {"DisablePlugin", "name", "", "1531", nullptr},
    {"GetPlugins", "", "table of the plugins with their names, versions and capabilities", "", nullptr},
    {"HaveObject", "type, id", "True when the object exists", "", nullptr},
    {"GetObjects", "type", "table t[0 ...] of the ids of all objects of the type, and their number", "", nullptr},
    {"GetObjectType", "automatic id (light user data)", "the type code of that object, -1 when none", "", nullptr},
    {"HaveObjectData", "type, id, key", "True when the object holds data under the key", "1041", nullptr},
    {"GetObjectData", "type, id, key", "the value stored under the key", "1041, 1496", nullptr},
    {"SetObjectData", "type, id, key, value", "", "1041", nullptr},
    {"ClearObjectData", "type, id, key", "", "1041, 1496", nullptr},
    {"CopyObjectData", "source type, source id, target type, target id, overwrite = True", "", "1041", nullptr},
    {"GetSystemInfo", "", "table describing the system", "", nullptr},
    {"GetSystemLanguage", "", "a #LANGUAGE_... number", "", nullptr},
    {"GetSystemCountry", "", "a #COUNTRY_... number", "", nullptr},
    {"GetLanguageInfo", "language (#LANGUAGE_...)", "table {code, name}", "", nullptr},
    {"GetCountryInfo", "country (#COUNTRY_...)", "table {alpha2, alpha3}", "", nullptr},
    {"GetApplicationInfo", "", "table {title, version, copyright, author, description, identifier}", "", nullptr},
    {"GetMemoryInfo", "kind", "free memory in bytes", "1055", nullptr},
    {"GetConstant", "name", "the constant's value (string or number)", "1018, 1055, 1042", nullptr},
    {"OpenURL", "url", "", "", nullptr},
    {"Beep", "[kind = #BEEPSYSTEM]", "", "", nullptr},
    {"ShowNotification", "title, text[, options]", "", "", "icon, timeout, nosound"},
    {"OpenCatalog", "name, version = 0", "", "", nullptr},
    {"GetCatalogString", "id, default", "text", "", nullptr},
    {"CloseCatalog", "", "", "", nullptr},
    {"SystemRequest", "title, body, buttons[, icon = #REQICON_NONE]", "the number of the chosen button (the last one answers 0)", "", nullptr},
    {"ListRequest", "title, body, choices[, default = -1]", "index of the chosen entry, -1 when cancelled", "1055", nullptr},
    {"StringRequest", "title, body[, default[, type = #ALL[, maximum length = 0[, password = False]]]]", "text, and 1 when confirmed or 0 when cancelled", "1055", nullptr},
    {"ColorRequest", "title[, default colour = -1]", "the chosen colour, -1 when cancelled", "", nullptr},
    {"FontRequest", "title[, default font = \"\"[, flags = 0]]", "table describing the chosen font (empty name when cancelled)", "", nullptr},
    {"PathRequest", "title[, mode = #REQ_NORMAL[, default path]]", "the chosen folder, \"\" when cancelled", "1055", nullptr},
    {"FileRequest", "title[, filter = \"\"[, mode = #REQ_NORMAL[, directory[, file]]]]", "the chosen path, \"\" when cancelled (with #REQ_MULTISELECT a table of paths)", "1055", nullptr},
    {"PeekClipboard", "", "the format of the contents (#CLIPBOARD_...)", "", nullptr},
    {"GetClipboard", "", "format, then the text or a new brush id", "", nullptr},
    {"SetClipboard", "format, data", "", "1055", nullptr},
    {"ClearClipboard", "", "", "", nullptr},
    {"SavePrefs", "table", "", "", nullptr},
    {"LoadPrefs", "table", "", "", nullptr},
    {"DeletePrefs", "", "", "", nullptr},
    {"ImageRequest", "any", "", "1288", nullptr},
    {"PermissionRequest", "any", "", "1288", nullptr},
    {"ReadRegistryKey", "any", "", "1288", nullptr},
    {"WriteRegistryKey", "any", "", "1288", nullptr},
    {"CreateShortcut", "any", "", "1288", nullptr},
    {"GetIconProperties", "any", "", "1288", nullptr},
    {"SetIconProperties", "any", "", "1288", nullptr},
    {"SetWBIcon", "any", "", "1288", nullptr},
    {"OpenAmigaGuide", "any", "", "1288", nullptr},
    {"CloseAmigaGuide", "any", "", "1288", nullptr},
    {"SetTrayIcon", "any", "", "1288", nullptr},
    {"GetShortcutPath", "any", "", "1288", nullptr},
    {"ShowToast", "any", "", "1288", nullptr},
    {"ShowRinghioMessage", "any", "", "1288", nullptr},
    {"GetApplicationList", "any", "", "1288", nullptr},
    {"SendApplicationMessage", "any", "", "1288", nullptr},
    {"ChangeApplicationIcon", "any", "", "1288", nullptr},
    {"PerformSelector", "any", "", "1288", nullptr},
    {"Vibrate", "any", "", "1288", nullptr},
    {"CallJavaMethod", "any", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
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
    if (vcErrorCode err = AddLibraryEntry(kSystemCommands, "system", kSystemCommandDocs)) return err;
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
