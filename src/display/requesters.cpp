/*
 * Shows the system, file, path, string, list, font and colour requesters, either through an
 * installed plugin adapter or through the built-in X versions. Each Show function asks
 * AdapterTakes for its kind; on a yes it packs the optional arguments into a tag list, calls the
 * plugin through CallRequester and turns the answer into the caller's form. Text the plugin
 * returns stays the plugin's: it is copied or parsed first and then given back through
 * FreeRequest. SetRequesterAdapter installs the adapter, and InstallRequesterFrontEnds routes
 * error messages into the system requester.
 */
#include "display/requesters.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/abi/vcplugin.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_report.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/foreign.h"
#include "core/host/host_path.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "surface/display.h"

vcRequesterAdapterState* GetRequesterAdapterState() {
    static vcRequesterAdapterState state;
    return &state;
}

namespace {

// Localised button texts of the standard sets.
enum : int32_t { MSG_OKCANCEL = 217, MSG_CANCEL = 307, MSG_YES = 338, MSG_NO = 339 };

// System requester flags.
enum : uint32_t {
    SYSREQ_OK = 1,
    SYSREQ_OKCANCEL = 2,
    SYSREQ_YESNO = 4,
    SYSREQ_YESNOCANCEL = 8,
    SYSREQ_CUSTOM = 16,
};

// String requester flags.
enum : uint32_t { STRREQ_PASSWORD = 16 };

// True only if an adapter is installed and its flags claim this kind. The helpers below use the
// adapter pointer unchecked, so a Show function must ask here first.
bool AdapterTakes(uint32_t kind) {
    const vcRequesterAdapterState* s = GetRequesterAdapterState();
    return s->adapter && (s->flags & kind);
}

// A missing entry returns 0, which callers read as success with their outputs untouched, much like
// a cancel. The argument types are deduced and form the foreign call's argument list, so call
// sites cast a bare nullptr to void* to pass a real pointer type.
template <typename Fn, typename... Args>
int32_t CallRequester(int entry, Args... args) {
    vcPluginInfo* info = GetRequesterAdapterState()->adapter;
    void* e = info->requesterEntries[entry];
    if (!e) return 0;
    if (info->kind == PLUGINKIND_FOREIGN) return static_cast<int32_t>(CallForeignPlugin(e, int(sizeof...(args)), args...));
    return reinterpret_cast<Fn>(e)(args...);
}

// Memory from the plugin goes back through the plugin's own free entry, with the kind telling it
// what the data is. Null data, as after a cancel, is ignored, so callers need not test for it.
void FreeRequest(int32_t kind, void* data) {
    vcPluginInfo* info = GetRequesterAdapterState()->adapter;
    void* e = info->requesterEntries[REQENTRY_FREE];
    if (!e || !data) return;
    if (info->kind == PLUGINKIND_FOREIGN) CallForeignPlugin(e, 2, kind, data);
    else reinterpret_cast<vcFreeRequestFn>(e)(kind, data);
}

void* Parent(const vcDisplay* display) { return display ? display->windowHandle : nullptr; }

char* CopyText(const char* text) { return CopyHostText(text, std::strlen(text)); }

// A tag list builder: {tag, value} pairs ending with tag 0.
struct vcTags {
    // Room for five pairs and the end tag; the largest user, ShowFileRequester, adds at most four.
    // Add does not check the bound, and the list is valid only as long as this object lives.
    vcTagItem items[6] = {};
    int n = 0;
    void Add(uint32_t tag, uintptr_t value) { items[n++] = {tag, value}; }
    const vcTagItem* List() {
        items[n] = {0, 0};
        return items;
    }
};

// Ignores case. Null matches nothing, so a localised text that does not exist cannot select a
// button set.
bool SameText(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// "%s|%s" or "%s|%s|%s" of localised messages.
bool IsJoined(const char* buttons, std::initializer_list<int32_t> ids) {
    // Builds the joined text and compares it ignoring case: if the messages were "Ja" and "Nein",
    // it would be "Ja|Nein". One missing message means no match.
    char joined[512] = "";
    for (int32_t id : ids) {
        const char* text = GetMessageText(id);
        if (!text) return false;
        if (joined[0]) AppendStringBounded(joined, sizeof joined, "|");
        AppendStringBounded(joined, sizeof joined, text);
    }
    return SameText(buttons, joined);
}

// The English sets and their localised forms become a flag, so the plugin can use its own standard
// buttons; other texts become SYSREQ_CUSTOM. No text at all counts as a lone OK.
uint32_t SystemRequestFlags(const char* buttons, int32_t icon) {
    uint32_t flags;
    if (!buttons || !*buttons || SameText(buttons, "OK")) flags = SYSREQ_OK;
    else if (SameText(buttons, "OK|Cancel") || SameText(buttons, GetMessageText(MSG_OKCANCEL))) flags = SYSREQ_OKCANCEL;
    else if (SameText(buttons, "Yes|No") || IsJoined(buttons, {MSG_YES, MSG_NO})) flags = SYSREQ_YESNO;
    else if (SameText(buttons, "Yes|No|Cancel") || IsJoined(buttons, {MSG_YES, MSG_NO, MSG_CANCEL}))
        flags = SYSREQ_YESNOCANCEL;
    else flags = SYSREQ_CUSTOM;
    static constexpr uint32_t kIconFlags[] = {32, 64, 128, 256, 512};
    // The icon adds one bit to the button flag: "Yes|No" with icon 2 gives 4 | 128 = 132. An icon
    // outside 0 to 4 adds nothing.
    if (icon >= 0 && icon < 5) flags |= kIconFlags[icon];
    return flags;
}

// The name behind the directory part of a path.
const char* NameOf(const char* path) {
    // The part found may still start with its separator, which is not part of the name.
    const char* part = FindFilePart(path);
    return *part == '/' || *part == '\\' ? part + 1 : part;
}

// The file parts of a run of NUL-terminated paths (ending with an empty
// one), NUL-separated and NUL-terminated; the directory of the first.
vcErrorCode FillFileChoice(const char* result, int32_t mode, vcFileChoice* choice) {
    const char* firstFile = FindFilePart(result);
    choice->directory = CopyHostText(result, size_t(firstFile - result));
    // The extra byte is for the empty string that ends the list. With REQ_MULTISELECT, "/a/x.txt"
    // and "/a/y.png" need 6 + 6 + 1 = 13 bytes and give a count of 2.
    size_t total = 1;
    uint32_t count = 0;
    for (const char* p = result; *p; p += std::strlen(p) + 1) {
        total += std::strlen(NameOf(p)) + 1;
        ++count;
        // In other modes the result is a single string; stepping behind its NUL would read past
        // the end.
        if (mode != REQ_MULTISELECT) break;
    }
    choice->names = static_cast<char*>(AllocHostMem(total, 1));
    // If either allocation fails, both pointers are released and cleared, so the caller has
    // nothing to free after ERR_MEM.
    if (!choice->directory || !choice->names) {
        FreeHostMem(choice->directory);
        FreeHostMem(choice->names);
        choice->directory = choice->names = nullptr;
        return ERR_MEM;
    }
    char* out = choice->names;
    for (const char* p = result; *p && out - choice->names < ptrdiff_t(total); p += std::strlen(p) + 1) {
        const char* name = NameOf(p);
        const size_t n = std::strlen(name) + 1;
        std::memcpy(out, name, n);
        out += n;
        if (mode != REQ_MULTISELECT) break;
    }
    choice->count = count;
    // Set last: a caller tells a real choice from a cancel by this field, as both return 0.
    choice->ok = 1;
    return 0;
}

int32_t FontWeight(uint32_t style) {
    static constexpr struct {
        uint32_t bit;
        int32_t weight;
    } kWeights[] = {{0x2, 40},   {0x4, 50},   {0x8, 75},    {0x10, 80},   {0x20, 100},
                    {0x40, 180}, {0x80, 200}, {0x100, 205}, {0x200, 210}, {0x400, 215}};
    // The table is searched from the lowest bit up and the first match wins: a style with 0x8 and
    // 0x40 gives 75, not 180. No weight bit gives 0.
    for (const auto& w : kWeights)
        if (style & w.bit) return w.weight;
    return 0;
}

// Splits "name|size|number": "Sans|12|3" gives the name "Sans", size 12 and last 3. Missing fields
// become 0, and a name too long for its array is cut. Weight, slant and the other styles come from
// the bit word, not from the text.
void FillFontChoice(const char* text, uint32_t style, vcFontChoice* font) {
    const char* bar = std::strchr(text, '|');
    const size_t nameLength = bar ? size_t(bar - text) : std::strlen(text);
    const size_t kept = nameLength < sizeof font->name - 1 ? nameLength : sizeof font->name - 1;
    std::memcpy(font->name, text, kept);
    font->name[kept] = 0;
    font->size = bar ? std::atoi(bar + 1) : 0;
    const char* second = bar ? std::strchr(bar + 1, '|') : nullptr;
    font->last = second ? static_cast<uint32_t>(std::strtoul(second + 1, nullptr, 10)) : 0;
    font->weight = FontWeight(style);
    // The bits are tested in order, so 0x800 forces 0 even if a slant bit is set too.
    font->slant = (style & 0x800) ? 0 : (style & 0x1000) ? 100 : (style & 0x2000) ? 110 : 0;
    font->styleFlags[0] = (style & 0x4000) != 0;  // underline
    font->styleFlags[1] = (style & 0x8000) != 0;  // strikeout
    font->bold = (style & 0x10000) != 0;
    font->italic = (style & 0x20000) != 0;
}

// Passing null buttons asks for a lone OK. The requester's own error code is dropped; only the
// choice goes back to the error code that called.
int RequestErrorAnswer(vcState* L, const char* title, const char* text, int icon) {
    int32_t choice = 0;
    ShowSystemRequester(L, nullptr, title, text, nullptr, icon, 0, &choice);
    return choice;
}

}  // namespace

// The applet chooser: one ".vca" file, from the current folder (left to
// itself GTK opens on its recently used files); a cancel ends the run
// quietly.
vcErrorCode RequestAppletFile(const char* title, char* path, size_t size) {
    vcFileChoice choice{};
    char folder[1024];
    // Without a full path no starting folder is passed.
    const char* initial = GetFullPath(".", folder, sizeof folder) ? folder : nullptr;
    if (vcErrorCode err = ShowFileRequester(nullptr, nullptr, title, "vca", REQ_NORMAL, initial, nullptr, 0, 0,
                                            &choice))
        return err;
    // A cancel is no error to ShowFileRequester; it shows only as a choice that is not ok.
    if (!choice.ok) return ERR_USERABORT;
    vcErrorCode result = 0;
    const size_t directoryLength = std::strlen(choice.directory);
    // The directory may come with or without its trailing slash, so the slash JoinPath needs is
    // counted only when absent.
    const bool separator = directoryLength > 0 && choice.directory[directoryLength - 1] != '/';
    // The strict comparison leaves room for the NUL: "/home/a" and "b.vca" make 7 + 1 + 5 = 13
    // characters and need a size of at least 14.
    if (directoryLength + separator + std::strlen(choice.names) < size) {
        CopyStringBounded(path, size, choice.directory);
        JoinPath(path, choice.names, size);
    } else {
        // A cut path would name another file.
        SetErrorString(choice.names);
        result = ERR_FILEEXIST;
    }
    // The requester's strings belong to this function and are released whether or not the path
    // fitted.
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);
    return result;
}

