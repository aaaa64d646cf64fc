// Directory commands: directory objects and their entries, iterator and
// table listings, and directory monitors.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/applet/applet_decls.h"
#include "core/errors/error_state.h"
#include "core/host/host_dir.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/streams/dir_stream.h"
#include "core/streams/paths.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/dos/directories.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_library.h"
#include "libs/system/dates.h"
#include "libs/system/system_commands.h"

namespace {

constexpr size_t ADAPTER_LIST_SIZE = 256;
constexpr size_t PATH_SIZE = 1024;

// The defaults are what a command without an options table gets: no adapter list, sub-directories
// shown, and a real directory to open.
struct vcDirOptions {
    char adapters[ADAPTER_LIST_SIZE + 1] = "";
    bool haveAdapters = false;
    int32_t recursive = 1;
    vcDirTreeNode* entries = nullptr;
    bool linked = false;  // "__direntries" or "__emptydir" given
};

void ReadDirOptions(vcState* L, int index, vcDirOptions* o) {
    if (GetStackTop(L) < index || GetValueType(L, index) == VMT_NIL) return;
    CheckTable(L, index);
    // Keeps an absent adapter list apart from a given one: CmdOpenDirectory passes null for the
    // first and the text for the second.
    o->haveAdapters = GetTableFieldString(L, index, "adapter", o->adapters, sizeof o->adapters, nullptr) != 0;
    GetTableFieldInt(L, index, "recursive", &o->recursive, nullptr);
    int32_t empty = 0;
    GetTableFieldInt(L, index, "__emptydir", &empty, nullptr);
    // GetTable replaces the key on the stack with its value. Only a light user data value is taken
    // as the entry list, and any other type counts as absent. The value is then dropped, so the
    // stack is as it was.
    PushString(L, "__direntries");
    GetTable(L, index);
    if (GetValueType(L, -1) == VMT_LIGHTUSERDATA) o->entries = static_cast<vcDirTreeNode*>(GetUserData(L, -1));
    SetStackTop(L, -2);
    // An empty linked directory has no entries to point to, so "__emptydir" has to say that the
    // listing is linked all the same.
    o->linked = empty != 0 || o->entries != nullptr;
}

// ":::" + a directory's id + "," + a path inside it, as GetDirectoryEntry
// hands out for linked sub-directories. Automatic ids are written as "@"
// and the record's address; both are only looked up, never followed.
bool FormatVirtualDirName(const vcDirectory* dir, const char* path, char* out, size_t size) {
    int n = dir->idPointer ? std::snprintf(out, size, ":::@%" PRIxPTR ",%s", reinterpret_cast<uintptr_t>(dir->idPointer), path)
                           : std::snprintf(out, size, ":::%d,%s", dir->idNumber, path);
    // snprintf returns the length the whole name needs, so a result of size or more means that the
    // name was cut.
    return n >= 0 && static_cast<size_t>(n) < size;
}

// 1 when the path has the form above: *id and *sub are set.
bool ParseVirtualDirName(const char* path, vcObjectId* id, const char** sub) {
    // For ":::7,docs/a" the id gets the number 7 and *sub points at "docs/a" inside the caller's
    // string, so it lives as long as path does. Without the comma the answer is false, though *id
    // may have been written by then, and CmdOpenDirectory goes on to treat the text as a real
    // path.
    if (std::strncmp(path, ":::", 3) != 0) return false;
    const char* p = path + 3;
    char* end = nullptr;
    if (*p == '@') {
        uintptr_t address = std::strtoull(p + 1, &end, 16);
        *id = {0, reinterpret_cast<void*>(address)};
    } else {
        long number = std::strtol(p, &end, 10);
        *id = {static_cast<int32_t>(number), nullptr};
    }
    if (end == p || *end != ',') return false;
    *sub = end + 1;
    return true;
}

// Opens a directory stream on a path with its native scan state:
// ERR_LOCK2 with the path, or the scan state's error.
vcErrorCode OpenDirectoryStream(const char* path, const char* adapters, vcDirStream** stream, int* scan) {
    *stream = OpenDirStream(path, DIRSTREAM_READ | DIRSTREAM_ADAPTERS, adapters);
    if (!*stream) {
        SetErrorString(path);
        return ERR_LOCK2;
    }
    // A stream without its scan state is closed and the pointer cleared here, so the caller has
    // nothing to release after an error.
    if (vcErrorCode err = GetDirStreamNative(*stream, scan)) {
        CloseDirStream(*stream);
        *stream = nullptr;
        return err;
    }
    return 0;
}

// Monitors share the list and the ids with opened directories but have no entries to read, so the
// entry commands refuse them here. CmdCloseDirectory does not come this way, because it closes
// both kinds.
vcErrorCode GetDirectoryArg(vcState* L, int index, vcDirectory** out) {
    if (vcErrorCode err = FindDirectoryById(CheckObjectId(L, index), out)) return err;
    return (*out)->monitor ? ERR_WRONGUSAGE : 0;
}

vcDirectory* NewDirectory(bool automatic, int32_t number) {
    auto* dir = static_cast<vcDirectory*>(AllocHostMem(sizeof(vcDirectory), 1));
    if (!dir) return nullptr;
    SetObjectHeaderId(dir, OBJTYPE_DIRECTORY, number, automatic);
    // FreeDirectoryRecord releases any reference from 0 up, so "none" has to be set to -1 before
    // the record can be freed through it.
    dir->monitorRef = -1;
    return dir;
}

void PushVirtualEntry(vcState* L, const vcDirTreeNode* entry) {
    NewTable(L);
    SetTableFieldString(L, "name", entry->name);
    SetTableFieldInt(L, "type", entry->isDirectory ? DOSTYPE_DIRECTORY : DOSTYPE_FILE);
    if (!entry->isDirectory) SetTableFieldNumber(L, "size", entry->size);
    SetTableFieldInt(L, "flags", 15);
    char date[DATE_TEXT_SIZE];
    // No date is read from a linked entry: both times are the moment of the call, so they differ
    // from one listing to the next.
    GetCurrentDateText(date);
    SetTableFieldString(L, "time", date);
    SetTableFieldString(L, "lastaccesstime", date);
}

// The next entry of a stream that the directory shows; false at the end.
bool NextShownEntry(vcDirectory* dir, const char** name, vcFileInfo* info) {
    uint32_t isDirectory = 0;
    // Files are always shown; directories are read and passed over when the "recursive" option is
    // off.
    while (NextDirStreamEntry(dir->stream, dir->scanHandle, name, &isDirectory, info)) {
        if (!isDirectory || dir->includeDirectories) return true;
    }
    return false;
}

vcDirStream** DirIteratorSlot(vcState* L, int index) {
    return static_cast<vcDirStream**>(GetTypedUserData(L, index, DOS_DIR_ITERATOR));
}

int NextDirectoryItem(vcState* L) {
    vcDirStream** slot = DirIteratorSlot(L, UpValueIndex(1));
    // The slot is cleared when the end is reached, so a further call returns nothing and does not
    // touch the closed stream.
    if (!slot || !*slot) return 0;
    const char* name;
    vcFileInfo info;
    if (!NextDirStreamEntry(*slot, 1, &name, nullptr, &info)) {
        CloseDirStream(*slot);
        *slot = nullptr;
        return 0;
    }
    PushString(L, name);
    PushAttributeTable(L, info);
    return 2;
}

}  // namespace

