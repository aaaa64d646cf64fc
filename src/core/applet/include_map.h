// The include map: which line ranges of a compiled chunk came from which
// included source file, so error reports name the file and line.
#pragma once

#include <cstdint>

struct vcApplet;

// Sized by what it holds: an applet may carry a million tiny entries.
struct vcIncludeEntry {
    vcIncludeEntry* next;
    int32_t firstLine;      // in the compiled chunk's numbering
    int32_t lastLine;       // inclusive
    int32_t lineOffset;     // line in the included file of firstLine, less one
    const char* chunkName;  // stored with the entry, or an earlier entry's
    char fileName[1];       // the name and its zero follow the record
};

// A new zero-filled entry holding copies of the names; the chunk name is
// `previous`'s when equal (the list frees the entries together). Null when
// memory is short.
vcIncludeEntry* NewIncludeEntry(const char* fileName, const char* chunkName, const vcIncludeEntry* previous);

// Maps line `line` of the chunk named `chunkName` ("?..." counts as empty):
// the line in the included file, with *fileName set to its name, or -1.
int32_t MapIncludeLine(const vcApplet* applet, const char* chunkName, int32_t line, const char** fileName);
void FreeIncludeMap(vcApplet* applet);
