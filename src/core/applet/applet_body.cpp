/*
 * Loads an applet file into the descriptor and the run's shared state. ReadAppletBody resolves the
 * path, changes directory, unpacks a packed applet if needed and checks the magic;
 * ReadAppletSections then reads one-byte tags and hands each to ReadSection until the script
 * section fills scriptData. The section readers share a BodyRead, which carries the input, the
 * targets and the first display's declaration from tag to tag. Screen overrides, icon slots and
 * progress live in the record GetAppletBodyState returns, so they outlast the call. A reader must
 * consume exactly its section's bytes, since the next byte is taken as a tag.
 */
#include "core/applet/applet_body.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/applet/applet_decls.h"
#include "core/applet/applet_input.h"
#include "core/applet/applet_version.h"
#include "core/applet/display_decls.h"
#include "core/applet/include_map.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/host/host_fileops.h"
#include "core/host/host_path.h"
#include "core/host/native_backends.h"
#include "core/host/sysinfo.h"
#include "core/runtime/console.h"
#include "core/runtime/constants.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/registry_values.h"
#include "core/runtime/startup.h"
#include "core/runtime/temp_files.h"
#include "core/streams/file_stream.h"
#include "core/streams/packed_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"

namespace {

// The trailing 0 belongs to the magic, so it is compared with memcmp over four bytes and not as a
// string.
const char kPlainMagic[4] = {'V', 'C', 'A', 0};
const char kPackedMagic[4] = {'V', 'C', 'Z', 0};

constexpr int kMessageLoadingApplet = 287;
constexpr int kMessageOpeningScript = 97;
// The player's own version: newer applets are refused.
constexpr int kPlayerMajor = 8;
constexpr int kPlayerMinor = 0;

// kSelectedIconNames runs parallel to this table: entry i of both must name the same size, because
// InitIconTable takes the size of both slots from here.
const struct {
    const char* name;
    int32_t size;
} kIconSlots[APPICON_SLOT_COUNT / 2] = {
    {"ic16x16", 16},     {"ic24x24", 24},     {"ic32x32", 32},   {"ic48x48", 48},     {"ic64x64", 64},
    {"ic96x96", 96},     {"ic128x128", 128},  {"ic256x256", 256}, {"ic512x512", 512}, {"ic1024x1024", 1024},
};
const char* const kSelectedIconNames[APPICON_SLOT_COUNT / 2] = {
    "ic16x16s",   "ic24x24s",   "ic32x32s",   "ic48x48s",   "ic64x64s",
    "ic96x96s",   "ic128x128s", "ic256x256s", "ic512x512s", "ic1024x1024s",
};

// ---- registry effects (skipped without a VM state) -------------------------

void StoreUserConstant(vcState* L, const char* name, const char* text, double number) {
    if (!L) return;
    // A list of one constant, closed by an entry with a null name. A null text goes with a numeric
    // constant; for a text the number is 0.
    const vcConstantEntry entries[] = {{name, text, number}, {nullptr, nullptr, 0}};
    RegisterConstants(L, entries, 1);
}

// ---- sections ----------------------------------------------------------------

struct BodyRead {
    vcState* L;
    vcAppletInput* in;
    vcStartup* startup;
    vcApplet* applet;
    // Consulted by ReadIconBlock. Null or packed 0 means the icons follow the script in the input
    // itself.
    const vcPackedOrigin* origin;
    char firstTitle[256];
    vcDisplayDesc* display;  // the first display's declaration once a display tag made it
};

// Uses the installed handler and passes on its error; without one, only the encoding mode changes.
// An old version number and tag 35 can both lead here in one applet, so a handler has to cope with
// a second call.
vcErrorCode SwitchToLatin1Mode(BodyRead* r) {
    vcAppletBodyState* state = GetAppletBodyState();
    if (state->switchToLatin1) return state->switchToLatin1(r->L, r->startup, r->applet);
    SetUtf8Mode(0);
    return 0;
}

// Makes the declaration at the first display tag and returns the same one afterwards. The pointer
// is kept because preload sections may add entries behind it, and the list's last entry would then
// no longer be this display.
vcErrorCode CurrentDisplay(BodyRead* r, vcDisplayDesc** desc) {
    if (!r->display) {
        if (vcErrorCode err = AddDisplayDeclaration(r->applet, r->firstTitle)) return err;
        // The new declaration is picked up at the end of the list, so this relies on
        // AddDisplayDeclaration appending it there.
        vcPreloadEntry* last = r->applet->preloadList;
        while (last->next) last = last->next;
        r->display = static_cast<vcDisplayDesc*>(last->sub);
    }
    *desc = r->display;
    return 0;
}

// Applies one display tag to the first display's declaration. Tags 3, 5, 6 and 28 have payloads of
// their own and return from the first switch; the others share a one-byte on/off payload.
vcErrorCode ReadDisplayTag(BodyRead* r, uint8_t tag) {
    vcDisplayDesc* d;
    if (vcErrorCode err = CurrentDisplay(r, &d)) return err;
    vcAppletInput* in = r->in;
    uint16_t w, h;
    uint32_t a, b;
    uint8_t v;
    vcErrorCode err = 0;
    switch (tag) {
    case 3:
        // Both values are read before either is stored, so a short read leaves the old size in
        // place.
        if (!(err = InputBE16(in, &w)) && !(err = InputBE16(in, &h))) {
            d->width = w;
            d->height = h;
        }
        return err;
    case 5:
        return InputBE32(in, &d->color);
    case 6:
        if (!(err = InputBE32(in, &a)) && !(err = InputBE32(in, &b))) {
            // The unsigned words carry signed values: 0xFFFFFFFE becomes -2.
            d->x = static_cast<int32_t>(a);
            d->y = static_cast<int32_t>(b);
        }
        return err;
    case 28: {
        uint8_t mode, smooth;
        if ((err = InputByte(in, &mode)) || (err = InputBE32(in, &a)) || (err = InputBE32(in, &b)) ||
            (err = InputByte(in, &smooth)))
            return err;
        // Mode 0 selects auto scaling and every other value layer scaling. Nothing is changed
        // until all four values have been read.
        d->flags |= mode == 0 ? DISPF_AUTOSCALE : DISPF_LAYERSCALE;
        d->scaleWidth = static_cast<int32_t>(a);
        d->scaleHeight = static_cast<int32_t>(b);
        if (smooth) d->flags |= DISPF_SMOOTHSCALE;
        return 0;
    }
    default:
        break;
    }
    if ((err = InputByte(in, &v))) return err;
    uint32_t flag = 0;
    switch (tag) {
    case 18: flag = DISPF_BORDERLESS; break;
    case 19: flag = DISPF_FIXED; break;
    case 20: flag = DISPF_SIZEABLE; break;
    case 24: flag = DISPF_HIDEPOINTER; break;
    case 25: flag = DISPF_NOMODESWITCH; break;
    case 30: flag = DISPF_NOHIDE; break;
    default: break;
    }
    // A zero byte is consumed but does not clear a flag that is already set.
    if (v) d->flags |= flag;
    return 0;
}

// Appends entries to the include map. The tags differ in how names are stored: 33 has scrambled
// file and chunk names, 27 has both as plain strings, and 8 has only a file name, with the
// applet's own path used as chunk name.
vcErrorCode ReadIncludeSection(BodyRead* r, uint8_t tag) {
    uint32_t count;
    if (vcErrorCode err = InputBE32(r->in, &count)) return err;
    vcIncludeEntry* last = r->applet->includeMap;
    while (last && last->next) last = last->next;
    char fileName[1024], chunkName[1024];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t first, lastLine, offset;
        vcErrorCode err = InputBE32(r->in, &first);
        if (!err) err = InputBE32(r->in, &lastLine);
        if (!err) err = InputBE32(r->in, &offset);
        if (!err) {
            if (tag == 33) {
                err = InputScrambledString(r->in, fileName, sizeof fileName);
                if (!err) err = InputScrambledString(r->in, chunkName, sizeof chunkName);
            } else {
                err = InputZString(r->in, fileName, sizeof fileName);
                if (!err && tag == 27) err = InputZString(r->in, chunkName, sizeof chunkName);
                if (tag == 8) CopyStringBounded(chunkName, sizeof chunkName, r->startup->appletPath);
            }
        }
        if (err) return err;
        vcIncludeEntry* e = NewIncludeEntry(fileName, chunkName, last);
        if (!e) return ERR_MEM;
        e->firstLine = static_cast<int32_t>(first);
        e->lastLine = static_cast<int32_t>(lastLine);
        e->lineOffset = static_cast<int32_t>(offset);
        *(last ? &last->next : &r->applet->includeMap) = e;
        // Each entry is linked as soon as it is filled, so after a later error FreeAppletBody
        // still finds those already made.
        last = e;
    }
    return 0;
}

