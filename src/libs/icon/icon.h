// Icon objects (type ICON): one image per size, each with an optional
// selected image, kept sorted by ascending width. A vector entry holds the
// picture it renders from instead of pixels and is the icon's only entry.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "libs/icon/icon_lookup.h"

struct vcImageSource;
struct vcState;

struct vcIconEntry {
    vcIconEntry* next;
    int32_t width, height;
    uint32_t hasAlpha;
    uint32_t standard;
    uint32_t* normal;    // width x height 0xAARRGGBB words, owned; null for a vector entry
    uint32_t* selected;  // the same size, or null
    vcImageSource* vectorSource;    // held; null unless a vector entry
    vcImageSource* vectorSelected;  // held; or null
};

struct vcIcon : vcObjectHeader {
    vcIconEntry* entries;
};

struct vcIconLibState {
    vcObjectList iconList;  // vcIcon records in creation order
};
vcIconLibState* GetIconLibState();

// Bytes of a width x height image in 64 bits; 0 when a side is below 1 or
// the block could not be a single allocation (above 2^31 - 1 bytes).
uint64_t IconImageBytes(int32_t width, int32_t height);

// Frees an entry with its pixels and pictures; null does nothing.
void FreeIconEntry(vcIconEntry* entry);
void FreeIconEntryList(vcIconEntry* list);

int32_t CountIconEntries(const vcIcon* icon);
// The 1-based n-th entry, or null.
vcIconEntry* GetIconEntry(const vcIcon* icon, int32_t n);
// Inserts before the first entry of a larger width; the 1-based position.
int32_t InsertIconEntry(vcIcon* icon, vcIconEntry* entry);
// The checks an entry of this size and kind passes before it is added:
// ERR_ICONVECTOR for a vector entry when the icon has entries, or for any
// entry when it holds a vector one; ERR_ICONSIZE for a size it has.
vcErrorCode CheckNewIconSize(const vcIcon* icon, int32_t width, int32_t height, bool vector);
// ERR_ICONSTANDARD when asked for a standard entry while one is standard.
vcErrorCode CheckNewIconStandard(const vcIcon* icon, bool standard);

// Removes the 1-based entry: ERR_ICONENTRY outside the list, ERR_WRONGUSAGE
// for the only one.
vcErrorCode RemoveIconEntry(vcIcon* icon, int32_t position);
// Makes the 1-based entry the only standard one; 0 clears every flag.
// ERR_ICONENTRY outside the list.
vcErrorCode SetStandardIconEntry(vcIcon* icon, int32_t position);

// A new empty icon under the number id, or its own address with automatic
// set; not linked yet. Null without memory.
vcIcon* NewIcon(int32_t number, int automatic);
// Links a new icon at the tail.
void LinkIcon(vcIcon* icon);
// Frees entries, object data and the record of an unlinked icon.
void FreeIconRecord(vcState* L, vcIcon* icon);
// Unlinks and frees the icon of the id; FindIconById's errors.
vcErrorCode FreeIconById(vcState* L, vcObjectId id);
// Shutdown: every icon, the application icon images, the slots' pixel
// links and the application icon entries. Always 0.
void FreeAllIcons(vcState* L);
