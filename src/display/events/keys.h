// Key names: scripts name keys by text ("ESC", "F1", "a"); the system keeps
// key codes (1..255 characters, 256..313 named keys).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;

struct vcKeyName {
    const char* name;
    uint32_t code;
};
constexpr int KEYNAME_COUNT = 58;
extern const vcKeyName keyNameTable[KEYNAME_COUNT];

// A single printable non-blank character below 128 is its own code; a
// longer text is a name of the table (case-insensitive, first row wins).
// 0 when the text names no key.
uint32_t ParseKeyName(const char* text);
// The "key" of a key message, at most 31 bytes: raw keys are named from the
// whole table, translated ones from ESC on; otherwise Tab gives eight
// blanks, Enter and Return a line feed, Space a blank, any other code its
// character in the current encoding.
void GetKeyMessageText(uint32_t code, int raw, char* out, size_t size);

// IsKeyDown's answer for the display: "any" asks whether any key is down;
// a modifier without raw asks the qualifiers. 0 or ERR_WRONGUSAGE for a
// text that names no key.
vcErrorCode QueryKeyDown(vcDisplay* display, const char* text, int raw, int* down);
// 1 when any key of the array is down.
int AnyKeyDown(const uint8_t* states);