// Builds a table from label name to number and registers it. Without a VM state the entries are
// still read, so that the input ends up at the next tag.
vcErrorCode ReadLabels(BodyRead* r) {
    uint32_t count;
    if (vcErrorCode err = InputBE32(r->in, &count)) return err;
    vcState* L = r->L;
    if (L) NewTable(L);
    vcErrorCode err = 0;
    for (uint32_t i = 0; i < count && !err; ++i) {
        uint32_t value;
        char name[256];
        err = InputBE32(r->in, &value);
        if (!err) err = InputZString(r->in, name, sizeof name);
        if (!err && L) {
            PushString(L, name);
            PushNumber(L, static_cast<int32_t>(value));
            // The key and the value lie above the table, which puts it at index -3.
            SetTableRaw(L, -3);
        }
    }
    if (L) {
        // After an error the half-filled table is only dropped, and a table registered earlier
        // stays in force.
        if (!err) {
            // The new table replaces any earlier one.
            PushString(L, VC_LABELS_TABLE);
            // The key has just been pushed, so the table is now at -2; a second reference to it
            // becomes the value.
            PushValue(L, -2);
            SetTableRaw(L, VM_REGISTRYINDEX);
        }
        // Takes the table off the stack on both paths, leaving the stack as it was on entry.
        SetStackTop(L, -2);
    }
    return err;
}