// An adapter can be set only while preloading is active, and one installed with REQADAPTER_FIXED
// cannot be replaced. All checks come before the first write, so a refused call leaves the current
// adapter in place.
vcErrorCode SetRequesterAdapter(vcPluginInfo* plugin, uint32_t flags) {
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (!plugin || !(plugin->capabilities & PLUGINCAPS_REQUESTERADAPTER)) return ERR_WRONGUSAGE;
    vcRequesterAdapterState* s = GetRequesterAdapterState();
    if (!GetRuntimeAttrState()->preloadActive) return ERR_SETADAPTER;
    if (s->adapter && (s->flags & REQADAPTER_FIXED)) return ERR_SETADAPTER;
    s->adapter = plugin;
    s->flags = flags;
    // The plugin keeps the same flags as the shared state, so both must change together.
    plugin->requesterAdapterFlags = flags;
    return 0;
}

vcErrorCode ShowSystemRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* buttons, int32_t icon, intptr_t context, int32_t* choice) {
    // The answer is collected locally because the caller may pass a null choice; it stays 0 if the
    // plugin has no system entry.
    int32_t answer = 0;
    vcErrorCode err;
    if (AdapterTakes(REQADAPTER_SYSTEM)) {
        const uint32_t flags = SystemRequestFlags(buttons, icon);
        vcTags tags;
        tags.Add(1, uintptr_t(context));
        // Standard sets travel in the flags alone; only custom buttons need their text passed
        // along.
        if (flags & SYSREQ_CUSTOM) tags.Add(2, reinterpret_cast<uintptr_t>(buttons));
        err = CallRequester<vcSystemRequestFn>(REQENTRY_SYSTEM, Parent(display), title, body, flags, &answer,
                                               tags.List(), static_cast<void*>(nullptr));
    } else {
        err = SystemRequestX(L, display, title, body, buttons, icon, context, &answer);
    }
    if (choice) *choice = answer;
    return err;
}

