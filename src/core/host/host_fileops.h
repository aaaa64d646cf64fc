// Operations on files and directories by name. Names are in the program's
// encoding; a name too long for the host buffer fails the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "core/errors/error_codes.h"

// 1 when remove succeeds (files and empty directories), else 0.
int DeleteHostFile(const char* name);
// 1 when rename succeeds, else 0.
int RenameHostFile(const char* oldName, const char* newName);
// 0; ERR_WRONGUSAGE when source and destination lie on different devices
// (the caller copies and deletes); ERR_MOVEFILE on other failures.
vcErrorCode MoveHostFile(const char* source, const char* destination);
// FILEATTR_* flags; FILEATTR_NORMAL gives 0644. 1 when chmod succeeds.
int SetHostFileProtection(const char* name, uint32_t flags);
// times = {access, modification}; 1 when it succeeds.
int SetHostFileDate(const char* name, const time_t times[2]);
// Comments are not stored on this platform: 0.
int SetHostFileComment(const char* name, const char* comment);
// 0, or ERR_CREATEDIR when mkdir (0755) fails (also when it exists).
vcErrorCode CreateHostDir(const char* name);
// Changes the working directory (a failure is not reported) and returns the
// previous one as a new text (FreeHostMem), or null when it is unknown or
// memory is short; then nothing changes.
char* ChangeHostDir(const char* name);
// Changes the working directory: 1, or 0 when chdir fails.
int SetHostDir(const char* name);
// 1 when the path is "/", is the root of a mounted file system, or cannot
// be examined; else 0.
int IsMountPoint(const char* name);
// Not available here: 0 with both sizes 0.
int GetVolumeSizes(const char* volume, int64_t* freeBytes, int64_t* totalBytes);
// Writes "unimplemented" (cut to size); 0.
int GetVolumeNameStub(const char* volume, char* out, size_t size);