// Reads a name, a kind byte and a value per constant. The list has no count: an empty name ends
// it. Kind 0 is a double, any other kind a string.
vcErrorCode ReadConstants(BodyRead* r) {
    constexpr size_t kValueSize = 65536;
    // One buffer serves all the texts. Every way out of the loop is a break, so that the buffer is
    // freed once behind it.
    char* text = static_cast<char*>(AllocHostMem(kValueSize, 0));
    if (!text) return ERR_MEM;
    vcErrorCode err = 0;
    for (;;) {
        char name[256];
        uint8_t kind;
        if ((err = InputZString(r->in, name, sizeof name))) break;
        if (!name[0]) break;
        if ((err = InputByte(r->in, &kind))) break;
        if (kind == 0) {
            double number;
            if ((err = InputDouble(r->in, &number))) break;
            StoreUserConstant(r->L, name, nullptr, number);
        } else {
            if ((err = InputZString(r->in, text, kValueSize))) break;
            StoreUserConstant(r->L, name, text, 0);
        }
    }
    FreeHostMem(text);
    return err;
}

vcErrorCode ReadLinkedFiles(BodyRead* r) {
    uint32_t count, unused;
    if (vcErrorCode err = InputBE32(r->in, &count)) return err;
    // Read only to move past it.
    if (vcErrorCode err = InputBE32(r->in, &unused)) return err;
    vcLinkedFile* last = r->applet->linkedFiles;
    while (last && last->next) last = last->next;
    char name[1024];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0, a = 0, b = 0;
        int64_t offset = 0;
        vcErrorCode err = InputZString(r->in, name, sizeof name);
        if (!err) err = InputBE32(r->in, &size);
        if (err) return err;
        // Here two words follow instead of data: first the size, then the offset.
        if (size == 0xFFFFFFFFu) {
            // Stored elsewhere in the applet.
            if ((err = InputBE32(r->in, &a)) || (err = InputBE32(r->in, &b))) return err;
            offset = b;
            size = a;
        } else if (size == 0xFFFFFFFEu) {
            continue;  // an empty entry is dropped
        } else {
            // Offsets count from the start of the applet, not of the file: data at position 1500
            // in an applet that starts at 1000 gets offset 500. The bytes are skipped, not loaded.
            offset = r->in->position - r->in->appletStart;
            if ((err = InputSkip(r->in, size))) return err;
        }
        vcLinkedFile* f = NewLinkedFile(name, r->startup->appletPath, last);
        if (!f) return ERR_MEM;
        f->dataOffset = offset;
        f->dataSize = size;
        *(last ? &last->next : &r->applet->linkedFiles) = f;
        last = f;
    }
    return 0;
}

