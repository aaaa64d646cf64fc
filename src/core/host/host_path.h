// File names on their way to the operating system: conversion to the
// system's encoding, '\\' to '/', resolution to absolute paths. Names that
// do not fit a buffer are refused (null / 0), never cut.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr size_t VC_HOST_NAME_SIZE = 1024;
constexpr size_t VC_HOST_PATH_SIZE = 4096;

// A linked name (":::chunk...") is copied unchanged; any other name is
// converted to UTF-8 when `convert` is set in ISO 8859-1 mode, else copied,
// and its backslashes become slashes. Buffer, or null when it does not fit.
char* ConvertPathToHost(const char* name, char* buffer, size_t size, int convert);
// Null when raw or in UTF-8 mode (use the name as it is); otherwise a new
// UTF-8 copy owned by the caller (null too when memory is short).
char* ConvertPathToSystem(const char* name, int raw);
// realpath of the name into `out` (VC_HOST_PATH_SIZE bytes), in the
// program's encoding unless raw; null when it does not resolve.
char* ResolveHostPath(const char* name, char* out, int raw);
// The absolute path of a name in the program's encoding: resolved when it
// exists, else a relative name joined to the current directory. 1, or 0
// with an empty `out` when it does not fit.
int GetFullPath(const char* name, char* out, size_t size);
// fopen of the system form of the name, close-on-exec.
FILE* OpenStdioFile(const char* name, const char* mode, int raw);
