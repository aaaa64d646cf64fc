/*
 * Looks after the records of opened directories and supplies path, date and attribute table
 * helpers. The records hang in a list of the dos library's state: FindDirectoryById searches it,
 * and CloseDirectoryById takes a record off it before FreeDirectoryRecord releases what the record
 * owns. Linked directories are trees of nodes that can be searched by path or copied whole.
 * ChangeCurrentDir and MakeDirectoryPath put the path that failed into the error string before
 * they return their code.
 */
#include "libs/dos/directories.h"

#include <cstddef>
#include <cstring>
#include <ctime>

#include "core/applet/applet_decls.h"
#include "core/errors/error_state.h"
#include "core/host/host_dir.h"
#include "core/host/host_fileops.h"
#include "core/host/host_stat.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/run_state.h"
#include "core/runtime/startup.h"
#include "core/runtime/table_fields.h"
#include "core/streams/dir_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"
#include "libs/dos/dos_library.h"
#include "libs/system/dates.h"

namespace {

constexpr size_t PATH_SIZE = 1024;

vcDirectory* AsDirectory(vcObjectHeader* h) { return static_cast<vcDirectory*>(h); }

// Compares one path component of `length` bytes with a name, ignoring case.
bool ComponentEquals(const char* component, size_t length, const char* name) {
    // The component is not terminated at its end, so the lengths are compared first; otherwise
    // "doc" would match the start of "docs".
    return std::strlen(name) == length && CompareNoCaseN(component, name, length) == 0;
}

}  // namespace

vcDirTreeNode* CopyDirTree(const vcDirTreeNode* list, bool* failed) {
    vcDirTreeNode* copy = nullptr;
    // Points at the link to fill next, first copy itself and then the last node's next, which
    // keeps the order of the list.
    vcDirTreeNode** tail = &copy;
    for (; list && !*failed; list = list->next) {
        size_t length = std::strlen(list->name);
        // One block holds the node and, from nameText on, its name with the zero byte.
        auto* node = static_cast<vcDirTreeNode*>(AllocHostMem(offsetof(vcDirTreeNode, nameText) + length + 1, 1));
        if (!node) {
            *failed = true;
            break;
        }
        std::memcpy(node->nameText, list->name, length + 1);
        node->name = node->nameText;
        node->isDirectory = list->isDirectory;
        node->offset = list->offset;
        node->size = list->size;
        *tail = node;
        tail = &node->next;
        // The node is already linked here, so when a deeper copy fails, the FreeDirTree below
        // reaches it too. The shared failed flag then ends the loop on every level.
        node->children = CopyDirTree(list->children, failed);
    }
    if (*failed) {
        FreeDirTree(copy);
        return nullptr;
    }
    return copy;
}