vcErrorCode ReadRunFlags(BodyRead* r) {
    uint32_t flags, extra;
    uint8_t last;
    if (vcErrorCode err = InputBE32(r->in, &flags)) return err;
    // For versions that pass this test nine more bytes follow; they are dropped so that the loop
    // resumes at the next tag. The version section has to come earlier for the test to see the
    // applet's version.
    if (InputAtLeast(r->in, 6, 0)) {
        if (vcErrorCode err = InputBE32(r->in, &extra)) return err;
        if (vcErrorCode err = InputBE32(r->in, &extra)) return err;
        if (vcErrorCode err = InputByte(r->in, &last)) return err;
    }
    // Added to what the command line set, so its software-timer bit stays.
    PlayerSettings()->appletRunFlags |= flags;
    return 0;
}

vcErrorCode ReadVersion(BodyRead* r) {
    uint8_t major, minor;
    if (vcErrorCode err = InputByte(r->in, &major)) return err;
    if (vcErrorCode err = InputByte(r->in, &minor)) return err;
    // With the player at 8.0, versions 8.1 and 9.0 are refused while 7.9 and 8.0 pass. A refused
    // version goes into the error string and is not stored.
    if (major > kPlayerMajor || (major == kPlayerMajor && minor > kPlayerMinor)) {
        char text[64];
        std::snprintf(text, sizeof text, "%d.%d", major, minor);
        SetErrorString(text);
        return ERR_APPLETVERSION;
    }
    r->applet->compiledMajor = r->in->major = major;
    r->applet->compiledMinor = r->in->minor = minor;
    // Applets made before 7.0 use ISO 8859-1 strings.
    return major <= 6 ? SwitchToLatin1Mode(r) : 0;
}

vcErrorCode ReadDescriptorString(BodyRead* r, uint8_t tag) {
    char* field = nullptr;
    vcApplet* a = r->applet;
    switch (tag) {
    case 11: field = a->title; break;
    case 12: field = a->versionString; break;
    case 13: field = a->copyright; break;
    case 14: field = a->author; break;
    case 15: field = a->description; break;
    // Tag 34, the one other tag that ReadSection sends here.
    default: field = a->identifier; break;
    }
    // 256 is the size of each descriptor field chosen above; shrinking one of them would make this
    // overrun it.
    if (vcErrorCode err = InputZString(r->in, field, 256)) return err;
    // The cast matters where char is signed: the byte 0xFF would then read as -1 and the
    // comparison would never hold.
    if (tag == 12 && static_cast<uint8_t>(field[0]) == 0xFF) field[0] = '$';
    return 0;
}

