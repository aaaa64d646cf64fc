// Encoding mode of the run (UTF-8 or ISO 8859-1), ISO 8859-1 byte tables,
// and the character functions that dispatch on the mode.
#pragma once

#include <cstddef>
#include <cstdint>

// Encoding codes as scripts see them. Conversion knows only 0 and 1.
enum vcEncoding {
    ENCODING_ISO8859_1 = 0,
    ENCODING_RAW = 0,
    ENCODING_UTF8 = 1,
    ENCODING_AMIGA = 2,
};

// Program-wide encoding state; utf8Mode is fixed after start-up.
struct vcEncodingState {
    int utf8Mode;         // nonzero: UTF-8 (the default), zero: ISO 8859-1
    int defaultEncoding;  // default of the string and file commands' encoding arguments
};

vcEncodingState* GetEncodingState();
// Back to the default (UTF-8 mode); for start-up and tests.
void ResetEncodingState();
int GetUtf8Mode();
// Also moves the default encoding to the mode's own (1 UTF-8, 0 ISO 8859-1).
void SetUtf8Mode(int utf8Mode);
int GetDefaultEncoding();
void SetDefaultEncoding(int encoding);

// ISO 8859-1 byte tables; the argument is taken modulo 256. The lower and
// upper tables count 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD and 0xBE as cased
// letters although the alpha table and the case maps leave them alone.
int IsLatin1Graph(int c);
int IsLatin1Alpha(int c);
int IsLatin1AlNum(int c);  // '0'-'9' or alpha
int IsLatin1Lower(int c);
int IsLatin1Upper(int c);
int ToLowerLatin1(int c);
int ToUpperLatin1(int c);

// Characters of the current mode: a byte in ISO 8859-1 mode, a code point in
// UTF-8 mode.
int IsGraphChar(uint32_t c);
int IsAlphaChar(uint32_t c);
int IsAlNumChar(uint32_t c);
uint32_t ToLowerChar(uint32_t c);
uint32_t ToUpperChar(uint32_t c);
// Writes the character and a NUL into buf (5 bytes); returns the bytes
// before the NUL (0 when a code point cannot be encoded).
int EncodeChar(char* buf, uint32_t c);
// Case-map a NUL-terminated string in place; return it.
char* LowerCaseString(char* s);
char* UpperCaseString(char* s);
// <0, 0, >0 as a sorts before, with or after b ignoring case.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
// A hash that is equal for strings CompareNoCase finds equal in the current
// mode (a switch of mode changes it).
uint64_t HashNoCase(const char* s);
