// The text library's fonts: every font opened during the run stays in a
// cache keyed by name, size, engine and options, so asking again reuses
// it; font objects (type FONT) are script handles on cached fonts. Also the
// font search paths and the start-up and shutdown of the text side. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcFont;
struct vcState;

struct vcFontCacheEntry {
    vcFontCacheEntry* next;
    char name[1024];  // after the mapping of built-in names and ".font"
    int32_t size;
    int32_t engine;
    int32_t cacheFlag;
    int32_t usePoints;
    vcFont* font;
};

struct vcFontObject : vcObjectHeader {
    vcFont* font;  // owned by the cache
};

struct vcTextLibState {
    vcFontCacheEntry* fontCache;      // in opening order
    vcObjectList fontObjectList;  // vcFontObject records
    vcObjectList textObjectList;  // text objects
    int32_t textEncoding;             // default of the text commands' encoding arguments
    int32_t defaultEncoding;
};
vcTextLibState* GetTextLibState();

// Maps ":::default_bitmap" to "topaz" and the other built-in names to their
// TrueType faces; refuses a name with a directory part for the native
// engine (ERR_FONTPATH) and drops a ".font" ending; then the cache, else
// LoadFont. A failed FONTENGINE_INBUILT request is tried once more with
// engine 0. ERR_WRONGUSAGE for ":::default_bitmap" in points, ERR_MEM, or
// LoadFont's errors.
vcErrorCode OpenFontCached(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints,
                           int32_t linked, vcFont** out);

// 0; ERR_FINDFONT2 (the number as %d) or ERR_FINDARRAY for an automatic id.
vcErrorCode FindFontById(vcObjectId id, vcFontObject** out);
// A new font object at the tail. ERR_MEM.
vcErrorCode AddFontObject(int32_t number, int automatic, vcFont* font, vcFontObject** out);
// Unlinks and frees the object; its font stays in the cache.
vcErrorCode DeleteFontObject(vcState* L, vcObjectId id);

// The style's current font (the default font before any was set).
vcFont* GetCurrentFont();

// Start-up: the font layer with its default font, the text encodings from
// the run's mode, and the default font as the style's font. 0 or the font
// layer's error.
vcErrorCode InitFonts(vcState* L);
// Shutdown: font objects, every cached font, the search paths, then the
// font layer.
void FreeAllText(vcState* L);
// When the first display opens: colour fonts loaded before any display
// existed get their glyph bitmaps from the pixels they kept. 0 or the
// first error.
vcErrorCode RestoreFontBitMaps();

// Appends a directory to the search paths (once; compared without regard
// to case). ERR_LOCK2 with the path in the message buffer when it cannot be
// opened, ERR_MEM.
vcErrorCode AddFontPath(const char* path);
