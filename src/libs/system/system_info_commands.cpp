// What the system tells about itself: directories, language and country,
// the applet, free memory, constants; URLs, the bell and notifications; the
// script's own catalog; and the commands of other platforms.
#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_registry.h"
#include "core/host/program_path.h"
#include "core/runtime/constants.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/locale/locale_catalog.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_info.h"
#include "libs/system/system_library.h"
#include "platform/locale.h"
#include "platform/programs.h"
#include "platform/requesters/notifications.h"
#include "platform/requesters/requesters.h"
#include "platform/x11/platform_hooks.h"

namespace {

constexpr size_t SYSDIR_SIZE = 1024;
// These two values repeat DURATION_SHORT and DURATION_LONG of the constant table, which scripts
// pass as the timeout. They are negative, so they cannot be mistaken for a real time in
// milliseconds.
constexpr int32_t DURATION_SHORT = -1;
constexpr int32_t DURATION_LONG = -2;
constexpr int32_t SHORT_TIMEOUT_MS = 2000;
constexpr int32_t LONG_TIMEOUT_MS = 3500;

struct vcSystemInfoField {
    const char* name;
    int32_t id;
};

// Pairs each key of the GetSystemInfo table with a directory id. The program directory, id 0, has
// no row, so scripts do not get it through this table.
constexpr vcSystemInfoField kSystemInfoFields[] = {
    {"windows", 1},          {"programfiles", 2}, {"appdata", 3},          {"commonappdata", 4},
    {"mydocuments", 5},      {"userhome", 6},     {"username", 7},         {"preferences", 12},
    {"sdcard", 8},           {"externalstorage", 9}, {"internalstorage", 10}, {"appbundle", 11},
    {"tempfiles", 13},
};

// A new table of two text fields.
void PushTextPair(vcState* L, const char* key1, const char* text1, const char* key2, const char* text2) {
    NewTable(L);
    SetTableFieldString(L, key1, text1);
    SetTableFieldString(L, key2, text2);
}

}  // namespace

// The order lets the platform override both fallbacks: id 12 reaches GetPrefsDir only when
// OSGetSystemDirectory has no answer. An id that nobody knows gives 0.
int GetSystemDirectory(int32_t id, char* buffer, size_t size) {
    if (OSGetSystemDirectory(id, buffer, size)) return 1;
    if (id == SYSDIR_PREFERENCES) {
        GetPrefsDir(buffer, size);
        return 1;
    }
    if (id == SYSDIR_PROGRAM) return GetProgramDir(buffer, size, 0);
    return 0;
}

int32_t GetSystemDirectorySlot(int32_t id, char* buffer, int32_t size) {
    // The signed size is checked before the cast, since a negative one such as -1 would become a
    // huge size_t and the buffer would seem almost endless.
    if (!buffer || size <= 0) return 0;
    return GetSystemDirectory(id, buffer, size_t(size));
}

// An empty title counts as missing and is replaced by the applet's title, or by an empty string
// without an applet. The result is borrowed from the argument or the applet, so the caller must
// not free it.
const char* ScriptTitle(vcState* L, const char* title) {
    if (title && title[0]) return title;
    const vcApplet* applet = GetAppletDescriptor(L);
    return applet ? applet->title : "";
}

int CmdGetSystemInfo(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    NewTable(L);
    for (const vcSystemInfoField& f : kSystemInfoFields) {
        char path[SYSDIR_SIZE];
        // A directory that cannot be found adds no field, so the script reads Nil under that key
        // instead of an empty path.
        if (GetSystemDirectory(f.id, path, sizeof path)) SetTableFieldString(L, f.name, path);
    }
    return 1;
}

int CmdGetSystemLanguage(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, ReadLanguageFromEnv());
    return 1;
}

int CmdGetSystemCountry(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, ReadCountryFromEnv());
    return 1;
}

int CmdGetLanguageInfo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    // These placeholders reach the script if the lookup does not set the pointers, so both fields
    // hold text in either case.
    const char* code = "??";
    const char* name = "unknown";
    GetLanguageCodes(ToInt32Saturated(CheckNumber(L, 1)), &code, &name);
    PushTextPair(L, "code", code, "name", name);
    return 1;
}

int CmdGetCountryInfo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* alpha2 = "??";
    const char* alpha3 = "???";
    GetCountryCodes(ToInt32Saturated(CheckNumber(L, 1)), &alpha2, &alpha3);
    PushTextPair(L, "alpha2", alpha2, "alpha3", alpha3);
    return 1;
}

