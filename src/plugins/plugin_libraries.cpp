/*
 * Asks a loaded plugin, through the entry points stored in its vcPluginInfo, for its tables and
 * enters them in the VM. ActivatePlugin starts the work: command libraries go through
 * RegisterPluginLibrary, which runs the registration in protected mode, and saver formats go
 * through RegisterSaverFormats, which queries the plugin twice. The record must already have its
 * entry points resolved, and it keeps the state shared by these calls: the format lists, the file
 * types and the libraryOpened mark. FreePluginLibraries relies on that mark and walks the plugin
 * list, so it has to run before the list is taken down.
 */
#include "plugins/plugin_libraries.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/adapter_call.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "core/vm/errors.h"

// Plugins hand their tables over in the kit's row layouts, which are the
// runtime's own.
static_assert(sizeof(vcPluginCommand) == sizeof(vcCommandEntry) &&
              offsetof(vcPluginCommand, function) == offsetof(vcCommandEntry, handler));
// RegisterOneLibrary casts whole arrays of these rows, so a difference in size would misread the
// rows after the first one.
static_assert(sizeof(vcPluginConstant) == sizeof(vcConstantEntry) &&
              offsetof(vcPluginConstant, stringValue) == offsetof(vcConstantEntry, stringValue) &&
              offsetof(vcPluginConstant, number) == offsetof(vcConstantEntry, numberValue));

namespace {

constexpr size_t METHOD_TABLE_NAME_MAX = 63;
// "<module>.vcp.<name>": a module name is a file name.
constexpr size_t PLUGIN_TABLE_NAME_SIZE = 512;

// The index is one of the LIBENTRY_ slots, and F must be the type of that slot, since nothing
// checks the cast. The result is null for an optional entry that was not resolved.
template <typename F>
F Entry(const vcPluginInfo* info, int index) {
    return reinterpret_cast<F>(info->libraryEntries[index]);
}

// A library whose name ends in ':' is a method table in the registry named
// "<module>.vcp.<name>", its own "__index".
vcErrorCode RegisterMethodTable(vcState* L, const vcPluginInfo* info, const char* name,
                                const vcPluginCommand* commands, int upvalues) {
    // The trailing ':' is not part of the table name: "brush:" gives length 5 and, for module
    // "paint", the registry name "paint.vcp.brush".
    size_t length = std::strlen(name) - 1;
    if (length > METHOD_TABLE_NAME_MAX) return ERR_INTERNAL;
    char registryName[PLUGIN_TABLE_NAME_SIZE];
    std::snprintf(registryName, sizeof registryName, "%s.vcp.%.*s", info->moduleName ? info->moduleName : "",
                  static_cast<int>(length), name);
    // Taken before anything else is pushed, as an absolute index: with a stack top of 7 and 2
    // upvalues they lie at 6 and 7, and stay there while the loop pushes more.
    const int firstUpvalue = GetStackTop(L) - upvalues + 1;
    NewMetaTable(L, registryName);
    const int table = GetStackTop(L);
    PushString(L, "__index");
    PushValue(L, table);
    SetTableRaw(L, table);
    char lower[VC_CONSTANT_NAME_SIZE];
    // A null name ends the table, while a row with a name but no function is merely skipped.
    for (const vcPluginCommand* c = commands; c->name; ++c) {
        if (!c->function) continue;
        PushString(L, LowerCaseName(lower, c->name));
        // Each closure takes its own copies off the stack, so the originals are pushed again for
        // the next command.
        for (int i = 0; i < upvalues; ++i) PushValue(L, firstUpvalue + i);
        PushNativeClosure(L, c->function, upvalues);
        SetTableRaw(L, table);
    }
    return 0;
}

// Carries the arguments through the single data pointer of RunProtected and brings back the code
// of a failure that was returned rather than raised.
struct vcLibraryJob {
    vcPluginInfo* info;
    uint32_t registerConstants;
    uint32_t registerCommands;
    vcErrorCode result;
};

// Registers the library the plugin currently has selected. The name decides where commands go: one
// ending in ':' fills a method table, anything else goes through RegisterLibrary and is noted in
// the library list.
vcErrorCode RegisterOneLibrary(vcState* L, vcLibraryJob* job) {
    vcPluginInfo* info = job->info;
    const char* name = CallAdapter(info, Entry<vcGetBaseTableFn>(info, LIBENTRY_GETBASETABLE));
    const vcPluginCommand* commands = CallAdapter(info, Entry<vcGetCommandsFn>(info, LIBENTRY_GETCOMMANDS));
    const vcPluginConstant* constants = CallAdapter(info, Entry<vcGetConstantsFn>(info, LIBENTRY_GETCONSTANTS));
    if (job->registerCommands && commands) {
        const int top = GetStackTop(L);
        // Pushed before the upvalues so that it lies beneath them when RegisterLibrary is called
        // without a library name.
        PushValue(L, VM_GLOBALSINDEX);
        int upvalues = 0;
        if (auto push = Entry<vcPushUpvaluesFn>(info, LIBENTRY_PUSHUPVALUES)) upvalues = CallAdapter(info, push, L);
        vcErrorCode err = 0;
        // A null name counts as empty here, which also keeps the index length - 1 from wrapping
        // round.
        size_t length = name ? std::strlen(name) : 0;
        if (length && name[length - 1] == ':') {
            err = RegisterMethodTable(L, info, name, commands, upvalues);
        } else {
            auto* rows = reinterpret_cast<const vcCommandEntry*>(commands);
            RegisterLibrary(L, nullptr, rows, upvalues);
            err = AddLibraryEntry(rows, name ? name : "plugin");
        }
        // Drops the globals, the upvalues and a method table left by RegisterMethodTable, on
        // failure as well.
        SetStackTop(L, top);
        if (err) return err;
    }
    if (job->registerConstants && constants)
        RegisterConstants(L, reinterpret_cast<const vcConstantEntry*>(constants), 0);
    return 0;
}

// Runs inside RunProtected. Without a GetLibraryCount entry the plugin has one library, and no
// selection is needed.
void RegisterLibraries(vcState* L, void* data) {
    auto* job = static_cast<vcLibraryJob*>(data);
    vcPluginInfo* info = job->info;
    const int top = GetStackTop(L);
    int32_t count = 1;
    if (auto getCount = Entry<vcGetLibraryCountFn>(info, LIBENTRY_GETLIBRARYCOUNT))
        count = CallAdapter(info, getCount);
    for (int32_t i = 0; i < count; ++i) {
        // The getters take no index, so the library has to be selected before RegisterOneLibrary
        // asks for its tables.
        if (auto setCurrent = Entry<vcSetCurrentLibraryFn>(info, LIBENTRY_SETCURRENTLIBRARY))
            CallAdapter(info, setCurrent, i);
        if ((job->result = RegisterOneLibrary(L, job))) return;
    }
    // A request for constants alone ends here, without InitLibrary and without marking the library
    // as opened.
    if (!job->registerCommands) return;
    job->result = CallAdapter(info, Entry<vcInitLibraryFn>(info, LIBENTRY_INITLIBRARY), L);
    // Set even when InitLibrary returned an error, so FreeLibrary still runs at shutdown; an error
    // raised inside InitLibrary skips this line.
    info->libraryOpened = 1;
    SetStackTop(L, top);
}

}  // namespace

