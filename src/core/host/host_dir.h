// Handles on directories (to list them) and on regular files (to examine
// them): the host back end of directory streams.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/streams/file_info.h"

struct vcHostLock {
    char* path;                // resolved, program's encoding
    DIR* dir;                  // when the path is a directory
    int fd;                    // a regular file opened read-only, else -1
    char* systemPath;          // resolved, system encoding, 257 spare bytes
    char entryName[512];       // the last entry's name in ISO 8859-1 mode
    uint32_t systemPathLength;
};

enum { HOSTLOCK_READ = 1 };

// Mode 1 (read) only; other modes print "VCOS_LOCK_WRITE unsupported.\n".
// Null when the path does not resolve or is neither directory nor regular
// file.
vcHostLock* LockHostPath(const char* name, int mode);
// 0 with *state 1 for a directory; ERR_NOTADIR with the path in the message
// buffer otherwise.
vcErrorCode CheckDirHandle(vcHostLock* handle, int* state);
void FreeDirScanState(int state);
// 1 with the next entry ("." and ".." and unexaminable entries skipped), 0
// at the end. The name lives until the next read or the close; isDirectory
// and info may be null.
int ReadDirHandleEntry(vcHostLock* handle, int state, const char** name, uint32_t* isDirectory,
                       vcFileInfo* info);
int RewindDirHandle(vcHostLock* handle);
// Fills the information of the directory or file; its path points at the
// handle's path. 0.
int StatDirHandle(vcHostLock* handle, vcFileInfo* info);
// 1, or 0 with an empty `out` when the path does not fit.
int GetDirHandleName(const vcHostLock* handle, char* out, size_t size);
void CloseDirHandle(vcHostLock* handle);