int CmdGetApplicationInfo(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    const vcApplet* applet = GetAppletDescriptor(L);
    NewTable(L);
    // Without an applet the fields become empty strings, so a script finds the same six keys
    // either way.
    SetTableFieldString(L, "title", applet ? applet->title : "");
    SetTableFieldString(L, "version", applet ? applet->versionString : "");
    SetTableFieldString(L, "copyright", applet ? applet->copyright : "");
    SetTableFieldString(L, "author", applet ? applet->author : "");
    SetTableFieldString(L, "description", applet ? applet->description : "");
    SetTableFieldString(L, "identifier", applet ? applet->identifier : "");
    return 1;
}

int CmdGetMemoryInfo(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const int32_t kind = ToInt32Saturated(CheckNumber(L, 1));
    // Chip and fast memory are one here.
    if (kind != 0 && kind != 1) return ERR_WRONGUSAGE;
    PushNumber(L, double(GetFreeMemory()));
    return 1;
}

int CmdGetConstant(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    const char* text = nullptr;
    double number = 0;
    if (vcErrorCode err = LookupConstantName(L, name, nullptr, &text, &number)) return err;
    // The text decides, not the number, because string constants carry the number 0 too:
    // AMIGAICON_NONE yields "::none", while SECONDS yields 0.
    if (text) PushString(L, text);
    else PushNumber(L, number);
    return 1;
}

int CmdOpenURL(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return OpenURLWithDesktop(CheckLString(L, 1, nullptr));
}

int CmdBeep(vcState* L) {
    CheckArgCount(L, 0, 1, 8, 0);
    // The optional kind is accepted but not read, so #BEEPERROR sounds the same as #BEEPSYSTEM.
    BeepConsole();
    return 0;
}

int CmdShowNotification(vcState* L) {
    CheckArgCount(L, 2, 3, 8, 0);
    const char* title = CheckLString(L, 1, nullptr);
    const char* text = CheckLString(L, 2, nullptr);
    int32_t icon = REQICON_NONE, timeout = 0, ignored = 0;
    // A missing or Nil third argument leaves the defaults: no icon and timeout 0.
    if (GetStackTop(L) >= 3 && GetValueType(L, 3) != VMT_NIL) {
        CheckTable(L, 3);
        GetTableFieldInt(L, 3, "icon", &icon, nullptr);
        GetTableFieldInt(L, 3, "timeout", &timeout, nullptr);
        // Read for their errors; this desktop neither mutes nor places.
        GetTableFieldInt(L, 3, "nosound", &ignored, nullptr);
        GetTableFieldInt(L, 3, "x", &ignored, nullptr);
        GetTableFieldInt(L, 3, "y", &ignored, nullptr);
    }
    // Three icons pass; others, such as REQICON_QUESTION, become none.
    if (icon != REQICON_INFORMATION && icon != REQICON_ERROR && icon != REQICON_WARNING) icon = REQICON_NONE;
    // The named durations turn into milliseconds, -1 into 2000 and -2 into 3500; other values go
    // through unchanged.
    if (timeout == DURATION_SHORT) timeout = SHORT_TIMEOUT_MS;
    else if (timeout == DURATION_LONG) timeout = LONG_TIMEOUT_MS;
    return ShowNotificationX(ScriptTitle(L, title), text, icon, timeout, 0);
}

int CmdOpenCatalog(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    OptNumber(L, 2, 0);  // the version is not checked
    vcSystemLibState* state = GetSystemLibState();
    // One catalog is open at a time, so the old one is closed before its pointer is overwritten.
    // After CloseCatalog this pointer is null.
    OSCloseCatalog(state->systemCatalog);
    state->systemCatalog = OSOpenCatalog(name);
    return 0;
}

int CmdGetCatalogString(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const int32_t id = ToInt32Saturated(CheckNumber(L, 1));
    const char* fallback = CheckLString(L, 2, nullptr);
    PushString(L, OSGetCatalogString(GetSystemLibState()->systemCatalog, id, fallback));
    return 1;
}

int CmdCloseCatalog(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcSystemLibState* state = GetSystemLibState();
    OSCloseCatalog(state->systemCatalog);
    // Clearing the pointer keeps a later OpenCatalog or the library's cleanup from closing the
    // same catalog twice.
    state->systemCatalog = nullptr;
    return 0;
}

// Many script names share this function, so a call to one of them gives a clear error code instead
// of failing on an undefined name.
int CmdNotOnThisPlatform(vcState*) { return ERR_UNSUPPORTEDFEAT; }