vcErrorCode FindDirectoryById(vcObjectId id, vcDirectory** out) {
    *out = AsDirectory(FindObjectInList(&GetDosLibState()->directoryList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDDIR);
}

void FreeDirectoryRecord(vcState* L, vcDirectory* dir) {
    if (dir->monitor) StopDirMonitor(dir->monitor);
    // A negative reference means there is no user value. Without a VM state the reference is left
    // alone.
    if (dir->monitorRef >= 0 && L) ReleaseRef(L, VM_REGISTRYINDEX, dir->monitorRef);
    if (dir->stream) {
        CloseDirStream(dir->stream);
        FreeDirScanState(dir->scanHandle);
    }
    FreeDirTree(dir->entryList);
    FreeObjectDataEntries(L, dir->dataList);
    FreeHostMem(dir);
}

vcErrorCode CloseDirectoryById(vcState* L, vcObjectId id) {
    vcDirectory* dir;
    if (vcErrorCode err = FindDirectoryById(id, &dir)) return err;
    // Unlinked first, so that no lookup by id can find a record that is being freed.
    UnlinkObjectFromList(&GetDosLibState()->directoryList, dir);
    FreeDirectoryRecord(L, dir);
    return 0;
}

// Takes one component per round and narrows list to the children of the entry it matched. Repeated
// and trailing separators do not count, so "a//b/" finds the same directory as "a/b". An empty
// path, or one of separators only, gives null because nothing was matched yet.
vcDirTreeNode* FindVirtualDirEntry(vcDirTreeNode* list, const char* path) {
    vcDirTreeNode* found = nullptr;
    const char* p = path;
    for (;;) {
        while (*p == '/' || *p == '\\') ++p;
        if (!*p) return found;
        size_t length = std::strcspn(p, "/\\");
        found = nullptr;
        for (vcDirTreeNode* node = list; node; node = node->next) {
            if (ComponentEquals(p, length, node->name)) {
                found = node;
                break;
            }
        }
        if (!found) return nullptr;
        p += length;
        list = found->children;
        // A file ends the path: nothing may follow it.
        if (!found->isDirectory) {
            while (*p == '/' || *p == '\\') ++p;
            return *p ? nullptr : found;
        }
    }
}

int MakeVirtualEntryName(const vcDirTreeNode* entry, char* buffer, size_t size) {
    const vcStartup* startup = GetRunState()->startup;
    if (!startup) return 0;
    return MakeChunkFileName(entry->name, buffer, size, entry->offset, entry->size, startup->linkedDataOffset,
                             startup->appletPath);
}

int GetCurrentDirPath(char* buffer, size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    // The path is read back from a stream opened on the empty name.
    vcDirStream* stream = OpenDirStream("", DIRSTREAM_READ, nullptr);
    if (!stream) return 0;
    int ok = GetDirStreamPath(stream, buffer, size);
    CloseDirStream(stream);
    // Empties the buffer again so that a failed call cannot leave part of a path in it.
    if (!ok) buffer[0] = '\0';
    return buffer[0] ? 1 : 0;
}

vcErrorCode ChangeCurrentDir(const char* path) {
    // A path that is no directory would leave the old one in place without
    // a word, and later relative names would act there.
    vcPathInfo info;
    // The tests run from left to right, so SetHostDir is tried only on a path that exists and is a
    // directory (type 1).
    if (!*path || !GetPathInfo(path, &info, 0) || info.type != 1 || !SetHostDir(path)) {
        SetErrorString(path);
        return ERR_LOCK2;
    }
    return 0;
}

vcErrorCode MakeDirectoryPath(const char* path) {
    char partial[PATH_SIZE];
    // Gives up before anything is created, as a shortened path would name another directory.
    if (!CopyStringBounded(partial, sizeof partial, path)) {
        SetErrorString(path);
        return ERR_CREATEDIR;
    }
    size_t length = std::strlen(partial);
    // Runs up to and including the zero byte, which ends the last component as a separator would.
    // For "a/b" it handles "a" at i = 1 and "a/b" at i = 3.
    for (size_t i = 0; i <= length; ++i) {
        char c = partial[i];
        if (c != '/' && c != '\\' && c != '\0') continue;
        if (i == 0) continue;  // the root
        if (partial[i - 1] == '/' || partial[i - 1] == '\\') continue;
        partial[i] = '\0';
        vcPathInfo info;
        if (GetPathInfo(partial, &info, 0)) {
            if (info.type != 1) {
                SetErrorString(partial);
                return ERR_CREATEDIR;
            }
        } else if (CreateHostDir(partial) != 0) {
            SetErrorString(partial);
            return ERR_CREATEDIR;
        }
        // Puts back the character that was cut off above; without it the later rounds would still
        // see only the shorter path.
        partial[i] = c;
    }
    return 0;
}

void FormatFileDate(int64_t value, char* buffer, size_t size) {
    time_t values[1] = {static_cast<time_t>(value)};
    vcTimeFields f = {};
    TimeValueToFields(values, &f, 0);
    // The month counts from 0 in the time fields and from 1 in the date fields, so January goes
    // from 0 to 1.
    vcDateFields d = {f.day, int64_t(f.month) + 1, f.year, f.hours, f.minutes, f.seconds};
    FormatDateFields(buffer, size, d);
}

void PushAttributeTable(vcState* L, const vcFileInfo& info) {
    NewTable(L);
    SetTableFieldInt(L, "type", info.isDirectory ? DOSTYPE_DIRECTORY : DOSTYPE_FILE);
    // A directory's table has no "size" field at all, not a size of 0.
    if (!info.isDirectory) SetTableFieldNumber(L, "size", static_cast<double>(info.size));
    SetTableFieldUInt(L, "flags", info.protection);
    char date[64];
    FormatFileDate(info.modifyTime, date, sizeof date);
    SetTableFieldString(L, "time", date);
    FormatFileDate(info.accessTime, date, sizeof date);
    SetTableFieldString(L, "lastaccesstime", date);
}
