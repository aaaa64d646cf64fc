// The list of installed fonts: TrueType and OpenType faces (also faces in
// ".ttc" collections and ".dfont" files) and Amiga bitmap fonts found in
// the font directories, with weight and slant read from the style name.
// Built on the first look-up of a name, dropped when a font path is added.
// Font files come from outside: counts, offsets and lengths are checked
// against the file, and a file that does not fit is skipped. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFontListEntry {
    vcFontListEntry* next;
    char* fullName;            // family, or family + " " + style; unique (any case)
    char* family;
    char* path;
    int32_t weight;            // FONTWEIGHT_*; 80 when no style word names one
    int32_t slant;             // FONTSLANT_*; 0 when none names one
    int32_t resourceOffset;    // ".dfont": where the face's data starts; else 0
    int32_t resourceLength;    // ".dfont": its length
    int32_t collectionOffset;  // ".ttc": the face's table directory; else 0
    int32_t bitmap;            // an Amiga ".font" with sizes
    uint8_t* sizes;            // bitmap fonts: the heights in the contents file (low 8 bits)
    int32_t sizeCount;
};

// The list (built or not).
vcFontListEntry* GetFontList();
// Scans every font path, then the system's font directories, then "Fonts",
// "FONTS" and "fonts", unless the list exists. With `listing` set (the
// font list a script asks for) a regular face is listed once; for look-ups
// it is also entered under its family alone.
void BuildFontList(int listing);
void FreeFontList();
// One directory, without entering subdirectories. 0, ERR_LOCK2 with the
// name in the message buffer, or ERR_NOTADIR.
vcErrorCode ScanFontDirectory(const char* directory, int listing);

// 1 when the style is a regular one ("regular", "plain", "normal", "book",
// "roman"; whole name, any case).
int IsRegularStyleName(const char* style);

// The file to read for a face: with weight -1 the entry whose full name is
// `name`, otherwise the one whose family is `name` with that weight and
// slant (names in any case). Bitmap fonts never match; with `plainFile`
// neither do faces inside collections or ".dfont" files. A face of a
// collection is copied into a temporary file on its own (*temporary = 1),
// whose name is returned; it stays valid until the next call. *offset and
// *length locate a ".dfont" face. Null when nothing matches or the copy
// fails.
const char* FindTrueTypeFontFile(const char* name, int32_t weight, int32_t slant, int32_t plainFile,
                                 int32_t* offset, int32_t* length, int32_t* temporary);
