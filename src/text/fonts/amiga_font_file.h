// Amiga disk fonts read from bytes in memory: the contents file (".font")
// that lists the sizes of a font, and the font file of one size, whose
// header (and colour-font header) hold pointers counted from file offset
// 32. All numbers are big-endian. These files come from outside: every
// offset and size is checked against the bytes with 64-bit arithmetic, so a
// bad file fails and is never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

// Colour fonts draw pixels of this RGB (and of palette entry 0) transparent.
constexpr uint32_t FONT_KEYCOLOR = 0xEEE6D2;

// Style and flags bits of the font header.
enum : int32_t {
    AMIGAFONT_STYLE_COLOR = 0x40,
    AMIGAFONT_FLAG_PROPORTIONAL = 0x20,
};

// 1 with the name of the first entry whose height is `height` and whose
// name is not "::incomplete" (cut at 255 bytes, always terminated); 0 when
// the identifier is not 0x0F00 or 0x0F02, an entry is cut short or none
// fits.
int FindAmigaFontEntry(const uint8_t* data, size_t size, int32_t height, char name[256]);

// One size of a font as read from its file. Arrays come from AllocHostMem.
struct vcAmigaFontData {
    int32_t height, style, flags, width, baseline, boldSmear, accessors;
    int32_t firstChar, lastChar, modulo, glyphCount;
    uint8_t* plane;       // mono: the 1-bit glyph plane, modulo x height bytes; else null
    uint32_t* pixels;     // colour: ARGB glyphs of modulo * 8 x height pixels; else null
    uint32_t* locations;  // per glyph: bit offset << 16 | bit width, inside the plane
    int16_t* spacing;     // per glyph advance, or null
    int16_t* kerning;     // per glyph value added before it, or null
};

// 1 with `out` filled (free it with FreeAmigaFontData), 0 when the bytes
// are no usable font (nothing stays allocated). Refused: an identifier
// other than 0x0F80, height or modulo 0, last char below first char, any
// table or plane outside the bytes, a glyph starting outside the plane
// (one that runs over its right edge is cut there), more than 256 colours.
int ParseAmigaFont(const uint8_t* data, size_t size, vcAmigaFontData* out);
void FreeAmigaFontData(vcAmigaFontData* font);