// The entries come from one of three sources, tried in this order: a linked listing in the
// options, a sub-directory name made by CmdGetDirectoryEntry, or a real path. The record joins the
// list only when its source is ready, so the error paths before that just free its memory.
int CmdOpenDirectory(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcIntArg newId = CheckNewObjectNumber(L, 1);
    const bool automatic = newId.absent != 0;
    const int32_t number = newId.value;
    const char* path = CheckLString(L, 2, nullptr);
    vcDirOptions options;
    ReadDirOptions(L, 3, &options);
    // Frees the number for the new object. That no object has it yet is the usual case, so the
    // result is ignored. The old directory is gone even when the open below fails.
    if (!automatic) CloseDirectoryById(L, {number, nullptr});

    vcDirectory* dir = NewDirectory(automatic, number);
    if (!dir) return ERR_MEM;
    dir->includeDirectories = options.recursive != 0;
    vcObjectId parentId;
    const char* sub;
    if (options.linked) {
        dir->isVirtual = 1;
        dir->entryList = options.entries;
    } else if (ParseVirtualDirName(path, &parentId, &sub)) {
        vcDirectory* parent;
        vcErrorCode err = FindDirectoryById(parentId, &parent);
        vcDirTreeNode* entry = err ? nullptr : FindVirtualDirEntry(parent->entryList, sub);
        // A parent that is not found keeps its own error from FindDirectoryById. A parent that is
        // no linked directory, or a path that leads to no sub-directory in it, becomes ERR_LOCK2.
        if (!err && (!parent->isVirtual || !entry || !entry->isDirectory)) {
            SetErrorString(path);
            err = ERR_LOCK2;
        }
        if (err) {
            FreeHostMem(dir);
            return err;
        }
        bool failed = false;
        // Closing the parent frees its tree, so the sub-directory takes a copy and can outlive it.
        dir->entryList = CopyDirTree(entry->children, &failed);
        if (failed) {
            FreeHostMem(dir);
            return ERR_MEM;
        }
        dir->isVirtual = 1;
    } else if (vcErrorCode err = OpenDirectoryStream(path, options.haveAdapters ? options.adapters : nullptr,
                                                     &dir->stream, &dir->scanHandle)) {
        FreeHostMem(dir);
        return err;
    }
    AppendObjectToList(&GetDosLibState()->directoryList, dir);
    return PushNewObjectId(L, dir);
}

