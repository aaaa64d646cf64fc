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
    int utf8Mode;  // nonzero: UTF-8 (the default), zero: ISO 8859-1
};

vcEncodingState* GetEncodingState();
// Back to the default (UTF-8 mode); for start-up and tests.
void ResetEncodingState();
int GetUtf8Mode();
void SetUtf8Mode(int utf8Mode);
