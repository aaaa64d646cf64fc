// What the copy, move and delete walks see of the file system: entries of
// a directory with links told apart from what they lead to, and the
// identity (device and inode) of host files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/errors/error_codes.h"

enum vcEntryKind {
    ENTRY_MISSING,
    ENTRY_FILE,
    ENTRY_DIRECTORY,
    ENTRY_LINK,   // a symbolic link (to anything, or dangling)
    ENTRY_OTHER,  // devices, sockets, pipes
};

struct vcTreeEntry {
    std::string name;  // program's encoding
    vcEntryKind kind;
};

struct vcFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const vcFileIdentity&) const = default;
};

// What the name itself is (a link is not followed).
vcEntryKind GetEntryKind(const char* path);
// What the name leads to (links followed): ENTRY_MISSING, FILE, DIRECTORY
// or OTHER.
vcEntryKind GetTargetKind(const char* path);
// Identity of what the name leads to; false when it cannot be examined.
bool GetFileIdentity(const char* path, vcFileIdentity* out);
// The write bit of the user on the name itself (links count as writable).
bool IsWriteProtected(const char* path);

// Every entry of a host directory ("." and ".." left out), links as links;
// or, for a directory only an adapter serves, its entries as it lists them.
// 0, or ERR_LOCK2 with the path when it cannot be listed.
vcErrorCode ListDirectory(const char* path, std::vector<vcTreeEntry>* out);

// The absolute form of a name without following a link at its end (the
// parent is resolved, the file part kept). False when it does not fit.
bool GetEntryFullPath(const char* name, std::string* out);
// Splits a name at its last "/" or "\\": the directory part without the
// separator ("/" for the root, "" for none) and the file part.
void SplitEntryPath(const std::string& name, std::string* dir, std::string* file);
// Joins a directory and a name with "/".
std::string JoinEntryPath(const std::string& dir, const std::string& name);

// True when `inner` lies at or below the directory `outer` (compared by
// identity along inner's existing ancestors, so links count).
bool IsInsideDirectory(const char* inner, const vcFileIdentity& outer);

// Makes a symbolic link at `path` with the text of the link at `from`;
// false on any failure.
bool CopySymbolicLink(const char* from, const char* path);
