// In-process file and directory adapter records for the stream tests: files
// are strings kept by name; the adapter records what it was asked.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/abi/vcplugin.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/adapter_file_info.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "core/streams/loader_lists.h"
#include "core/streams/memory_file.h"
#include "core/streams/virtual_names.h"

namespace fake {

// The handle behind an open file. It points at the string inside the files map, which stays put
// when other names are added but is gone once the entry is removed or the state reset, so streams
// must be closed before that.
struct OpenFile {
    std::string* data;
    size_t position;
};

struct AdapterState {
    std::map<std::string, std::string> files;
    bool noSeek = false;
    // Makes FStat on an open handle fail; Stat by path is not affected.
    bool failStat = false;
    // Total over all handles since the last reset, including single characters, because FGetC
    // reads through FRead.
    size_t bytesRead = 0;
    // Raw tags of the latest open. Values that are addresses may be dead once the open has
    // returned, so they are for comparing, not for following.
    std::vector<std::pair<uint32_t, uintptr_t>> lastTags;
    std::string lastContainer;  // the container tag's text, which lives only during the open
    std::string lastName;
    int32_t lastMode = 0;
    std::vector<std::string> dirEntries;  // names; a trailing '/' marks a directory
    size_t dirIndex = 0;
};

// An inline function's static is one object for the whole program, so the tests and the callbacks
// share the same state across source files.
inline AdapterState& State() {
    static AdapterState state;
    return state;
}

inline void* FOpen(const char* name, int32_t mode, vcTagItem* tags) {
    AdapterState& s = State();
    // The request is noted before the lookup, so a test can also see opens that this adapter
    // declined.
    s.lastName = name;
    s.lastMode = mode;
    s.lastTags.clear();
    s.lastContainer.clear();
    for (vcTagItem* t = tags; t->tag; ++t) {
        s.lastTags.emplace_back(t->tag, t->value);
        if (t->tag == FOPENTAG_CONTAINER) s.lastContainer = reinterpret_cast<const char*>(t->value);
    }
    auto it = s.files.find(name);
    if (it == s.files.end()) return nullptr;
    // Takes the first tag's value as the address of a flag word, so callers have to put that tag
    // at the front of the list.
    if (s.noSeek) *reinterpret_cast<uint32_t*>(tags[0].value) |= 0x2;
    return new OpenFile{&it->second, 0};
}
inline int32_t FClose(void* handle) {
    delete static_cast<OpenFile*>(handle);
    return 1;
}
inline int32_t FRead(void* handle, void* buffer, int32_t count) {
    auto* f = static_cast<OpenFile*>(handle);
    size_t left = f->data->size() - f->position;
    // Gives the smaller of the request and what is left: in a 5-byte file at position 3, a request
    // for 10 returns 2, and at the end it returns 0.
    size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    memcpy(buffer, f->data->data() + f->position, n);
    f->position += n;
    State().bytesRead += n;
    return static_cast<int32_t>(n);
}
inline int32_t FGetC(void* handle) {
    // Unsigned, so that a byte of 0xFF comes back as 255 and cannot be mistaken for the -1 that
    // marks the end.
    unsigned char c;
    return FRead(handle, &c, 1) == 1 ? c : -1;
}
inline int32_t FWrite(void*, const void*, int32_t) { return 0; }
inline int32_t FPutC(void*, int32_t) { return 0; }
inline int64_t FSeek(void* handle, int64_t offset, int32_t mode) {
    auto* f = static_cast<OpenFile*>(handle);
    int64_t old = static_cast<int64_t>(f->position);
    // Mode 1 counts from the start, 0 from the current position, and other values from the end.
    // The old position is returned, not the new one: in 10 bytes at position 4, offset -3 from the
    // end moves to 7 and returns 4.
    int64_t base = mode == 1 ? 0 : mode == 0 ? old : static_cast<int64_t>(f->data->size());
    f->position = static_cast<size_t>(base + offset);
    return old;
}
inline int32_t FFlush(void*, intptr_t) { return 1; }
// Reports the end as soon as the position reaches it, without a failed read first, unlike feof in
// C.
inline int32_t FEof(void* handle) {
    auto* f = static_cast<OpenFile*>(handle);
    return f->position >= f->data->size() ? 1 : 0;
}
inline int32_t FStat(void* handle, int32_t, vcAdapterFileInfo* info, vcTagItem*) {
    if (State().failStat) return 0;
    auto* f = static_cast<OpenFile*>(handle);
    info->sizeLow = static_cast<uint32_t>(f->data->size());
    return 1;
}
// Answers by path without an open handle. The name it hands out points at the map's key and lives
// as long as that entry.
inline int32_t Stat(const char* path, int32_t, vcAdapterFileInfo* info, vcTagItem*) {
    auto it = State().files.find(path);
    if (it == State().files.end()) return 0;
    info->type = 2;
    info->sizeLow = static_cast<uint32_t>(it->second.size());
    info->protection = 3;
    info->name = it->first.c_str();
    info->comment = "served";
    return 1;
}

inline void* OpenDir(const char* path, int32_t, vcTagItem*) {
    if (strcmp(path, "fake:") != 0) return nullptr;
    // Opening restarts the listing. The shared state serves as the handle, so two listings open at
    // once would advance the same index, and CloseDir has nothing to free.
    State().dirIndex = 0;
    return &State();
}
inline void CloseDir(void*) {}
inline int32_t NextDirEntry(void*, vcAdapterFileInfo* info, vcTagItem*) {
    AdapterState& s = State();
    if (s.dirIndex >= s.dirEntries.size()) return 0;
    // Static, so the pointer handed out stays good after the return; the next call overwrites the
    // text. Entries must not be empty, because their last character decides the type, and a
    // trailing slash remains part of the name.
    static std::string name;
    name = s.dirEntries[s.dirIndex++];
    info->type = name.back() == '/' ? 1 : 2;
    info->name = name.c_str();
    return 1;
}

// A plugin record with the file and directory entry points filled.
inline vcPluginInfo MakeAdapter(const char* moduleName) {
    // Entry points not set below stay null, which is how the stream layer sees that a function
    // such as rewinding is unsupported.
    vcPluginInfo info = {};
    info.capabilities = PLUGINCAPS_FILEADAPTER | PLUGINCAPS_DIRADAPTER;
    info.moduleName = moduleName;
    info.name = moduleName;
    info.FOpen = FOpen;
    info.FClose = FClose;
    info.FRead = FRead;
    info.FGetC = FGetC;
    info.FWrite = FWrite;
    info.FPutC = FPutC;
    info.FSeek = FSeek;
    info.FFlush = FFlush;
    info.FEof = FEof;
    info.FStat = FStat;
    info.Stat = Stat;
    info.OpenDir = OpenDir;
    info.CloseDir = CloseDir;
    info.NextDirEntry = NextDirEntry;
    // Returned by value while registration goes by address, so the caller's copy must stay in
    // place for as long as it is registered.
    return info;
}

// Every registry of the stream layer back to empty.
inline void ResetAll() {
    FreeAdapterLists();
    ResetLoadedPlugins();
    ResetChunkContainers();
    ResetStringFiles();
    SetVersionCheckApplet(nullptr);
    ResetErrorState();
    // Drops the file strings too, so no handle from FOpen may be used after this.
    State() = AdapterState();
}

}  // namespace fake