// The icon block behind the script: zero filler (plain applets), "I", two
// skipped bytes, then icons until a width of 0. Data that ends inside the
// block ends it: icons are optional.
vcErrorCode ReadIconBlock(BodyRead* r) {
    vcAppletInput iconInput;
    vcAppletInput* in = r->in;
    vcFileStream* opened = nullptr;
    const char* container = r->startup->appletPath;
    uint8_t c = 0;
    // The icons of a packed applet lie in its original file and not in the unpacked temporary one,
    // so a second input is opened on that file.
    if (r->origin && r->origin->packed) {
        opened = OpenFileStream(r->origin->path, FILESTREAM_READ, nullptr);
        if (!opened) {
            SetErrorString(r->origin->path);
            return ERR_READFILE;
        }
        InitAppletInput(&iconInput, opened, 0, GetFileStreamSize(opened), 0, r->origin->path);
        in = &iconInput;
        container = r->origin->path;
        // A failed seek or read counts as having no icon block.
        if (InputSeek(in, r->origin->iconPosition) || InputByte(in, &c)) c = 0;
    } else {
        while (!InputByte(in, &c) && c == 0) {
        }
    }
    vcErrorCode err = 0;
    if (c == 'I' && !InputSkip(in, 2)) {
        vcAppletBodyState* state = GetAppletBodyState();
        for (;;) {
            uint16_t width, height;
            uint8_t flags;
            uint32_t size;
            if (InputBE16(in, &width) || width == 0) break;
            if (InputBE16(in, &height) || InputByte(in, &flags) || InputBE32(in, &size)) break;
            int64_t position = in->position;
            // A stated size beyond the data ends the block before a slot can refer to bytes that
            // are not there.
            if (InputRemaining(in) < size) break;
            // Bit 0 marks a selected icon and starts the search in the second half: 32x32 goes to
            // slot 2 without the bit and to slot 12 with it.
            int startSlot = (flags & 1) ? APPICON_SLOT_COUNT / 2 : 0;
            for (int i = startSlot; i < APPICON_SLOT_COUNT; ++i) {
                vcAppIconSlot* slot = &state->appIconTable[i];
                if (slot->width != width || slot->height != height) continue;
                char own[32], chunk[1200];
                std::snprintf(own, sizeof own, "%dx%d", width, height);
                // The slot receives a name that locates the icon's bytes within the container; the
                // image itself is not read here. If no name can be made, the icon is passed over.
                if (!MakeChunkFileName(own, chunk, sizeof chunk, position, size, 0, container)) break;
                size_t n = std::strlen(chunk) + 1;
                char* name = static_cast<char*>(AllocHostMem(n, 0));
                if (!name) {
                    err = ERR_MEM;
                    break;
                }
                std::memcpy(name, chunk, n);
                // A later icon of the same size and kind replaces the earlier name.
                FreeHostMem(slot->linkedName);
                slot->linkedName = name;
                if (flags & 2) slot->standard = 1;
                break;
            }
            // Icons that match no slot are skipped in the same way, so the next width is read from
            // the right place.
            if (err || InputSkip(in, size)) break;
        }
    }
    if (opened) CloseFileStream(opened);
    return err;
}

vcErrorCode ReadScript(BodyRead* r) {
    uint32_t size;
    if (vcErrorCode err = InputBE32(r->in, &size)) return err;
    // Checked before allocating: a stated size beyond the data is a short read.
    if (InputRemaining(r->in) < size) return ERR_READ;
    // An empty script still gets a one-byte block, because a non-null scriptData is what ends the
    // loop in ReadAppletSections.
    auto* data = static_cast<uint8_t*>(AllocHostMem(size ? size : 1, 0));
    if (!data) return ERR_MEM;
    if (InputBytes(r->in, data, size)) {
        FreeHostMem(data);
        return ERR_READ;
    }
    // The applet owns the buffer from here on, so an error from ReadIconBlock leaves it to
    // FreeAppletBody.
    r->applet->scriptData = data;
    r->applet->scriptSize = size;
    return ReadIconBlock(r);
}