vcErrorCode ShowFileRequester(vcState* L, vcDisplay* display, const char* title, const char* pattern,
                              int32_t mode, const char* initialDirectory, const char* initialFile, intptr_t extra,
                              intptr_t context, vcFileChoice* result) {
    if (!AdapterTakes(REQADAPTER_FILE))
        return FileRequestX(L, display, title, pattern, mode, initialDirectory, initialFile, extra, context, result);
    *result = {};
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    // The adapter shows all files for these.
    if (pattern && *pattern && std::strcmp(pattern, "*") != 0 && std::strcmp(pattern, "#?") != 0)
        tags.Add(2, reinterpret_cast<uintptr_t>(pattern));
    if (initialDirectory && *initialDirectory) tags.Add(3, reinterpret_cast<uintptr_t>(initialDirectory));
    if (initialFile && *initialFile) tags.Add(4, reinterpret_cast<uintptr_t>(initialFile));
    // The plugin sees only the multiselect and save modes; any other mode is passed as 0.
    const int32_t passedMode = mode == REQ_MULTISELECT || mode == REQ_SAVEMODE ? mode : 0;
    char* chosen = nullptr;
    const vcErrorCode err =
        CallRequester<vcFileRequestFn>(REQENTRY_FILE, Parent(display), title, passedMode, &chosen, tags.List());
    // A cancel arrives as no error and no text: the result keeps its cleared state and 0 is
    // returned.
    if (err || !chosen) {
        FreeRequest(REQFREE_FILE, chosen);
        return err;
    }
    // The original mode is used here, as it decides whether the text is read as one path or a run
    // of them. The names are copied out before the plugin's memory is given back.
    const vcErrorCode filled = FillFileChoice(chosen, mode, result);
    FreeRequest(REQFREE_FILE, chosen);
    return filled;
}

