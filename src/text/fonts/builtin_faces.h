// The three built-in TrueType faces (Bitstream Vera), held in the program's
// data; the build writes them from the installed font files.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t vcVeraSansData[65932];
extern const uint8_t vcVeraSerifData[60280];
extern const uint8_t vcVeraSansMonoData[49224];

struct vcBuiltinFace {
    const char* name;
    const uint8_t* data;
    size_t size;
};

// The built-in face called `name` (whole name, any case), or null.
const vcBuiltinFace* FindBuiltinFace(const char* name);