// Dispatches one section by its tag. Tag 0 states its length and is skipped whole; an unknown tag
// has to be an error, since sections share no length field by which it could be skipped.
vcErrorCode ReadSection(BodyRead* r, uint8_t tag) {
    vcAppletInput* in = r->in;
    // Tags 7, 16, 17 and 21 to 23 write to this shared record and not to the applet's display
    // declaration.
    vcScreenSettings* overrides = &GetAppletBodyState()->firstDisplayOverrides;
    uint32_t n;
    uint16_t w, h;
    uint8_t b;
    vcErrorCode err = 0;
    switch (tag) {
    case 0:
        if ((err = InputBE32(in, &n))) return err;
        return InputSkip(in, n);
    case 1: return ReadScript(r);
    case 2:
        if ((err = InputBE32(in, &n))) return err;
        for (uint32_t i = 0; i < n && !err; ++i) err = ReadPreloadEntry(in, r->applet);
        return err;
    case 3: case 5: case 6: case 18: case 19: case 20: case 24: case 25: case 28: case 30:
        return ReadDisplayTag(r, tag);
    case 4: {
        char title[256];
        if ((err = InputShortString(in, title, sizeof title))) return err;
        // Only a title read before the first display tag names the display.
        if (!r->display) CopyStringBounded(r->firstTitle, sizeof r->firstTitle, title);
        return 0;
    }
    case 7: overrides->desktop = 1; return 0;
    case 8: case 27: case 33: return ReadIncludeSection(r, tag);
    case 9: return ReadLabels(r);
    case 10: return ReadVersion(r);
    case 11: case 12: case 13: case 14: case 15: case 34: return ReadDescriptorString(r, tag);
    case 16:
        if ((err = InputByte(in, &b))) return err;
        overrides->mode = b;
        return 0;
    case 17: return ReadBackfillOptions(in, &overrides->backfill);
    case 21:
        if ((err = InputByte(in, &b))) return err;
        overrides->backfill.hideTitleBar = b;
        return 0;
    case 22:
        if ((err = InputBE16(in, &w)) || (err = InputBE16(in, &h))) return err;
        overrides->screenWidth = w;
        overrides->screenHeight = h;
        return 0;
    case 23:
        if ((err = InputByte(in, &b))) return err;
        overrides->screenDepth = b;
        return 0;
    case 26: return ReadLinkedFiles(r);
    case 29: r->startup->lockDisplayOptions = 1; return 0;
    case 31: return ReadConstants(r);
    case 32: return ReadRunFlags(r);
    case 35:
        if ((err = InputByte(in, &b))) return err;
        // Any value other than 0 leaves the string mode unchanged.
        return b == 0 ? SwitchToLatin1Mode(r) : 0;
    default: return ERR_UNKNOWNSEC;
    }
}

// Overwrites both halves of the table without freeing anything, so names held in linkedName must
// be released beforehand, as ResetAppletBodyState does.
void InitIconTable(vcAppIconSlot* table) {
    for (int i = 0; i < APPICON_SLOT_COUNT / 2; ++i) {
        vcAppIconSlot* normal = &table[i];
        vcAppIconSlot* selected = &table[i + APPICON_SLOT_COUNT / 2];
        *normal = {};
        *selected = {};
        normal->name = kIconSlots[i].name;
        selected->name = kSelectedIconNames[i];
        normal->width = normal->height = selected->width = selected->height = kIconSlots[i].size;
        // Numbered in order of size: 128x128 is entry 6 and gets 58.
        normal->optionSlot = 52 + i;
        selected->optionSlot = -1;
    }
}

void SetBodyProgress(const vcStartup* startup, const vcApplet* applet) {
    vcAppletBodyState* state = GetAppletBodyState();
    // With an applet carried by the executable or a quiet start, the progress fields keep their
    // values.
    if (state->linkedApplet || startup->quiet) return;
    int n = 0;
    for (const vcPreloadEntry* e = applet->preloadList; e; e = e->next) ++n;
    // Without preload entries a single step of 40 takes the value from 60 to 100.
    if (n == 0) {
        state->progressStep = 40;
        state->progressValue = 60;
    } else {
        // The range from 20 to 100 is divided into n + 2 steps, the first taken at once. Three
        // entries give a step of 16 and a start of 36, so four calls of StepLoadProgress reach
        // 100.
        state->progressStep = 80.0 / (n + 2);
        state->progressValue = 20 + state->progressStep;
    }
}

}  // namespace

// The record is built with its presets on the first call; every caller then gets the same object
// and changes it in place.
vcAppletBodyState* GetAppletBodyState() {
    static vcAppletBodyState state = [] {
        vcAppletBodyState s{};
        PresetFirstDisplayOverrides(&s.firstDisplayOverrides);
        InitIconTable(s.appIconTable);
        return s;
    }();
    return &state;
}

void ResetAppletBodyState() {
    vcAppletBodyState* state = GetAppletBodyState();
    // The names and the directory have to be freed before the assignment below clears their
    // pointers.
    for (vcAppIconSlot& slot : state->appIconTable) FreeHostMem(slot.linkedName);
    FreeHostMem(state->startDirectory);
    *state = {};
    // The assignment also cleared the Latin-1 handler, so until one is installed again
    // SwitchToLatin1Mode changes only the encoding mode.
    PresetFirstDisplayOverrides(&state->firstDisplayOverrides);
    InitIconTable(state->appIconTable);
}

