// What a plugin file must be before the dynamic loader sees it: the loader
// blocks on a FIFO and maps segments a truncated file does not hold (a
// SIGBUS at start-up), so both are refused beforehand.
#pragma once

#include "core/errors/error_codes.h"

// 0 when `hostPath` is a regular file (after symbolic links) holding an ELF
// shared object of this machine's class, byte order and machine whose
// program headers and loaded segments lie inside the file; else
// ERR_DLOPEN with "<shown>: <why>" in the message buffer. Opens nothing
// that can block.
vcErrorCode CheckPluginFile(const char* hostPath, const char* shown);