vcErrorCode ShowPathRequester(vcState* L, vcDisplay* display, const char* title, int32_t mode,
                              const char* initialPath, intptr_t context, char** path) {
    if (!AdapterTakes(REQADAPTER_PATH)) return PathRequestX(L, display, title, mode, initialPath, context, path);
    *path = nullptr;
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    if (initialPath && *initialPath) tags.Add(2, reinterpret_cast<uintptr_t>(initialPath));
    char* chosen = nullptr;
    const vcErrorCode err = CallRequester<vcPathRequestFn>(REQENTRY_PATH, Parent(display), title,
                                                           int32_t(mode == REQ_SAVEMODE), &chosen, tags.List());
    // The copy is the caller's to free and must be made before FreeRequest. After a cancel the
    // path stays null with a return of 0, which sets it apart from ERR_MEM.
    if (!err && chosen && !(*path = CopyText(chosen))) {
        FreeRequest(REQFREE_PATH, chosen);
        return ERR_MEM;
    }
    FreeRequest(REQFREE_PATH, chosen);
    return err;
}

vcErrorCode ShowStringRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* initialText, uint32_t inputKind, int32_t maxLength, uint32_t password,
                                intptr_t context, char** text) {
    if (!AdapterTakes(REQADAPTER_STRING))
        return StringRequestX(L, display, title, body, initialText, inputKind, maxLength, password, context, text);
    *text = nullptr;
    // Maps the input kind to its flag: kind 3 gives 4, and with a password 4 | 16 = 20. A kind of
    // 5 or more gives no flag.
    static constexpr uint32_t kKindFlags[] = {0, 1, 2, 4, 8};
    uint32_t flags = inputKind < 5 ? kKindFlags[inputKind] : 0;
    if (password) flags |= STRREQ_PASSWORD;
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    if (initialText && *initialText) tags.Add(2, reinterpret_cast<uintptr_t>(initialText));
    // A length of 0 means none was given, so the tag is left out. Going through uint32_t stops a
    // negative value from being sign-extended to a 64-bit tag.
    if (maxLength != 0) tags.Add(3, uintptr_t(uint32_t(maxLength)));
    char* entered = nullptr;
    const vcErrorCode err = CallRequester<vcStringRequestFn>(REQENTRY_STRING, Parent(display), title, body, flags,
                                                             &entered, tags.List(), static_cast<void*>(nullptr));
    // An empty entry is still an answer and is copied; only a null pointer leaves the text null.
    if (!err && entered && !(*text = CopyText(entered))) {
        FreeRequest(REQFREE_STRING, entered);
        return ERR_MEM;
    }
    FreeRequest(REQFREE_STRING, entered);
    return err;
}

