// The engine data of a TrueType font, shared by the files of the engine.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "core/errors/error_codes.h"

struct vcFileStream;
struct vcFont;

struct vcCachedGlyph {
    FT_Glyph glyph;   // a copy of the rendered glyph (FT_BitmapGlyph), or null
    int32_t advance;  // horizontal advance, 26.6
};

// One kerning pair as FreeType gives it (font units): left << 16 | right,
// 0 for none.
struct vcKerningEntry {
    uint32_t pair;
    FT_Pos value;
};

// Where the face's bytes lie: a range of a file stream.
struct vcFontStreamRange {
    vcFileStream* stream;
    int64_t base;
    int64_t length;
};

struct vcTrueTypeFont {
    FT_StreamRec streamRecord;       // reads through ReadFontStream
    vcFontStreamRange range;
    FT_Face face;
    vcFileStream* fileStream;        // null for built-in faces
    int32_t xDpi, yDpi;              // 72, or the display's with use-points
    int32_t nominalSize;             // pixels per em (pixel sizes) or points
    char tempPath[1024];             // a collection face copied to a file of its own
    int32_t tempFlag;                // 1: tempPath is deleted on close
    int32_t cacheFlag;
    vcCachedGlyph antiAliasCache[256];
    vcCachedGlyph monoCache[256];
    // Pairs where pieces of text join, by pair: mostly a word's ends against
    // the blank, met again at every word.
    vcKerningEntry joinKerning[256];
};

FT_Library GetFreeTypeLibrary();

// A rendered glyph: FreeType's bitmap with its left and top, and the
// advance in 26.6 pixels. The bitmap belongs to the cache or the face's
// slot and is valid until the next glyph of the font.
struct vcGlyphImage {
    int32_t left, top, advance;
    const FT_Bitmap* bitmap;
};
// 0, -1 when FreeType cannot load or render the glyph, or GLYPH_TOO_LARGE
// when it is too large for FreeType to render (no bitmap can hold it).
// Without needPixels a glyph the cache does not take may come back
// unrendered: its box, advance and a bitmap without pixels.
constexpr int GLYPH_TOO_LARGE = -2;
int GetTrueTypeGlyph(vcTrueTypeFont* tt, uint32_t code, FT_UInt index, uint32_t style, vcGlyphImage* out,
                     bool needPixels = true);
void ClearTrueTypeGlyphCache(vcTrueTypeFont* tt);

// Top of a line to the baseline for a line of `height` pixels, from the ink
// of 'A', 0xC0, 0xC4 and 'q' at the face's current size and transform.
int32_t ComputeTrueTypeBaseline(vcTrueTypeFont* tt, int32_t height);