vcErrorCode ReadAppletSections(vcState* L, vcAppletInput* in, vcStartup* startup, vcApplet* applet,
                               const vcPackedOrigin* origin) {
    BodyRead r{};
    r.L = L;
    r.in = in;
    r.startup = startup;
    r.applet = applet;
    r.origin = origin;
    // The descriptor must arrive with a null scriptData, or no section is read at all. Tags behind
    // the script section are not looked at.
    while (!applet->scriptData) {
        uint8_t tag;
        if (InputByte(in, &tag)) return ERR_UNEXPECTEDEOF;
        if (vcErrorCode err = ReadSection(&r, tag)) return err;
    }
    return 0;
}

namespace {

// Closes the stream on each early return of ReadAppletBody. Close also nulls the pointer, so the
// destructor does not close the stream twice and another one can be assigned.
struct StreamCloser {
    vcFileStream* stream = nullptr;
    ~StreamCloser() {
        if (stream) CloseFileStream(stream);
    }
    void Close() {
        if (stream) CloseFileStream(stream);
        stream = nullptr;
    }
};

bool EndsWithVca(const char* path) {
    size_t n = std::strlen(path);
    // The length test demands a name before the extension: "a.VCA" passes, ".vca" alone does not.
    return n > 4 && strcasecmp(path + n - 4, ".vca") == 0;
}

vcErrorCode OpenInput(vcStartup* startup, StreamCloser* closer, int64_t* size) {
    closer->stream = OpenFileStream(startup->appletPath, FILESTREAM_READ, nullptr);
    if (!closer->stream) {
        SetErrorString(startup->appletPath);
        return ERR_READFILE;
    }
    *size = GetFileStreamSize(closer->stream);
    // A size that cannot be determined becomes 0, which ReadAppletBody then reports as
    // ERR_NOAPPLET.
    if (*size < 0) *size = 0;
    return 0;
}

}  // namespace