int CmdCloseDirectory(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return CloseDirectoryById(L, CheckObjectId(L, 1));
}

int CmdNextDirectoryEntry(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDirectory* dir;
    if (vcErrorCode err = GetDirectoryArg(L, 1, &dir)) return err;
    // Once the end was met, calls return nothing until the directory is rewound or its entries are
    // counted.
    if (dir->exhausted) return 0;
    if (dir->isVirtual) {
        // The cursor is null both before the first entry and after the last; this flag tells the
        // two apart.
        if (!dir->cursorStarted) {
            dir->cursor = dir->entryList;
            dir->cursorStarted = 1;
        }
        if (!dir->cursor) {
            dir->exhausted = 1;
            return 0;
        }
        PushVirtualEntry(L, dir->cursor);
        dir->cursor = dir->cursor->next;
        return 1;
    }
    const char* name;
    vcFileInfo info;
    if (!NextShownEntry(dir, &name, &info)) {
        dir->exhausted = 1;
        return 0;
    }
    PushAttributeTable(L, info);
    // PushAttributeTable leaves its table on top of the stack, and the name is added to that one.
    SetTableFieldString(L, "name", name);
    return 1;
}

int CmdRewindDirectory(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDirectory* dir;
    if (vcErrorCode err = GetDirectoryArg(L, 1, &dir)) return err;
    if (dir->stream) {
        if (vcErrorCode err = RewindDirStream(dir->stream, dir->scanHandle)) return err;
    } else {
        // This is enough for a linked listing: the next call sets the cursor to the head of the
        // list again.
        dir->cursorStarted = 0;
    }
    dir->exhausted = 0;
    return 0;
}

// Counting a real directory uses the same scan as CmdNextDirectoryEntry, so the stream is rewound
// before and after. A script in the middle of a listing therefore starts again at the first entry.
// The "recursive" option plays no part in the count.
int CmdCountDirectoryEntries(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcDirectory* dir;
    if (vcErrorCode err = GetDirectoryArg(L, 1, &dir)) return err;
    int32_t what = OptInteger(L, 2, COUNT_FILES);
    auto counted = [what](bool isDirectory) {
        // Unless both kinds count, the entry's kind must equal the wanted one: for COUNT_FILES the
        // comparison is false, which matches entries that are no directory. An unknown number
        // behaves like COUNT_FILES.
        return what == COUNT_BOTH || (what == COUNT_DIRECTORIES) == isDirectory;
    };
    double count = 0;
    if (dir->stream) {
        if (vcErrorCode err = RewindDirStream(dir->stream, dir->scanHandle)) return err;
        uint32_t isDirectory;
        while (NextDirStreamEntry(dir->stream, dir->scanHandle, nullptr, &isDirectory, nullptr))
            if (counted(isDirectory != 0)) ++count;
        if (vcErrorCode err = RewindDirStream(dir->stream, dir->scanHandle)) return err;
    } else {
        for (const vcDirTreeNode* e = dir->entryList; e; e = e->next)
            if (counted(e->isDirectory != 0)) ++count;
        dir->cursorStarted = 0;
    }
    dir->exhausted = 0;
    PushNumber(L, count);
    return 1;
}

int CmdGetDirectoryEntry(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcDirectory* dir;
    if (vcErrorCode err = GetDirectoryArg(L, 1, &dir)) return err;
    const char* name = CheckLString(L, 2, nullptr);
    char path[PATH_SIZE];
    if (dir->stream) {
        // Path, one separator and name must stay below 1024 bytes to leave room for the zero byte:
        // 1000 + 1 + 22 = 1023 fits, a name one byte longer does not. Whether the entry exists is
        // not looked up.
        if (!GetDirStreamPath(dir->stream, path, sizeof path) || std::strlen(path) + 1 + std::strlen(name) >= sizeof path)
            return ERR_MEM;
        JoinPath(path, name, sizeof path);
        PushString(L, path);
        return 1;
    }
    vcDirTreeNode* entry = FindVirtualDirEntry(dir->entryList, name);
    // A sub-directory's name holds this directory's id, so it can be opened only while this
    // directory is still open. A file gets the name of its chunk in the linked data.
    bool made = entry && (entry->isDirectory ? FormatVirtualDirName(dir, name, path, sizeof path)
                                             : MakeVirtualEntryName(entry, path, sizeof path));
    if (!made) {
        SetErrorString(name);
        // ERR_MEM is for an entry that was found but could not be given a name, ERR_READFILE for
        // one that is not there.
        return entry ? ERR_MEM : ERR_READFILE;
    }
    PushString(L, path);
    return 1;
}

