// The applet container: the magic check and the early pre-read of the
// descriptive header strings (title, version, copyright, author,
// description, identifier) from the first 2048 bytes of the stream.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

struct vcApplet;

constexpr size_t APPLET_HEADER_SIZE = 2048;

// 0 when the file starts with "VCA\0" or "VCZ\0". ERR_FILEEXIST (path in
// the message buffer), ERR_READ (fewer than 4 bytes), ERR_NOAPPLET (path).
vcErrorCode CheckAppletMagic(const char* path);
// Fills the six strings from the header tags at the start of the applet
// file (inflating the head of a packed one). 0, ERR_MEM, ERR_READFILE, or an
// error of the packed-stream reader.
vcErrorCode ReadAppletHeader(const char* path, vcApplet* applet);
// Copies the zero-terminated string at *cursor (never reading at or past
// end) into the field and moves the cursor behind its zero; converted from
// ISO 8859-1 unless utf8 is set, cut at a character boundary. 0 when the
// string is not terminated before end (the field is then left empty).
int CopyHeaderString(const char** cursor, const char* end, char* dest, int utf8, size_t size);