vcErrorCode ReadAppletBody(vcState* L, vcStartup* startup, vcApplet* applet) {
    vcAppletBodyState* state = GetAppletBodyState();
    char full[1024];
    // Done before the directory change below, after which a relative path would no longer lead to
    // the file.
    if (GetFullPath(startup->appletPath, full, sizeof full)) CopyStringBounded(startup->appletPath, sizeof full, full);
    {
        // Tried before changing directory, so a missing file gives ERR_FILEEXIST and leaves the
        // current directory alone.
        vcFileStream* probe = OpenFileStream(startup->appletPath, FILESTREAM_READ, nullptr);
        if (!probe) {
            SetErrorString(startup->appletPath);
            return ERR_FILEEXIST;
        }
        CloseFileStream(probe);
    }
    // Recorded now because unpacking resets linkedDataOffset to 0 further down, while the progress
    // functions still need to know.
    state->linkedApplet = startup->linkedDataOffset != 0;

    char directory[1024];
    CopyStringBounded(directory, sizeof directory, startup->appletPath);
    *FindFilePart(directory) = 0;
    if (!PlayerSettings()->noChdir && directory[0]) {
        // The previous directory comes back as a block owned by the state record. On null the
        // record stays as it was and loading goes on.
        char* previous = ChangeHostDir(directory);
        if (previous) {
            FreeHostMem(state->startDirectory);
            state->startDirectory = previous;
        }
    }
    if (!startup->quiet) {
        int message = EndsWithVca(startup->appletPath) ? kMessageLoadingApplet : kMessageOpeningScript;
        PrintFileMessage(GetMessageText(message), startup->appletPath, 1);
    }

    StreamCloser input;
    int64_t size;
    if (vcErrorCode err = OpenInput(startup, &input, &size)) return err;
    int64_t start = startup->linkedDataOffset;
    vcPackedOrigin origin{};
    char magic[4] = {0, 0, 0, 0};
    startup->isApplet = 0;
    // More than the magic must be present: exactly four bytes would leave no room for a tag.
    if (size - start > 4) {
        if (SeekFileStream(input.stream, start, SEEKMODE_BEGINNING) < 0 ||
            ReadFileStream(input.stream, magic, 4) != 4)
            std::memset(magic, 0, 4);
        if (std::memcmp(magic, kPackedMagic, 4) == 0) {
            // Unpacked into a file this run creates exclusively, written and
            // read back through the descriptor that made it (the temporary
            // directory may be shared); shutdown deletes it.
            input.Close();
            char temp[1024];
            input.stream = CreateTempFileStream(temp, sizeof temp);
            if (!input.stream) {
                SetErrorString(GetSysInfoState()->tempDirPath);
                return ERR_WRITEFILE;
            }
            // Registered before inflating, so that the file is deleted at shutdown even if
            // unpacking fails. When registering itself fails, it is deleted here.
            if (!AddTempFileName(temp)) {
                input.Close();
                DeleteHostFile(temp);
                return ERR_MEM;
            }
            int64_t consumed = 0;
            if (vcErrorCode err =
                    InflatePackedStreamInto(kPackedMagic, startup->appletPath, start, input.stream, &consumed))
                return err;
            origin.packed = 1;
            // The original path must be saved before appletPath is redirected to the temporary
            // file; the icon reader and the error message below use it.
            CopyStringBounded(origin.path, sizeof origin.path, startup->appletPath);
            // With the packed data starting at 1000 and 5000 bytes consumed, the icons begin at
            // 6000.
            origin.iconPosition = start + consumed;
            CopyStringBounded(startup->appletPath, sizeof startup->appletPath, temp);
            size = GetFileStreamSize(input.stream);
            if (SeekFileStream(input.stream, 0, SEEKMODE_BEGINNING) < 0 || ReadFileStream(input.stream, magic, 4) != 4)
                std::memset(magic, 0, 4);
            // The temporary file holds the applet from its first byte, so the offset into the
            // original file no longer applies.
            start = 0;
            startup->linkedDataOffset = 0;
        }
        // For a packed applet this tests the magic just read from the unpacked data, which must be
        // a plain applet in turn.
        startup->isApplet = std::memcmp(magic, kPlainMagic, 4) == 0;
    }
    if (!startup->isApplet) {
        // A broken packed applet is named as the user knows it.
        SetErrorString(GetFileDisplayName(origin.packed ? origin.path : startup->appletPath));
        return ERR_NOAPPLET;
    }

    applet->versionCheck = 1;
    SetVersionCheckApplet(applet);
    // The four bytes of the magic are stepped over, so the section loop starts at the first tag.
    if (SeekFileStream(input.stream, start + 4, SEEKMODE_BEGINNING) < 0) return ERR_READ;
    vcAppletInput in;
    InitAppletInput(&in, input.stream, start + 4, size, start, startup->appletPath);
    vcErrorCode err = ReadAppletSections(L, &in, startup, applet, &origin);
    // Linked files and icons are recorded by path and position, not by this stream, so it can be
    // closed now.
    input.Close();
    if (L) SetRegistryString(L, "script", ":none:");
    // Whatever was read before the error stays in the descriptor, and the caller releases it with
    // FreeAppletBody.
    if (err) {
        if (!startup->quiet) PrintProgressFailed();
        return err;
    }
    if (!startup->quiet) PrintProgressDone();
    SetBodyProgress(startup, applet);
    return 0;
}

vcErrorCode StepLoadProgress() {
    vcAppletBodyState* state = GetAppletBodyState();
    // An applet carried by the executable counts no progress, and the start-up hook is not asked.
    if (state->linkedApplet) return 0;
    state->progressValue += state->progressStep;
    return QueryNativeStartupHook() ? ERR_USERABORT : 0;
}

void FreeAppletBody(vcApplet* applet) {
    FreeHostMem(applet->scriptData);
    // Besides preventing a dangling pointer, the null lets ReadAppletSections fill the same
    // descriptor again.
    applet->scriptData = nullptr;
    applet->scriptSize = 0;
    FreePreloadList(applet->preloadList);
    applet->preloadList = nullptr;
    FreeIncludeMap(applet);
    FreeLinkedFiles(applet);
}