vcErrorCode RegisterPluginLibrary(vcState* L, vcPluginNode* node, uint32_t registerConstants,
                                  uint32_t registerCommands) {
    vcLibraryJob job{node->handle->info, registerConstants, registerCommands, 0};
    // Plugin code and the registry may raise; nothing of that leaves here.
    const int top = GetStackTop(L);
    vcErrorCode raised = RunProtected(L, RegisterLibraries, &job);
    // A raised error or an early return may leave values on the stack.
    SetStackTop(L, top);
    return raised ? raised : job.result;
}

vcErrorCode RegisterSaverFormats(vcState* L, const char* prefix, vcRegisterSaverFn registerFormat, void** formats,
                                 uint32_t moreFlags, vcPluginInfo* info) {
    const size_t prefixLength = std::strlen(prefix);
    vcSaverFormat format{};
    size_t count = 0;
    size_t nameBytes = 0;
    // The plugin is asked at least once and goes on as long as it sets the "more" flag. With the
    // prefix "imgfmt_", a format "PNG" adds 7 + 3 + 1 = 11 bytes to the name block.
    do {
        CallAdapter(info, registerFormat, &format);
        ++count;
        nameBytes += prefixLength + (format.name ? std::strlen(format.name) : 0) + 1;
    } while (format.flags & moreFlags);

    // The two spare entries end the lists; in rows, the null name is what stops RegisterConstants.
    auto* triples = static_cast<vcSaverFormat*>(AllocHostMem((count + 2) * sizeof(vcSaverFormat), 1));
    auto* rows = static_cast<vcConstantEntry*>(AllocHostMem((count + 2) * sizeof(vcConstantEntry), 1));
    auto* names = static_cast<char*>(AllocHostMem(nameBytes, 1));
    if (!triples || !rows || !names) {
        FreeHostMem(triples);
        FreeHostMem(rows);
        FreeHostMem(names);
        return ERR_MEM;
    }
    // The second pass starts from the same blank record as the first.
    format = vcSaverFormat{};
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        CallAdapter(info, registerFormat, &format);
        triples[i] = format;
        // The second pass may report longer names: never past the block.
        char* name = names + used;
        std::snprintf(name, nameBytes - used, "%s%s", prefix, format.name ? format.name : "");
        rows[i].name = name;
        rows[i].numberValue = format.formatId;
        // Stops at the last byte, so the size given to snprintf is at least 1. Two names of 11
        // bytes make a block of 22: used becomes 11, then min(22, 21) = 21.
        used = std::min(used + std::strlen(name) + 1, nameBytes - 1);
    }
    RegisterConstants(L, rows, 0);
    FreeHostMem(rows);
    FreeHostMem(names);
    // The earlier list is replaced only now, so running out of memory above leaves it in place.
    FreeHostMem(*formats);
    *formats = triples;
    return 0;
}

