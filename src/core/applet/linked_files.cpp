/*
 * Turns names used by scripts into virtual names for byte ranges inside an applet. The state forms
 * fetch the applet and start-up records from the registry and pass them to
 * ResolveLinkedFileNameIn, which searches the linked-file list and has MakeChunkFileName write the
 * result. A name without a match comes back as the same pointer, so callers need no separate
 * failure path. Resolved names share one static buffer and must be used or copied before the next
 * resolution.
 */
#include "core/applet/linked_files.h"

#include <cstddef>
#include <cstring>

#include "core/applet/applet.h"
#include "core/applet/applet_decls.h"
#include "core/applet/applet_registry.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/state.h"

namespace {

constexpr char kFontPrefix[] = "::font:";
constexpr size_t kFontPrefixLength = sizeof kFontPrefix - 1;

struct vcLinkedFileState {
    char resolved[1024];
};

vcLinkedFileState* LinkedFileState() {
    static vcLinkedFileState state;
    return &state;
}

// Compared without regard to case in the current encoding.
bool SameNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(const char* s, const char* prefix, size_t n) { return CompareNoCaseN(s, prefix, n) == 0; }

bool EndsWithNoCase(const char* s, size_t length, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first, so the pointer cannot fall before the start of a short string.
    return length >= n && StartsWithNoCase(s + length - n, suffix, n);
}

// Copies with every '\\' turned into '/'; false when it does not fit.
bool CopySlashed(char* out, size_t size, const char* s) {
    size_t n = std::strlen(s);
    if (n >= size) return false;
    // Runs to n inclusive to copy the terminating zero as well.
    for (size_t i = 0; i <= n; ++i) out[i] = s[i] == '\\' ? '/' : s[i];
    return true;
}

}  // namespace

const char* ResolveLinkedFileNameIn(const vcApplet* applet, const vcStartup* startup, const char* name,
                                    int fontFlag, int* fontResult) {
    if (fontResult) *fontResult = 0;
    if (!applet || !name) return name;
    size_t length = std::strlen(name);
    char fontName[256];
    const char* searched = name;
    if (fontFlag) {
        if (EndsWithNoCase(name, length, ".ttf") || EndsWithNoCase(name, length, ".otf")) {
            // Such a name is looked up as an ordinary file, so *fontResult stays 0 even on a
            // match.
            fontFlag = 0;
        } else if (EndsWithNoCase(name, length, ".font")) {
            // Drops the 5 characters of ".font": "Demo.font" is searched as "Demo".
            size_t keep = length - 5;
            if (keep >= sizeof fontName) return name;  // too long to be a stored font name
            std::memcpy(fontName, name, keep);
            fontName[keep] = 0;
            searched = fontName;
        }
    }
    if (!applet->linkedFiles) return name;

    char wanted[1024], stored[1024];
    // Only file names have their slashes unified; font names are compared as they are.
    if (!fontFlag && !CopySlashed(wanted, sizeof wanted, searched)) return name;
    const vcLinkedFile* match = nullptr;
    // Stops at the first match, so an earlier entry hides a later one of the same name.
    for (const vcLinkedFile* f = applet->linkedFiles; f && !match; f = f->next) {
        bool isFont = StartsWithNoCase(f->name, kFontPrefix, kFontPrefixLength);
        if (fontFlag) {
            // Fonts and plain files never match each other: the prefix must be present for a font
            // search and absent for a file search.
            if (isFont && SameNoCase(searched, f->name + kFontPrefixLength)) match = f;
        } else if (!isFont && CopySlashed(stored, sizeof stored, f->name) && SameNoCase(wanted, stored)) {
            match = f;
        }
    }
    if (!match) return name;

    // An entry without its own container lies in the applet file itself.
    const char* container = match->containerPath[0] ? match->containerPath : (startup ? startup->appletPath : "");
    const char* ownName = fontFlag ? match->name + kFontPrefixLength : match->name;
    int64_t base = startup ? startup->linkedDataOffset : 0;
    char* out = LinkedFileState()->resolved;
    // A virtual name that cannot be built counts as no match, and the caller gets its own name
    // back.
    if (!MakeChunkFileName(ownName, out, sizeof LinkedFileState()->resolved, match->dataOffset,
                           static_cast<uint64_t>(match->dataSize), base, container))
        return name;
    if (fontResult) *fontResult = fontFlag;
    return out;
}

const char* ResolveLinkedFileName(vcState* L, const char* name, int fontFlag, int* fontResult) {
    return ResolveLinkedFileNameIn(GetAppletDescriptor(L), GetCommandLineRecord(L), name, fontFlag, fontResult);
}

const char* CheckFileNameArg(vcState* L, int index, int fontFlag, int* fontResult) {
    return ResolveLinkedFileName(L, CheckLString(L, index, nullptr), fontFlag, fontResult);
}

int GetTableFieldFileName(vcState* L, int tableIndex, const char* key, uint32_t flags, int* fontResult,
                          char** result, size_t* length, int* found) {
    if (fontResult) *fontResult = 0;
    int top = GetStackTop(L);
    // The push below would shift a relative index, so it is made absolute first: with 3 values on
    // the stack, -1 becomes 3. Indexes at or below VM_REGISTRYINDEX are not stack positions and
    // stay as they are.
    if (tableIndex < 0 && tableIndex > VM_REGISTRYINDEX) tableIndex = top + tableIndex + 1;
    PushString(L, key);
    GetTable(L, tableIndex);
    if (GetValueType(L, -1) == VMT_NIL) {
        // For a nil field *result, *length and *found are left untouched, so the caller must
        // preset them or test the return value.
        SetStackTop(L, top);
        return 0;
    }
    size_t size = 0;
    const char* name = CheckStringField(L, -1, &size, key);
    if (flags & 3) {
        name = ResolveLinkedFileName(L, name, (flags & 2) ? 1 : 0, fontResult);
        // The resolved name may differ in length from the field's string, so it is measured again.
        size = std::strlen(name);
    }
    // Copied before the stack is reset, because the name may still point into the string on the
    // stack or into the shared buffer.
    char* copy = static_cast<char*>(AllocHostMem(size + 1, 0));
    if (copy) {
        std::memcpy(copy, name, size);
        copy[size] = 0;
    }
    SetStackTop(L, top);
    *result = copy;
    if (!copy) return 0;
    if (length) *length = size;
    if (found) *found = 1;
    return 1;
}

int GetLinkedFileName(const vcStartup* startup, const vcPreloadEntry* decl, char* buffer, size_t size) {
    // Unlike the resolver, this reads startup without a null test, so callers must pass a record.
    const char* container = decl->containerPath[0] ? decl->containerPath : startup->appletPath;
    return MakeChunkFileName(decl->name ? decl->name : "", buffer, size, decl->dataOffset, decl->dataSize,
                             startup->linkedDataOffset, container);
}

vcLinkedFile* NewLinkedFile(const char* name, const char* containerPath, const vcLinkedFile* previous) {
    const char* container = nullptr;
    auto* f = static_cast<vcLinkedFile*>(AllocTextRecord(offsetof(vcLinkedFile, name), name,
                                                         containerPath ? containerPath : "",
                                                         previous ? previous->containerPath : nullptr, &container));
    // The path may belong to the previous entry, so a single entry must not be freed while later
    // ones can still point into it.
    if (f) f->containerPath = container;
    return f;
}

void FreeLinkedFiles(vcApplet* applet) {
    FreeHostList(applet->linkedFiles);
}
