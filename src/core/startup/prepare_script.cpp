/*
 * Readies an applet's script to run: PrepareScript defines the constants passed in as text,
 * switches to Latin-1 if asked, loads the script as a chunk and then applies directory, debug and
 * display settings. The first error ends the sequence. Display overrides are written into the
 * declaration of display 1, so they have to be in place before its options are built from it.
 * LineHook works later, while the script runs, and handles termination and event pumping. The
 * Latin-1 switch happens once, until ResetPrepareScriptState clears its flag.
 */
#include "core/startup/prepare_script.h"

#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_decls.h"
#include "core/applet/display_decls.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/sysinfo.h"
#include "core/runtime/constants.h"
#include "core/runtime/hooks.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/pump_seam.h"
#include "core/runtime/registry_values.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/startup.h"
#include "core/runtime/termination.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "core/text/number_literal.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/interp.h"
#include "libs/system/system_library.h"

namespace {

constexpr uint32_t APPLETRUN_CHDIRBACK = 0x8;
constexpr uint32_t APPLETRUN_NODEBUG = 0x10;
constexpr int SETCONSTANT_NAME_MAX = 63;

struct vcPrepareState {
    bool switchedToLatin1 = false;
};

vcPrepareState& PrepareState() {
    static vcPrepareState state;
    return state;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Digits, '$' and '!' are accepted only after the first character.
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '!';
}

// Reads "[text]" with "[[" and "]]" as escapes into out (as long as the input).
bool ReadBracketString(const char** p, char* out) {
    // Works on a copy of the position, so *p moves only on success. "[a]]b]" yields "a]b"; a
    // single '[' inside, or a missing closing bracket, fails.
    const char* s = *p + 1;
    for (;;) {
        char c = *s;
        if (!c) return false;
        if (c == '[') {
            if (s[1] != '[') return false;
            *out++ = '[';
            s += 2;
        } else if (c == ']') {
            if (s[1] == ']') {
                *out++ = ']';
                s += 2;
            } else {
                ++s;
                break;
            }
        } else {
            *out++ = c;
            ++s;
        }
    }
    *out = 0;
    *p = s;
    return true;
}

// Handles one item: a name, optionally followed by '=' and a number or bracketed text. For
// "A=5|B=[x]" the first call registers the lower-cased A as 5 and leaves the cursor at B.
vcErrorCode DefineOne(vcState* L, const char** cursor, char* scratch) {
    const char* p = *cursor;
    while (IsBlank(*p)) ++p;
    if (!IsNameStart(*p)) return ERR_ARGS;
    char name[SETCONSTANT_NAME_MAX + 1];
    int n = 0;
    while (IsNameChar(*p)) {
        // Tested before storing, so a name of 63 characters fits with its terminator and a 64th is
        // an error.
        if (n == SETCONSTANT_NAME_MAX) return ERR_ARGS;
        name[n++] = *p++;
    }
    name[n] = 0;
    char lower[VC_CONSTANT_NAME_SIZE];
    LowerCaseName(lower, name);
    while (IsBlank(*p)) ++p;
    // A name without '=' becomes a constant with the value 1.
    vcConstantEntry entry[2] = {{lower, nullptr, 1}, {nullptr, nullptr, 0}};
    if (*p == '=') {
        ++p;
        while (IsBlank(*p)) ++p;
        if (*p == '[') {
            if (!ReadBracketString(&p, scratch)) return ERR_ARGS;
            entry[0].stringValue = scratch;
        } else {
            int consumed = 0;
            vcErrorCode err = 0;
            entry[0].numberValue = ParseNumberLiteral(p, &consumed, &err);
            if (err) return err;
            p += consumed;
        }
    }
    while (IsBlank(*p)) ++p;
    // A separator must be followed by another item: "A|" is an error, while blanks after the last
    // item are fine.
    if (*p == '|') {
        ++p;
        while (IsBlank(*p)) ++p;
        if (!*p) return ERR_ARGS;
    } else if (*p) {
        return ERR_ARGS;
    }
    // Looked up before registering, so a name repeated within the text fails just like one that
    // already exists.
    if (LookupConstant(L, lower, nullptr, nullptr)) {
        SetErrorString(lower);
        return ERR_CSTDOUBLEDEF;
    }
    RegisterConstants(L, entry, 1);
    *cursor = p;
    return 0;
}

// Swaps in a new buffer, so *text must be host memory. If the conversion fails, the old text
// stays.
void ConvertOwned(char** text) {
    if (!*text) return;
    char* converted = ConvertUtf8ToLatin1(*text);
    if (!converted) return;
    FreeHostMem(*text);
    *text = converted;
}

vcErrorCode ApplyFirstDisplayOverrides(vcApplet* applet) {
    // For most fields -1 means not given; mode and hideTitleBar use 0 for that.
    const vcScreenSettings& o = GetAppletBodyState()->firstDisplayOverrides;
    bool any = o.mode != 0 || o.screenWidth != -1 || o.screenHeight != -1 || o.screenDepth != -1 ||
               o.desktop != -1 || o.backfill.kind != uint32_t(-1) || o.backfill.hideTitleBar != 0;
    if (!any) return 0;
    auto find = [applet]() -> vcDisplayDesc* {
        for (vcPreloadEntry* e = applet->preloadList; e; e = e->next)
            if (e->type == DECL_DISPLAY && e->id == 1 && e->sub) return static_cast<vcDisplayDesc*>(e->sub);
        return nullptr;
    };
    vcDisplayDesc* d = find();
    // Without a declared display 1 a default declaration is added, then searched for again to get
    // its description.
    if (!d) {
        if (vcErrorCode err = AddDisplayDeclaration(applet, nullptr)) return err;
        d = find();
        if (!d) return 0;
    }
    if (o.mode) d->screen.mode = o.mode;
    if (o.screenWidth != -1) d->screen.screenWidth = o.screenWidth;
    if (o.screenHeight != -1) d->screen.screenHeight = o.screenHeight;
    if (o.screenDepth != -1) d->screen.screenDepth = o.screenDepth;
    if (o.desktop != -1) d->screen.desktop = o.desktop;
    // A given kind replaces the whole backfill, including its title bar setting; otherwise only
    // the title bar setting is changed.
    if (o.backfill.kind != uint32_t(-1)) d->screen.backfill = o.backfill;
    else if (o.backfill.hideTitleBar) d->screen.backfill.hideTitleBar = o.backfill.hideTitleBar;
    return 0;
}

}  // namespace

