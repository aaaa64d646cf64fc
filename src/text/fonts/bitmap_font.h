// The bitmap font engine: one size of an Amiga disk font (mono or colour)
// or the built-in topaz 8, held by a vcFont of kind 1 or 2. Text is 8-bit:
// UTF-8 text is converted to ISO 8859-1 first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcFont;
struct vcTextExtent;

struct vcBitmapFont {
    int32_t height;
    int32_t style;         // 0x40: colour font
    int32_t flags;         // 0x20: proportional
    int32_t width;         // nominal advance
    int32_t baseline;
    int32_t boldSmear;     // kept, not drawn
    int32_t accessors;     // kept, not used
    int32_t firstChar, lastChar;
    uint8_t* glyphPlane;   // kind 1: modulo x height bytes, most significant bit leftmost
    int32_t modulo;
    uint32_t* locationTable;  // bit offset << 16 | bit width per glyph
    int16_t* spacingTable;    // or null
    int16_t* kerningTable;    // or null
    int32_t glyphCount;       // last - first + 2; the last glyph stands for every other code
    vcBitMap* glyphMask;      // kind 1: a mask over the glyph plane
    int32_t staticGlyphs;     // the plane is built-in data, not freed
};

// 1 with `font` filled from the contents file at `path` and the font file
// of `size` it lists, 0 when no font of that size loads. displayName (or
// null) becomes the font's name. Colour fonts loaded during the preload
// keep their ARGB glyphs in the saved-pixel fields.
int LoadBitmapFont(const char* path, int32_t size, vcFont* font, const char* displayName);
vcErrorCode MeasureBitmapText(vcFont* font, const char* text, size_t length, int32_t encoding, vcTextExtent* extent);
vcErrorCode RenderBitmapText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y, const char* text,
                             size_t length, int32_t encoding, const int32_t clip[4], int64_t colour);
// Frees the engine data and kind 2's glyph bitmaps; the record stays.
void FreeBitmapFont(vcFont* font);

// The built-in font "topaz" 8: fixed width 8, baseline 6, codes 32 to 255.
vcErrorCode CreateTopazFont(vcFont** out);
void FreeTopazFont(vcFont* font);
// The built-in glyph plane: 188 bytes a row, 8 rows, and the location
// table of its 225 glyphs.
const uint8_t* GetTopazGlyphPlane();
const uint32_t* GetTopazLocations();
