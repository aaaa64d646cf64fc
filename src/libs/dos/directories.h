// Directory objects of the dos library (OpenDirectory and the monitors),
// the attribute tables that listings hand out, and the path services the
// other dos files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDirStream;
struct vcDirTreeNode;
struct vcFileInfo;
struct vcState;

// Kinds of entries (the script constants DOSTYPE_*).
enum : uint32_t {
    DOSTYPE_FILE = 0,
    DOSTYPE_DIRECTORY = 1,
};

// What CountDirectoryEntries counts (COUNTFILES, COUNTDIRECTORIES, COUNTBOTH).
enum : int32_t {
    COUNT_FILES = 0,
    COUNT_DIRECTORIES = 1,
    COUNT_BOTH = 2,
};

// One directory opened by OpenDirectory, object type DIRECTORY (45). A
// linked directory lists virtual entries instead of a stream.
struct vcDirectory : vcObjectHeader {
    uint32_t exhausted;           // NextDirectoryEntry met the end
    uint32_t includeDirectories;  // the "recursive" option
    uint32_t isVirtual;
    vcDirStream* stream;          // owned; null for a virtual listing
    int scanHandle;               // the stream's native scan state
    void* monitor;                // set for a directory monitor
    vcDirTreeNode* entryList;     // virtual entries; owned (a sub-directory gets its own copy)
    vcDirTreeNode* cursor;        // next virtual entry
    uint32_t cursorStarted;
    int32_t monitorRef;           // registry reference of the monitor's user value, -1
};

// 0, or ERR_FINDDIR (the number as %d) / ERR_FINDARRAY.
vcErrorCode FindDirectoryById(vcObjectId id, vcDirectory** out);
// Unlinks and frees the directory. 0 or FindDirectoryById's errors.
vcErrorCode CloseDirectoryById(vcState* L, vcObjectId id);
void FreeDirectoryRecord(vcState* L, vcDirectory* dir);

// A deep copy of a linked directory's entries; null with *failed set when
// memory is short.
vcDirTreeNode* CopyDirTree(const vcDirTreeNode* list, bool* failed);
// A linked directory's entry by a "/"-separated path (components compared
// without regard to case, "\" read as "/"), or null.
vcDirTreeNode* FindVirtualDirEntry(vcDirTreeNode* list, const char* path);
// The ":::chunk" name of a linked file entry; 0 when it does not fit.
int MakeVirtualEntryName(const vcDirTreeNode* entry, char* buffer, size_t size);

// The absolute current directory into the buffer: 1, or 0 with an empty
// string when it cannot be found.
int GetCurrentDirPath(char* buffer, size_t size);
// Changes the process's current directory: 0, or ERR_LOCK2 with the path
// in the message buffer when it is no directory that can be entered.
vcErrorCode ChangeCurrentDir(const char* path);
// Creates every missing directory along the path: 0, or ERR_CREATEDIR with
// the component in the message buffer (also when a file is in the way).
vcErrorCode MakeDirectoryPath(const char* path);

// Pushes an attribute table {type, size (files), flags, time,
// lastaccesstime} of the information.
void PushAttributeTable(vcState* L, const vcFileInfo& info);
// "dd-Mon-yyyy hh:mm:ss" of a time value, local time.
void FormatFileDate(int64_t value, char* buffer, size_t size);