// Stops at the first bad item; constants from the items before it stay registered.
vcErrorCode DefineSetConstants(vcState* L, const char* text) {
    size_t n = std::strlen(text);
    if (n == 0) return ERR_ARGS;
    // Large enough for any bracketed text, as ReadBracketString writes at most one character per
    // character read.
    char* scratch = static_cast<char*>(AllocHostMem(n + 1, 1));
    if (!scratch) return ERR_MEM;
    const char* p = text;
    vcErrorCode err = 0;
    while (*p && !err) err = DefineOne(L, &p, scratch);
    FreeHostMem(scratch);
    return err;
}

void ConvertStringToLatin1(char* text) {
    if (!text || !*text) return;
    // ISO 8859-1 is never longer than its UTF-8 source.
    char* converted = ConvertUtf8ToLatin1(text);
    if (!converted) return;
    std::strcpy(text, converted);
    FreeHostMem(converted);
}

vcErrorCode SwitchToLatin1(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcPrepareState& s = PrepareState();
    if (s.switchedToLatin1) return 0;
    // Set before converting, since a second pass would read text that is already Latin-1 as UTF-8.
    s.switchedToLatin1 = true;
    SetUtf8Mode(0);
    if (const char* script = GetRegistryString(L, "script")) {
        char* converted = ConvertUtf8ToLatin1(script);
        if (converted) {
            SetRegistryString(L, "script", converted);
            SetRegistryNumber(L, "beginline", 1);
            FreeHostMem(converted);
        }
    }
    vcPlayerSettings* settings = PlayerSettings();
    ConvertStringToLatin1(settings->tempDirPath);
    ConvertStringToLatin1(GetSysInfoState()->tempDirPath);
    ConvertStringToLatin1(startup->appletPath);
    ConvertStringToLatin1(startup->appletArgument);
    ConvertStringToLatin1(startup->programPath);
    ConvertStringToLatin1(applet->backfill.brushFile);
    ConvertOwned(&settings->requireTagsText);
    for (vcLinkedFile* f = applet->linkedFiles; f; f = f->next) ConvertStringToLatin1(f->name);
    for (vcAppIconSlot& slot : GetAppletBodyState()->appIconTable) ConvertOwned(&slot.linkedName);
    // Hooks run last, when UTF-8 mode is off and the strings above have been handled.
    return static_cast<vcErrorCode>(CallHooks(L, HOOK_LATIN1, nullptr, 0));
}

vcErrorCode PrepareScript(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcPlayerSettings* settings = PlayerSettings();
    if (settings->setConstantsText)
        if (vcErrorCode err = DefineSetConstants(L, settings->setConstantsText)) return err;
    vcChunkSource source = {reinterpret_cast<const char*>(applet->scriptData), applet->scriptSize, 0};
    // Has to precede LoadChunk, so that UTF-8 mode is already off while the script loads.
    if (settings->encodingOption == 0)
        if (vcErrorCode err = SwitchToLatin1(L, startup, applet)) return err;
    SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, 1u, 0u);
    vcErrorCode err = LoadChunk(L, ReadWholeBuffer, &source, nullptr);
    // Cleared before the error check, so a failed load does not leave the attribute on.
    SetRuntimeAttrs(nullptr, RTATTR_SCRIPTPOSITIONS, 0u, 0u);
    if (err) return err;
    vcAppletBodyState* body = GetAppletBodyState();
    if ((settings->appletRunFlags & APPLETRUN_CHDIRBACK) && !settings->noChdir && body->startDirectory) {
        FreeHostMem(ChangeHostDir(body->startDirectory));
        FreeHostMem(body->startDirectory);
        // Nulled after freeing, so another call neither changes back again nor frees it twice.
        body->startDirectory = nullptr;
    }
    if (settings->appletRunFlags & APPLETRUN_NODEBUG) settings->noDebug = 1;
    if (vcErrorCode e = ApplyFirstDisplayOverrides(applet)) return e;
    return StepLoadProgress();
}

int LineHook(vcState* L, vcDebugInfo* ar, vcErrorCode* error) {
    *error = 0;
    // A termination signal stops the script here, as End would.
    if (TerminationSignal()) {
        SetQuitRequested(1);
        return 0;
    }
    // Tested after the termination signal, so a disabled line hook still lets a signal stop the
    // script.
    if (GetSystemLibState()->lineHookDisabled) return 0;
    return RunEventPump(L, 1, ar, error);
}

void ResetPrepareScriptState() {
    PrepareState() = vcPrepareState{};
    ResetEventPump();
}
