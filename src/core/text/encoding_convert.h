// Conversion between ISO 8859-1 and UTF-8. Characters that ISO 8859-1 cannot
// hold become '?'. New strings come from AllocHostMem; free them with
// FreeHostMem.
#pragma once

#include <cstddef>

// dst needs room for twice the source length plus one; returns the bytes
// written before the NUL.
size_t Latin1ToUtf8(const char* src, char* dst);
// dst needs room for the source length plus one (the result is never
// longer); returns the bytes written before the NUL.
size_t Utf8ToLatin1(const char* src, char* dst);
// Converts exactly count source bytes (NULs included), never reading more.
size_t Utf8ToLatin1N(const char* src, char* dst, size_t count);
// Converts exactly count source bytes (NULs included), never reading more;
// dst needs room for twice count plus one.
size_t Latin1ToUtf8N(const char* src, char* dst, size_t count);
// As Utf8ToLatin1N; when pos is given and points into the source (at a
// character, inside one, or at its end), it is moved to the matching place
// of the destination.
size_t Utf8ToLatin1Pos(const char* src, char* dst, size_t count, const char** pos);

char* ConvertLatin1ToUtf8(const char* s);
char* ConvertUtf8ToLatin1(const char* s);
// pos as for Utf8ToLatin1Pos, moved into the new string.
char* ConvertUtf8ToLatin1Pos(const char* s, const char** pos);
// ENCODING_ISO8859_1 -> ENCODING_UTF8 or back; null for any other pair or
// when memory runs out.
char* ConvertEncodingDup(const char* s, int from, int to);
