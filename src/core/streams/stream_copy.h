// Copying a file into a stream that is already open (a temporary file
// written through the descriptor that made it).
#pragma once

#include "core/errors/error_codes.h"

struct vcFileStream;

// The file (adapters by the list) from its start into the destination from
// its position on: 0, ERR_READFILE with the name in the message buffer,
// ERR_READ, ERR_WRITE, ERR_MEM.
vcErrorCode CopyFileToStream(const char* source, const char* adapterList, vcFileStream* destination);
