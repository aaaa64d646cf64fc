// The include map: which line ranges of a compiled chunk came from which
// included source file, so error reports name the file and line.
#pragma once

#include <cstdint>

struct vcApplet;

struct vcIncludeEntry {
    vcIncludeEntry* next;
    int32_t firstLine;   // in the compiled chunk's numbering
    int32_t lastLine;    // inclusive
    int32_t lineOffset;  // line in the included file of firstLine, less one
    char fileName[1024];
    char chunkName[1024];
};

// Maps line `line` of the chunk named `chunkName` ("?..." counts as empty):
// the line in the included file, with *fileName set to its name, or -1.
int32_t MapIncludeLine(const vcApplet* applet, const char* chunkName, int32_t line, const char** fileName);
void FreeIncludeMap(vcApplet* applet);
