// What program and applet are running, compatibility switches and the line
// hook switch.
#include <strings.h>

#include "core/applet/applet_body.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/registry_values.h"
#include "core/runtime/startup.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"

namespace {

constexpr int PRGTYPE_SCRIPT = 0;
constexpr int PRGTYPE_APPLET = 1;
constexpr int PRGTYPE_PROGRAM = 2;

// Null when no startup record is registered; callers have to allow for that.
vcStartup* Startup(vcState* L) { return static_cast<vcStartup*>(GetRegistryUserData(L, "clargs")); }

// Expects the table on top of the stack. After key and value are pushed it is at -3, and the store
// takes both off again.
void SetField(vcState* L, const char* key, const char* value) {
    PushString(L, key);
    PushString(L, value);
    SetTableRaw(L, -3);
}

void SetField(vcState* L, const char* key, double value) {
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

// Sets t[key] to the text, converted to ISO 8859-1 in that mode; false when
// the conversion finds no memory.
bool SetTextField(vcState* L, const char* key, const char* value) {
    // The texts passed in are UTF-8, so that mode can store them as they are.
    if (GetUtf8Mode()) {
        SetField(L, key, value);
        return true;
    }
    char* converted = ConvertUtf8ToLatin1(value);
    if (!converted) return false;
    SetField(L, key, converted);
    FreeHostMem(converted);
    return true;
}

}  // namespace

int CmdEnableLineHook(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    GetSystemLibState()->lineHookDisabled = 0;
    return 0;
}

int CmdDisableLineHook(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // The state holds the disabled flag, so 1 switches the hook off and 0 switches it on.
    GetSystemLibState()->lineHookDisabled = 1;
    return 0;
}

int CmdLegacyControl(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    uint32_t on = ArgIsTrue(L, 2) ? 1 : 0;
    // Names are compared without regard to case. An unknown name changes nothing and is put into
    // the error string.
    if (!strcasecmp(name, "linebasedshapes")) {
        GetSystemLibState()->lineBasedShapes = on;
    } else if (!strcasecmp(name, "singlemusic")) {
        GetSystemLibState()->singleMusicMode = on;
    } else {
        SetErrorString(name);
        return ERR_UNKNOWNTAG;
    }
    return 0;
}

int CmdIsUnicode(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetUtf8Mode() ? 1 : 0);
    return 1;
}

int CmdGetVersion(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    NewTable(L);
    SetField(L, "application", "VellacortPlayer");
    SetField(L, "version", "8.0");
    SetField(L, "version_date", "08.02.19");
    SetField(L, "kernel", "8.0");
    SetField(L, "kernel_date", "08.02.19");
    // Written as 0.0 because a plain 0 converts equally well to the text and the number version of
    // SetField and would not compile.
    SetField(L, "beta", 0.0);
    SetField(L, "platform", "Linux");
    // What the host is, not what the format's origin was.
    SetField(L, "bigendian", __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1.0 : 0.0);
    SetField(L, "cpu", GetHostCpuName());
    PushString(L, "plugins");
    PushPluginTable(L);
    // PushPluginTable has left its table above the key, so the outer table is at -3.
    SetTableRaw(L, -3);
    return 1;
}

// The number of results depends on the case: the type alone without a startup record, type and
// program path for a linked applet, and otherwise type, applet path and program path.
int CmdGetProgramInfo(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcStartup* startup = Startup(L);
    if (!startup) {
        PushNumber(L, PRGTYPE_SCRIPT);
        return 1;
    }
    // Tested before isApplet, so a linked applet is always reported as a program.
    if (GetAppletBodyState()->linkedApplet) {
        PushNumber(L, PRGTYPE_PROGRAM);
        PushString(L, startup->programPath);
        return 2;
    }
    // The flag is compared as a signed number: only values above 0 mean an applet, so -1 counts as
    // a script just like 0.
    PushNumber(L, static_cast<int32_t>(startup->isApplet) > 0 ? PRGTYPE_APPLET : PRGTYPE_SCRIPT);
    PushString(L, startup->appletPath);
    PushString(L, startup->programPath);
    return 3;
}

int CmdGetCommandLine(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcStartup* startup = Startup(L);
    NewTable(L);
    int count = 0;
    // Without a startup record the loop does not run, and the script gets an empty table and a
    // count of 0.
    for (const vcExtraArg* a = startup ? startup->extraArgs.head : nullptr; a; a = a->next) {
        NewTable(L);
        // A missing value is stored as empty text, so each entry has both fields. If either
        // conversion runs out of memory the whole command fails.
        if (!SetTextField(L, "arg", a->name) || !SetTextField(L, "param", a->value ? a->value : ""))
            return ERR_MEM;
        // Entries are numbered from 0 in list order, and count ends up as their number.
        SetTableIndexRaw(L, -2, count++);
    }
    PushNumber(L, count);
    // The results are the table, the count and a constant 1, in that order.
    PushNumber(L, 1);
    return 3;
}

int CmdGetFileArgument(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcStartup* startup = Startup(L);
    PushString(L, startup ? startup->appletArgument : "");
    return 1;
}
