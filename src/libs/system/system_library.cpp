/*
 * Connects the system library to the interpreter and takes it down again. One static table ties
 * the script names to their C++ functions, and OpenSystemLibrary installs it after setting the
 * hooks that the interpreter core and the placement store call, then adds the constants and the
 * timer list. The state lives in shared objects reached through accessor functions, not in the
 * vcState, so the commands in other files work on the same open catalog and timers.
 * FreeSystemLibraryData releases what scripts left behind, while ResetSystemLibState puts the
 * library's own fields back to their starting values.
 */
#include "libs/system/system_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/interp.h"
#include "display/events/system_clock.h"
#include "display/lifecycle/placement_store.h"
#include "libs/locale/locale_catalog.h"
#include "libs/system/prefs_file.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_constants.h"
#include "libs/system/timer_objects.h"
#include "platform/requesters/requesters.h"

namespace {

// A row gives the script name, the function, then texts for the arguments, the results, the error
// codes and the option fields; the last is null unless the command takes an options table, as
// ShowNotification does. The texts enforce nothing: each command checks its own arguments, so a
// changed default or count has to be changed in both places. For example "version = 0" of
// OpenCatalog matches the OptNumber default in CmdOpenCatalog. Several names may share a function,
// as DebugPrint, DebugStr and DebugVal do. OpenCommandTable gets no count, so the row of null
// pointers must stay last.
const vcCommandRow kSystemCommands[] = {
    {"RaiseOnError", CmdRaiseOnError, "function or Nil", "", "", nullptr},
    {"ExitOnError", CmdExitOnError, "enable", "", "", nullptr},
    {"Error", CmdError, "message", "", "1239", nullptr},
    {"Assert", CmdAssert, "value", "", "1493", nullptr},
    {"GetLastError", CmdGetLastError, "", "the code the last command failed with, 0 for none", "", nullptr},
    {"GetErrorName", CmdGetErrorName, "code", "its message", "", nullptr},
    {"DebugOutput", CmdDebugOutput, "enable", "", "", nullptr},
    {"ConsolePrint", CmdConsolePrint, "values (at least one)", "", "", nullptr},
    {"ConsolePrintNR", CmdConsolePrintNR, "values (at least one)", "", "", nullptr},
    {"DebugPrint", CmdDebugPrint, "values (at least one)", "", "", nullptr},
    {"DebugStr", CmdDebugPrint, "values (at least one)", "", "", nullptr},
    {"DebugVal", CmdDebugPrint, "values (at least one)", "", "", nullptr},
    {"DebugPrintNR", CmdDebugPrintNR, "values (at least one)", "", "", nullptr},
    {"ConsolePrompt", CmdConsolePrompt, "prompt", "the line typed", "", nullptr},
    {"DebugPrompt", CmdDebugPrompt, "prompt", "the line typed", "", nullptr},
    {"End", CmdEnd, "[exit code = 0]", "", "", nullptr},
    {"EnableLineHook", CmdEnableLineHook, "", "", "", nullptr},
    {"DisableLineHook", CmdDisableLineHook, "", "", "", nullptr},
    {"LegacyControl", CmdLegacyControl, "name, value", "", "1222", nullptr},
    {"IsUnicode", CmdIsUnicode, "", "1 in UTF-8 mode, else 0", "", nullptr},
    {"GetVersion", CmdGetVersion, "", "table: application, version, version_date, kernel, kernel_date, beta, platform, bigendian, cpu, plugins", "", nullptr},
    {"GetProgramInfo", CmdGetProgramInfo, "", "#PRGTYPE_APPLET or #PRGTYPE_SCRIPT, applet path, program path; or #PRGTYPE_PROGRAM and its path", "", nullptr},
    {"GetCommandLine", CmdGetCommandLine, "", "table of {arg, param} (the options the player did not know), their count, 1", "", nullptr},
    {"GetFileArgument", CmdGetFileArgument, "", "the file argument of the command line (the applet or file named on it)", "", nullptr},
    {"ListItems", CmdListItems, "t", "list length", "", nullptr},
    {"TableItems", CmdTableItems, "t", "number of all pairs of the table", "", nullptr},
    {"IsTableEmpty", CmdIsTableEmpty, "t", "True when the table has no pair", "", nullptr},
    {"InsertItem", CmdInsertItem, "t, value, pos = -1", "", "", nullptr},
    {"RemoveItem", CmdRemoveItem, "t, pos = -1", "the removed value; nothing for an empty list", "", nullptr},
    {"Concat", CmdConcat, "t, separator = empty string, first = 0, last = 0", "string", "1197", nullptr},
    {"Pack", CmdPack, "values... (any number, none included)", "a new table t[0 ...] holding the arguments in order", "", nullptr},
    {"Unpack", CmdUnpack, "t", "the list entries as separate results", "1135", nullptr},
    {"NextItem", CmdNextItem, "t, key = Nil", "the next key and its value, or Nil alone at the end", "", nullptr},
    {"Pairs", CmdPairs, "t", "NextItem, t and Nil, for a generic for", "", nullptr},
    {"IPairs", CmdIPairs, "t[, index]", "the iterator, t and 0, for a generic for", "", nullptr},
    {"ForEach", CmdForEach, "t, function, userdata", "the first non-Nil result of the function, or nothing", "", nullptr},
    {"ForEachI", CmdForEachI, "t, function, userdata", "as ForEach", "", nullptr},
    {"CopyTable", CmdCopyTable, "t, shallow = False", "a new table", "", nullptr},
    {"RawGet", CmdRawGet, "t, key", "t[key] without metamethods", "", nullptr},
    {"RawSet", CmdRawSet, "t, key, value", "t", "", nullptr},
    {"RawEqual", CmdRawEqual, "a, b", "True when primitively equal", "", nullptr},
    {"GetMetaTable", CmdGetMetaTable, "value", "the metatable's __metatable field when present, else the metatable, or Nil", "", nullptr},
    {"SetMetaTable", CmdSetMetaTable, "t, metatable or Nil", "t", "1237, 1238", nullptr},
    {"HaveItem", CmdHaveItem, "t, key", "True when t holds a non-Nil value under the key; a string key is lower-cased first (HaveItem(t, \"NORTH\") looks for \"north\")", "", nullptr},
    {"IsNil", CmdIsNil, "value", "True for Nil", "", nullptr},
    {"GetType", CmdGetType, "value", "its type code (#NIL, #NUMBER, #STRING, #TABLE, #FUNCTION, ...)", "", nullptr},
    {"IIf", CmdIIf, "condition, a, b", "a when the condition is true, else b", "", nullptr},
    {"IncreasePointer", CmdIncreasePointer, "pointer, n", "pointer + n", "", nullptr},
    {"DecreasePointer", CmdDecreasePointer, "pointer, n", "pointer - n", "", nullptr},
    {"CollectGarbage", CmdCollectGarbage, "[threshold = 0]", "", "", nullptr},
    {"GCInfo", CmdGCInfo, "", "kilobytes in use, current threshold in kilobytes", "", nullptr},
    {"Sort", CmdSort, "t[, function]", "", "", nullptr},
    {"StartTimer", CmdStartTimer, "id", "automatic id when id is Nil", "", nullptr},
    {"StopTimer", CmdStopTimer, "id", "", "1181", nullptr},
    {"PauseTimer", CmdPauseTimer, "id", "", "1181", nullptr},
    {"ResumeTimer", CmdResumeTimer, "id", "", "1181", nullptr},
    {"ResetTimer", CmdResetTimer, "id[, milliseconds = 0]", "", "1181", nullptr},
    {"GetTimer", CmdGetTimer, "id", "elapsed milliseconds", "1181", nullptr},
    {"WaitTimer", CmdWaitTimer, "id, milliseconds[, reset = True]", "", "1181", nullptr},
    {"Wait", CmdWait, "duration[, unit = #TICKS]", "", "", nullptr},
    {"GetDate", CmdGetDate, "[kind = #DATELOCALNATIVE]", "the current date as text in the form of the kind", "1055", nullptr},
    {"GetTime", CmdGetTime, "[withseconds = False]", "the local time as hh:mm, or hh:mm:ss", "", nullptr},
    {"GetWeekday", CmdGetWeekday, "", "the current day of the week as its full name in the environment locale's language", "", nullptr},
    {"GetDateNum", CmdGetDateNum, "kind (#DATEYEAR, #DATEMONTH, #DATEDAY, ...)", "that part of the current date (0 for any other kind)", "", nullptr},
    {"GetTimestamp", CmdGetTimestamp, "[absolute = False]", "seconds since the start (or since 1970 with absolute True)", "", nullptr},
    {"GetTimeZone", CmdGetTimeZone, "", "the offset of local time in minutes west of UTC", "", nullptr},
    {"MakeDate", CmdMakeDate, "table with the fields mday, mon, year, hour, min, sec", "the date string", "", nullptr},
    {"ParseDate", CmdParseDate, "date", "table {mday, mon, year, hour, min, sec}", "1285", nullptr},
    {"ValidateDate", CmdValidateDate, "date string", "True when it parses and is a valid date and time, else False", "", nullptr},
    {"CompareDates", CmdCompareDates, "a, b, dateonly = False", "0 when equal, 1 when a is later than b, 2 when a is earlier", "", nullptr},
    {"DateToTimestamp", CmdDateToTimestamp, "local date string, daylightsaving = -1", "seconds since 1970-01-01 00:00:00 UTC", "", nullptr},
    {"TimestampToDate", CmdTimestampToDate, "timestamp, utc = False", "a date string", "", nullptr},
    {"DateToUTC", CmdDateToUTC, "local date string, daylightsaving = -1", "the same moment as a UTC date string", "", nullptr},
    {"UTCToDate", CmdUTCToDate, "UTC date string", "the same moment as a local date string", "", nullptr},
    {"HavePlugin", CmdHavePlugin, "name, version = 0, revision = 0", "available, loaded", "", nullptr},
    {"LoadPlugin", CmdLoadPlugin, "file[, options]", "", "1520", nullptr},
    {"EnablePlugin", CmdEnablePlugin, "name", "", "1531", nullptr},
    {"DisablePlugin", CmdDisablePlugin, "name", "", "1531", nullptr},
    {"GetPlugins", CmdGetPlugins, "", "table of the plugins with their names, versions and capabilities", "", nullptr},
    {"HaveObject", CmdHaveObject, "type, id", "True when the object exists", "", nullptr},
    {"GetObjects", CmdGetObjects, "type", "table t[0 ...] of the ids of all objects of the type, and their number", "", nullptr},
    {"GetObjectType", CmdGetObjectType, "automatic id (light user data)", "the type code of that object, -1 when none", "", nullptr},
    {"HaveObjectData", CmdHaveObjectData, "type, id, key", "True when the object holds data under the key", "1041", nullptr},
    {"GetObjectData", CmdGetObjectData, "type, id, key", "the value stored under the key", "1041, 1496", nullptr},
    {"SetObjectData", CmdSetObjectData, "type, id, key, value", "", "1041", nullptr},
    {"ClearObjectData", CmdClearObjectData, "type, id, key", "", "1041, 1496", nullptr},
    {"CopyObjectData", CmdCopyObjectData, "source type, source id, target type, target id, overwrite = True", "", "1041", nullptr},
    {"GetSystemInfo", CmdGetSystemInfo, "", "table describing the system", "", nullptr},
    {"GetSystemLanguage", CmdGetSystemLanguage, "", "a #LANGUAGE_... number", "", nullptr},
    {"GetSystemCountry", CmdGetSystemCountry, "", "a #COUNTRY_... number", "", nullptr},
    {"GetLanguageInfo", CmdGetLanguageInfo, "language (#LANGUAGE_...)", "table {code, name}", "", nullptr},
    {"GetCountryInfo", CmdGetCountryInfo, "country (#COUNTRY_...)", "table {alpha2, alpha3}", "", nullptr},
    {"GetApplicationInfo", CmdGetApplicationInfo, "", "table {title, version, copyright, author, description, identifier}", "", nullptr},
    {"GetMemoryInfo", CmdGetMemoryInfo, "kind", "free memory in bytes", "1055", nullptr},
    {"GetConstant", CmdGetConstant, "name", "the constant's value (string or number)", "1018, 1055, 1042", nullptr},
    {"OpenURL", CmdOpenURL, "url", "", "", nullptr},
    {"Beep", CmdBeep, "[kind = #BEEPSYSTEM]", "", "", nullptr},
    {"ShowNotification", CmdShowNotification, "title, text[, options]", "", "", "icon, timeout, nosound"},
    {"OpenCatalog", CmdOpenCatalog, "name, version = 0", "", "", nullptr},
    {"GetCatalogString", CmdGetCatalogString, "id, default", "text", "", nullptr},
    {"CloseCatalog", CmdCloseCatalog, "", "", "", nullptr},
    {"SystemRequest", CmdSystemRequest, "title, body, buttons[, icon = #REQICON_NONE]", "the number of the chosen button (the last one answers 0)", "", nullptr},
    {"ListRequest", CmdListRequest, "title, body, choices[, default = -1]", "index of the chosen entry, -1 when cancelled", "1055", nullptr},
    {"StringRequest", CmdStringRequest, "title, body[, default[, type = #ALL[, maximum length = 0[, password = False]]]]", "text, and 1 when confirmed or 0 when cancelled", "1055", nullptr},
    {"ColorRequest", CmdColorRequest, "title[, default colour = -1]", "the chosen colour, -1 when cancelled", "", nullptr},
    {"FontRequest", CmdFontRequest, "title[, default font = \"\"[, flags = 0]]", "table describing the chosen font (empty name when cancelled)", "", nullptr},
    {"PathRequest", CmdPathRequest, "title[, mode = #REQ_NORMAL[, default path]]", "the chosen folder, \"\" when cancelled", "1055", nullptr},
    {"FileRequest", CmdFileRequest, "title[, filter = \"\"[, mode = #REQ_NORMAL[, directory[, file]]]]", "the chosen path, \"\" when cancelled (with #REQ_MULTISELECT a table of paths)", "1055", nullptr},
    {"PeekClipboard", CmdPeekClipboard, "", "the format of the contents (#CLIPBOARD_...)", "", nullptr},
    {"GetClipboard", CmdGetClipboard, "", "format, then the text or a new brush id", "", nullptr},
    {"SetClipboard", CmdSetClipboard, "format, data", "", "1055", nullptr},
    {"ClearClipboard", CmdClearClipboard, "", "", "", nullptr},
    {"SavePrefs", CmdSavePrefs, "table", "", "", nullptr},
    {"LoadPrefs", CmdLoadPrefs, "table", "", "", nullptr},
    {"DeletePrefs", CmdDeletePrefs, "", "", "", nullptr},
    {"ImageRequest", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"PermissionRequest", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"ReadRegistryKey", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"WriteRegistryKey", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"CreateShortcut", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"GetIconProperties", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"SetIconProperties", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"SetWBIcon", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"OpenAmigaGuide", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"CloseAmigaGuide", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"SetTrayIcon", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"GetShortcutPath", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"ShowToast", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"ShowRinghioMessage", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"GetApplicationList", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"SendApplicationMessage", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"ChangeApplicationIcon", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"PerformSelector", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"Vibrate", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {"CallJavaMethod", CmdNotOnThisPlatform, "any", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Gives the same object that the catalog commands get from GetSystemLibState, so a pointer cleared
// through this reference is cleared for them as well. The result is dereferenced without a test,
// which means the accessor has to return an object at all times.
vcSystemLibState& LibState() { return *GetSystemLibState(); }

}  // namespace

// Puts only the library's own state back. Timers, the interpreter's hooks and the reference to the
// error handler are left alone; timers and that reference are the business of
// FreeSystemLibraryData.
void ResetSystemLibState() {
    // This has to come before the assignment, which overwrites the pointer; the other way round
    // the open catalog could no longer be reached through the state and would stay open.
    OSCloseCatalog(LibState().systemCatalog);
    // The values are matched to the fields by the order in which the struct declares them, so a
    // field added or moved there needs this list changed too. The closed catalog's pointer is
    // replaced by null here, so a second reset does not close it again.
    LibState() = {0, 1, 0, nullptr, "", ""};
}

// Returns 0 or the first error. The hooks are set before anything that can fail, so after a failed
// command table they are already in place, while the constants and the timer list are not
// registered.
vcErrorCode OpenSystemLibrary(vcState* L) {
    LibState().singleMusicMode = 1;
    vcInterpState* interp = GetInterpState();
    // This is the same function that the GetLastError row binds. If that row is ever given another
    // function, this pointer has to follow, or the interpreter and the scripts would mean
    // different commands.
    interp->lastErrorCommand = CmdGetLastError;
    // The interpreter core calls the script's error handler through this pointer, so it needs no
    // direct link to the library's code.
    interp->invokeScriptErrorHandler = InvokeScriptErrorHandler;
    // Relative timestamps count from here on.
    SystemClock().startTime();
    // The placement store reaches the preferences file only through these two pointers. Set them
    // as a pair, so that what one writes is in the form the other reads.
    GetPlacementStore()->read = ReadPrefsFile;
    GetPlacementStore()->write = WritePrefsFile;
    // A nonzero code stops the opening here, and the caller gets it unchanged.
    if (vcErrorCode err = OpenCommandTable(L, "system", kSystemCommands)) return err;
    // The table is static and ends with its own empty row, so no count is passed and the rows stay
    // valid after this call.
    RegisterConstants(L, GetSystemConstants(), 0);
    // The list is registered by address, not copied, so the timer state must stay in place as long
    // as the registry uses it. An error from the registration becomes the result of the whole
    // opening.
    return RegisterObjectList(&GetTimerObjectState()->timerList);
}

// Can be called more than once: the catalog pointer and the handler reference are set to their
// empty values after release, so a second call finds nothing of them to release. L may be null as
// far as the handler reference is concerned.
void FreeSystemLibraryData(vcState* L) {
    FreeAllTimerObjects(L);
    OSCloseCatalog(LibState().systemCatalog);
    // CloseCatalog, OpenCatalog and ResetSystemLibState all close whatever this pointer holds, so
    // leaving the old value would have the same catalog closed twice.
    LibState().systemCatalog = nullptr;
    vcInterpState* interp = GetInterpState();
    // The value -1 means that no handler is held. Without a state there is no registry to release
    // the reference from, so it is then only forgotten. With reference 5 and a valid L, entry 5 is
    // released and the field becomes -1.
    if (interp->errorHandlerRef != -1 && L) ReleaseRef(L, VM_REGISTRYINDEX, interp->errorHandlerRef);
    // Stands outside the condition so that the old number is dropped even when L is null;
    // otherwise it could later be released in another state's registry, where the same number may
    // belong to something else.
    interp->errorHandlerRef = -1;
}

// The choice is made when the program is compiled, so the name tells which processor it was built
// for, not which one it runs on: a 32-bit x86 build on a 64-bit machine still answers "x86". The
// result is a string literal that the caller must not change or free.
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
    // The 64-bit test has to come before the plain one, because compilers for 64-bit PowerPC
    // define __powerpc__ as well; in the other order such a build would answer "ppc".
    return "ppc64";
#elif defined(__powerpc__)
    return "ppc";
#elif defined(__riscv)
    // The macro is defined for 32-bit and 64-bit RISC-V alike, so both widths get the same name.
    return "riscv";
#else
    // Keeps the build working on other processors, and callers get a text instead of null.
    return "unknown";
#endif
}