vcErrorCode ActivatePlugin(vcState* L, vcPluginNode* node) {
    if (!node->handle) return 0;
    vcPluginInfo* info = node->handle->info;
    const uint32_t caps = info->capabilities;
    // The extension words are indexed by the bit number of the capability; word 1 is the
    // library's. With the ONREQUIRE bit set, registration is left to the later requirement.
    if ((caps & PLUGINCAPS_LIBRARY) && !(info->extensions[1] & LIBRARYEXT_ONREQUIRE))
        if (vcErrorCode err = RegisterPluginLibrary(L, node, 1, 1)) return err;
    struct Saver {
        uint32_t capability;
        const char* prefix;
        uint32_t moreFlags;
        void* entry;
        void** formats;
    };
    const Saver savers[] = {
        {PLUGINCAPS_SAVEIMAGE, "imgfmt_", SAVERMORE_IMAGE, info->saveImageEntries[SAVERENTRY_REGISTER],
         &info->saveImageFormats},
        {PLUGINCAPS_SAVEANIM, "anmfmt_", SAVERMORE_ANIM, info->saveAnimEntries[SAVERENTRY_REGISTER],
         &info->saveAnimFormats},
        {PLUGINCAPS_SAVESAMPLE, "smpfmt_", SAVERMORE_SAMPLE, info->saveSampleEntries[SAVERENTRY_REGISTER],
         &info->saveSampleFormats},
    };
    // A plugin may have several saver capabilities; each has its own prefix, "more" flag and list
    // in the record.
    for (const Saver& s : savers) {
        if (!(caps & s.capability)) continue;
        if (vcErrorCode err = RegisterSaverFormats(L, s.prefix, reinterpret_cast<vcRegisterSaverFn>(s.entry),
                                                   s.formats, s.moreFlags, info))
            return err;
    }
    return 0;
}

void FreePluginLibraries(vcState* L) {
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        if (!info || !(info->capabilities & PLUGINCAPS_LIBRARY) || !info->libraryOpened) continue;
        // Each plugin gets its own protected call, so an error raised by one does not keep the
        // others from being freed.
        RunProtected(
            L,
            [](vcState* L1, void* data) {
                auto* plugin = static_cast<vcPluginInfo*>(data);
                CallAdapter(plugin, Entry<vcFreeLibraryFn>(plugin, LIBENTRY_FREELIBRARY), L1);
            },
            info);
    }
}

// The entry and its texts share one block, so freeing the entry frees the texts too. A null name
// or extension list becomes "", while a null MIME type gets no text at all.
int32_t AddPluginFileType(vcPluginInfo* info, uint32_t type, const char* name, const char* mimeType,
                          const char* extensions, uint32_t formatId, uint32_t flags) {
    const char* texts[3] = {name ? name : "", mimeType, extensions ? extensions : ""};
    size_t size = sizeof(vcPluginFileType);
    // Name "PNG", no MIME type and extensions "png" add 4 + 0 + 4 bytes to the size of the entry.
    for (const char* t : texts) size += t ? std::strlen(t) + 1 : 0;
    auto* entry = static_cast<vcPluginFileType*>(AllocHostMem(size, 1));
    if (!entry) return 0;
    char* at = reinterpret_cast<char*>(entry + 1);
    const char** fields[3] = {&entry->name, &entry->mimeType, &entry->extensions};
    for (int i = 0; i < 3; ++i) {
        if (!texts[i]) continue;
        std::strcpy(at, texts[i]);
        *fields[i] = at;
        at += std::strlen(at) + 1;
    }
    entry->type = type;
    // The format id counts only when bit 0 of the flags is set; otherwise it is stored as 0.
    entry->formatId = (flags & 0x1) ? formatId : 0;
    entry->flags = flags;
    // Walks the link fields themselves, so an empty list needs no special case and the order of
    // the calls is kept.
    auto** tail = reinterpret_cast<vcPluginFileType**>(&info->fileTypes);
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return 1;
}
