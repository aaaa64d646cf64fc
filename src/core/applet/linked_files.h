// Files stored inside the applet. A name the script uses that matches a
// linked file becomes a ":::chunk" name of its byte range; other names pass
// through. Entries named "::font:" + font name are linked fonts.
#pragma once

#include <cstddef>
#include <cstdint>

struct vcApplet;
struct vcStartup;
struct vcState;
struct vcPreloadEntry;

// Sized by what it holds: an applet may list a million tiny entries.
struct vcLinkedFile {
    vcLinkedFile* next;
    int64_t dataOffset;         // from the applet start
    int64_t dataSize;
    const char* containerPath;  // empty: the applet path; may be an earlier entry's
    char name[1];               // the name and its zero follow the record
};

// A new zero-filled entry holding a copy of the name. The container path is
// `previous`'s when equal (the list frees the entries together), otherwise
// a copy stored with the entry. Null when memory is short.
vcLinkedFile* NewLinkedFile(const char* name, const char* containerPath, const vcLinkedFile* previous);

// The ":::chunk" name of the matching linked file, in a program-wide buffer
// the next call overwrites, or `name` itself. With fontFlag set a name is
// searched as a font (".font" dropped) unless it ends in ".ttf" or ".otf".
// *fontResult (when given) is 0, or the font flag in force on a match.
const char* ResolveLinkedFileName(vcState* L, const char* name, int fontFlag, int* fontResult);
// The same over explicit records (what the state form uses).
const char* ResolveLinkedFileNameIn(const vcApplet* applet, const vcStartup* startup, const char* name,
                                    int fontFlag, int* fontResult);
// Reads argument `index` as a string (raising when it is none) and resolves it.
const char* CheckFileNameArg(vcState* L, int index, int fontFlag, int* fontResult);
// Field `key` of the table at tableIndex as a file name: 1 when the field is
// not nil. Flags bit 0 or 1 resolves it (bit 1: as a font). *result gets a
// copy from AllocHostMem (null and return 0 when out of memory); a
// non-string field raises an error naming the field. The stack is unchanged.
int GetTableFieldFileName(vcState* L, int tableIndex, const char* key, uint32_t flags, int* fontResult,
                          char** result, size_t* length, int* found);
// The virtual name of a declaration's linked data; 0 when it does not fit.
int GetLinkedFileName(const vcStartup* startup, const vcPreloadEntry* decl, char* buffer, size_t size);
// Frees the applet's linked-file list.
void FreeLinkedFiles(vcApplet* applet);
