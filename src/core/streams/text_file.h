// Whole text files as NUL-terminated UTF-8: configuration files and the
// applet's text sections.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

// Reads the file whole and adds a zero byte. A leading UTF-8 byte-order mark
// is removed; text that is not strict UTF-8 is taken as ISO 8859-1 and
// converted. *buffer (FreeHostMem) and *size (bytes before the NUL) are set
// on success. ERR_READFILE (path in the message buffer), ERR_MEM, ERR_READ,
// ERR_TEXTCONVERT.
vcErrorCode LoadTextFile(const char* path, char** buffer, size_t* size);
