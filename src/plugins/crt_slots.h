// vcCRTBase: the C library as a plugin reaches it. Most slots are libc's own
// functions; these adapters convert paths to the system encoding, the libc
// broken-down time to vcPluginTime, stat results to vcPluginStat, and give
// macros and variables (errno, the standard streams) a function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/abi/vcplugin.h"

struct stat;

FILE* CrtOpenFile(const char* name, const char* mode);
// Each returns its own record of the calling thread (overwritten by that
// thread's next call of the same slot); null when libc fails.
vcPluginTime* CrtLocalTime(const time_t* when);
vcPluginTime* CrtGmTime(const time_t* when);
char* CrtAscTime(const vcPluginTime* time);
time_t CrtMkTime(vcPluginTime* time);
size_t CrtStrfTime(char* buffer, size_t size, const char* format, const vcPluginTime* time);
void CrtDiffTime(time_t t1, time_t t0, double* difference);
void CrtClearErr(FILE* stream);
int CrtFileNo(FILE* stream);
int CrtFStat(int fd, vcPluginStat* out);
int CrtStat(const char* path, vcPluginStat* out);
int CrtRename(const char* oldName, const char* newName);
int CrtRemove(const char* name);
int CrtGetErrno();
int* CrtSetErrno(int value);
FILE* CrtStdin();
FILE* CrtStdout();
FILE* CrtStderr();
int* CrtErrnoAddress();

// The record of a stat result (also for tests).
void FillPluginStat(const struct stat& st, vcPluginStat* out);
