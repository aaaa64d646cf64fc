// Writes Amiga disk fonts for tests (no Debian tool makes them): contents
// files listing sizes, and font files with a mono glyph plane or colour
// planes, location, spacing and kerning tables. Faults are made by
// patching the written bytes at the header offsets below.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vctest {

// Offsets in a font file.
enum : size_t {
    AMIGAFONT_ID = 50,
    AMIGAFONT_HEIGHT = 110,
    AMIGAFONT_FIRST = 122,
    AMIGAFONT_LAST = 123,
    AMIGAFONT_PLANE = 124,
    AMIGAFONT_MODULO = 128,
    AMIGAFONT_LOCATIONS = 130,
    AMIGAFONT_COLORRECORD = 150,
};

struct AmigaFontSpec {
    int height = 8;
    int width = 8;       // nominal advance
    int baseline = 6;
    int flags = 0x20;    // proportional
    int first = 'A';
    int last = 'B';
    // The glyph sheet, `height` rows of equal length (a multiple of 8):
    // '.' is 0, '#' is 1, other digits '0'..'9' are palette indices.
    std::vector<std::string> rows;
    std::vector<uint32_t> locations;  // bit offset << 16 | width, last - first + 2 entries
    std::vector<int16_t> spacing;     // empty: none
    std::vector<int16_t> kerning;     // empty: none
    // A colour font when depth > 0: planes 0..depth-1 are stored, the
    // palette holds 0x0RGB entries.
    int depth = 0;
    std::vector<uint16_t> palette;
};

// The bytes of the font file.
std::string WriteAmigaFont(const AmigaFontSpec& spec);
// A contents file: identifier and {font file name, height} entries.
std::string WriteAmigaContents(uint16_t id, const std::vector<std::pair<std::string, int>>& entries);

// Big-endian patches of written bytes.
void PutBE16(std::string& bytes, size_t at, uint32_t value);
void PutBE32(std::string& bytes, size_t at, uint32_t value);

// A mono font of glyphs 'A' and 'B' (and the box shown for other codes),
// proportional with a spacing table; rows scale with the height.
AmigaFontSpec SmallMonoFont(int height);
// A colour font of glyphs 'A' and 'B', 4 rows, two planes: 'A' (4 wide)
// uses indices 1 (green) and 2 (blue) around index-0 holes, 'B' (3 wide)
// index 3 ($EEEEDD); palette entry 0 is red. Fixed width 4.
AmigaFontSpec SmallColorFont();

}  // namespace vctest