int CmdDirectoryItems(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* path = CheckLString(L, 1, nullptr);
    vcDirStream* stream;
    int scan;
    if (vcErrorCode err = OpenDirectoryStream(path, nullptr, &stream, &scan)) return err;
    auto* slot = static_cast<vcDirStream**>(NewUserData(L, sizeof(vcDirStream*)));
    *slot = stream;
    // The user data that holds the stream becomes the closure's one upvalue. NextDirectoryItem
    // reads it back by this type name, so both must use DOS_DIR_ITERATOR.
    GetNamedMetaTable(L, DOS_DIR_ITERATOR);
    SetValueMetaTable(L, -2);
    PushNativeClosure(L, NextDirectoryItem, 1);
    return 1;
}

int CmdReadDirectory(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const char* path = CheckLString(L, 1, nullptr);
    CheckTable(L, 2);
    CheckTable(L, 3);
    int32_t sort = OptInteger(L, 4, 1);
    vcDirStream* stream;
    int scan;
    if (vcErrorCode err = OpenDirectoryStream(path, nullptr, &stream, &scan)) return err;
    int counts[2] = {0, 0};
    const char* name;
    uint32_t isDirectory;
    while (NextDirStreamEntry(stream, scan, &name, &isDirectory, nullptr)) {
        // Files go to the table at stack index 2 and directories to the one at 3. counts[table -
        // 2] is the number stored so far and also the next index, as the lists start at 0.
        int table = isDirectory ? 3 : 2;
        PushString(L, name);
        SetTableIndexRaw(L, table, counts[table - 2]++);
    }
    CloseDirStream(stream);
    FreeDirScanState(scan);
    for (int table : {2, 3}) {
        // An empty string ends each list, even one without entries, and is not part of the
        // returned count. Entries that a longer, earlier listing left behind it are not removed.
        PushString(L, "");
        SetTableIndexRaw(L, table, counts[table - 2]);
        if (sort)
            if (vcErrorCode err = SortTableList(L, table, counts[table - 2])) return err;
    }
    PushNumber(L, counts[0]);
    PushNumber(L, counts[1]);
    return 2;
}

int CmdMonitorDirectory(vcState* L) {
    CheckArgCount(L, 2, 3, 8, 0);
    const vcIntArg newId = CheckNewObjectNumber(L, 1);
    const bool automatic = newId.absent != 0;
    const int32_t number = newId.value;
    const char* path = CheckLString(L, 2, nullptr);
    int32_t all = 0;
    int userData = -1;
    if (GetStackTop(L) >= 3 && GetValueType(L, 3) != VMT_NIL) {
        CheckTable(L, 3);
        GetTableFieldInt(L, 3, "all", &all, nullptr);
        GetTableFieldRef(L, 3, "userdata", &userData, nullptr);
    }
    if (!automatic) CloseDirectoryById(L, {number, nullptr});
    vcDirectory* dir = NewDirectory(automatic, number);
    if (!dir) {
        // The reference was taken before there was a record to own it, so it is released by hand
        // here. From the assignment below on, FreeDirectoryRecord does that.
        if (userData >= 0) ReleaseRef(L, VM_REGISTRYINDEX, userData);
        return ERR_MEM;
    }
    dir->monitorRef = userData;
    // The record is in the list before StartDirMonitor gets its address, so the failure path has
    // to unlink it before freeing it.
    AppendObjectToList(&GetDosLibState()->directoryList, dir);
    int monitor = StartDirMonitor(path, dir);
    // The monitor is a number kept in a pointer field. Any value but 0 marks the record as a
    // monitor, which is what GetDirectoryArg tests.
    dir->monitor = reinterpret_cast<void*>(static_cast<intptr_t>(monitor));
    if (!monitor) {
        // No directory monitors on this platform.
        UnlinkObjectFromList(&GetDosLibState()->directoryList, dir);
        // The monitor field is null here, so nothing is stopped; the user value's reference and
        // the record itself are released.
        FreeDirectoryRecord(L, dir);
        return ERR_MONITORDIR;
    }
    return PushNewObjectId(L, dir);
}