vcErrorCode ShowListRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                              const char* choices, int32_t preselected, intptr_t context, int32_t* choice) {
    if (!AdapterTakes(REQADAPTER_LIST))
        return ListRequestX(L, display, title, body, choices, preselected, context, choice);
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    // -1 stands for no preselection and is shown to the plugin by the absence of the tag.
    if (preselected != -1) tags.Add(2, uintptr_t(uint32_t(preselected)));
    *choice = -1;
    // The plugin writes the index straight into the caller's variable, so there is nothing to
    // free, and the -1 set before the call remains if it writes none.
    return CallRequester<vcListRequestFn>(REQENTRY_LIST, Parent(display), title, body, choices,
                                          static_cast<void*>(nullptr), choice, tags.List());
}

vcErrorCode ShowFontRequester(vcState* L, vcDisplay* display, const char* title, const char* initialName,
                              int32_t initialSize, intptr_t context, vcFontChoice* font) {
    if (!AdapterTakes(REQADAPTER_FONT))
        return FontRequestX(L, display, title, initialName, initialSize, context, font);
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    if (initialName && *initialName) tags.Add(2, reinterpret_cast<uintptr_t>(initialName));
    if (initialSize != 0) tags.Add(3, uintptr_t(uint32_t(initialSize)));
    char* chosen = nullptr;
    uint32_t style = 0;
    const vcErrorCode err = CallRequester<vcFontRequestFn>(REQENTRY_FONT, Parent(display), title,
                                                           static_cast<void*>(nullptr), &chosen, &style, tags.List());
    // The font is filled only on a real choice; after a cancel or an error the caller's structure
    // is left as it was, so callers should initialise it.
    if (!err && chosen) FillFontChoice(chosen, style, font);
    FreeRequest(REQFREE_FONT, chosen);
    return err;
}

vcErrorCode ShowColorRequester(vcState* L, vcDisplay* display, const char* title, int32_t initialColor,
                               intptr_t context, int32_t* color) {
    if (!AdapterTakes(REQADAPTER_COLOR)) return ColorRequestX(L, display, title, initialColor, context, color);
    vcTags tags;
    tags.Add(1, uintptr_t(context));
    // As with the list, -1 means no initial colour. The colour variable is not preset here, so it
    // keeps the caller's value when the plugin writes nothing.
    if (initialColor != -1) tags.Add(2, uintptr_t(uint32_t(initialColor)));
    return CallRequester<vcColorRequestFn>(REQENTRY_COLOR, Parent(display), title, static_cast<void*>(nullptr),
                                           color, tags.List());
}

// Until this has run, the error code has no way from here to RequestErrorAnswer, so it belongs in
// start-up before errors are to appear as requesters.
void InstallRequesterFrontEnds() { SetErrorRequester(RequestErrorAnswer); }
