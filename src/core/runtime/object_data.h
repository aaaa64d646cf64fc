// Per-object user data (SetObjectData, GetObjectData, HaveObjectData,
// ClearObjectData, CopyObjectData): a list of named values, each kept alive
// by a registry reference. Names compare without regard to case. The list
// head lives in the object's header (layers keep theirs in the layer record).
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// One block: the node, then the name's characters (name points at them).
// Laid out as a string-list node {next, name, ...}.
struct vcObjectDataEntry {
    vcObjectDataEntry* next;
    const char* name;
    int ref;  // registry reference of the value
};

inline vcObjectDataEntry* NextObjectDataEntry(vcObjectDataEntry* e) { return e->next; }
// The first entry whose name equals name ignoring case (CompareNoCase in
// the current encoding, as FindStringListNode compares), or null.
vcObjectDataEntry* FindObjectDataEntry(vcObjectDataEntry* list, const char* name);
// Stores a reference to the value at valueIndex under the name: an existing
// entry keeps its place and gets the new value, else one is appended.
// 0 or ERR_MEM (the list unchanged).
vcErrorCode PutObjectDataEntry(vcState* L, const char* name, int valueIndex, vcObjectDataEntry** head);
// 1 when the entry was found, released and freed; 0 when absent.
int RemoveObjectDataEntry(vcState* L, vcObjectDataEntry** head, const char* name);
// Appends copies of the source entries in order (second references to the
// same values). On ERR_MEM the copies made so far are freed again.
vcErrorCode CopyObjectDataEntries(vcState* L, vcObjectDataEntry* source, vcObjectDataEntry** destHead);
// Releases every reference and frees the entries.
void FreeObjectDataEntries(vcState* L, vcObjectDataEntry* list);
