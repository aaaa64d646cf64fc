// The glyphs of the built-in 8 x 8 font: a plane of 188 cells, 8 pixels
// each, and the location table of the 225 glyphs of codes 32 to 255 plus
// the one shown for every other code. Codes 127 to 159 and that last
// glyph share one "missing" box; 160 shows the blank of 32.
//
// Shapes are 5 pixels wide, drawn one pixel in from the cell's left edge;
// rows are separated by '|', '#' is ink. Capitals and digits stand on rows
// 0 to 6 (row 6 sits on the baseline), lower case from row 2, descenders
// reach row 7.
#include <cstring>
#include <string>
#include <vector>

#include "text/fonts/bitmap_font.h"

namespace {

constexpr int kCells = 188;
constexpr int kRowBytes = kCells;
constexpr int kGlyphs = 225;

const char* const kAscii[95] = {
    "",                                                  // space
    "..#..|..#..|..#..|..#..|..#..|.....|..#..",         // !
    ".#.#.|.#.#.|.#.#.",                                 // "
    ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#.",         // #
    "..#..|.####|#.#..|.###.|..#.#|####.|..#..",         // $
    "##...|##..#|...#.|..#..|.#...|#..##|...##",         // %
    ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#",         // &
    "..#..|..#..|.#...",                                 // '
    "...#.|..#..|.#...|.#...|.#...|..#..|...#.",         // (
    ".#...|..#..|...#.|...#.|...#.|..#..|.#...",         // )
    ".....|..#..|#.#.#|.###.|#.#.#|..#..",               // *
    ".....|..#..|..#..|#####|..#..|..#..",               // +
    "|||||..##.|..##.|.#...",                            // ,
    "|||#####",                                          // -
    "|||||..##.|..##.",                                  // .
    "....#|....#|...#.|..#..|.#...|#....|#....",         // /
    ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",         // 0
    "..#..|.##..|..#..|..#..|..#..|..#..|.###.",         // 1
    ".###.|#...#|....#|...#.|..#..|.#...|#####",         // 2
    "#####|...#.|..#..|...#.|....#|#...#|.###.",         // 3
    "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",         // 4
    "#####|#....|####.|....#|....#|#...#|.###.",         // 5
    "..##.|.#...|#....|####.|#...#|#...#|.###.",         // 6
    "#####|....#|...#.|..#..|.#...|.#...|.#...",         // 7
    ".###.|#...#|#...#|.###.|#...#|#...#|.###.",         // 8
    ".###.|#...#|#...#|.####|....#|...#.|.##..",         // 9
    "|.##.|.##.||.##.|.##.",                             // :
    "|.##.|.##.||.##.|.##.|.#...",                       // ;
    "...#.|..#..|.#...|#....|.#...|..#..|...#.",         // <
    "||#####||#####",                                    // =
    ".#...|..#..|...#.|....#|...#.|..#..|.#...",         // >
    ".###.|#...#|....#|...#.|..#..||..#..",              // ?
    ".###.|#...#|....#|.##.#|#.#.#|#.#.#|.###.",         // @
    ".###.|#...#|#...#|#####|#...#|#...#|#...#",         // A
    "####.|#...#|#...#|####.|#...#|#...#|####.",         // B
    ".###.|#...#|#....|#....|#....|#...#|.###.",         // C
    "###..|#..#.|#...#|#...#|#...#|#..#.|###..",         // D
    "#####|#....|#....|####.|#....|#....|#####",         // E
    "#####|#....|#....|####.|#....|#....|#....",         // F
    ".###.|#...#|#....|#.###|#...#|#...#|.####",         // G
    "#...#|#...#|#...#|#####|#...#|#...#|#...#",         // H
    ".###.|..#..|..#..|..#..|..#..|..#..|.###.",         // I
    "..###|...#.|...#.|...#.|...#.|#..#.|.##..",         // J
    "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",         // K
    "#....|#....|#....|#....|#....|#....|#####",         // L
    "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",         // M
    "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",         // N
    ".###.|#...#|#...#|#...#|#...#|#...#|.###.",         // O
    "####.|#...#|#...#|####.|#....|#....|#....",         // P
    ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",         // Q
    "####.|#...#|#...#|####.|#.#..|#..#.|#...#",         // R
    ".####|#....|#....|.###.|....#|....#|####.",         // S
    "#####|..#..|..#..|..#..|..#..|..#..|..#..",         // T
    "#...#|#...#|#...#|#...#|#...#|#...#|.###.",         // U
    "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",         // V
    "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",         // W
    "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",         // X
    "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",         // Y
    "#####|....#|...#.|..#..|.#...|#....|#####",         // Z
    ".###.|.#...|.#...|.#...|.#...|.#...|.###.",         // [
    "#....|#....|.#...|..#..|...#.|....#|....#",         // backslash
    ".###.|...#.|...#.|...#.|...#.|...#.|.###.",         // ]
    "..#..|.#.#.|#...#",                                 // ^
    "|||||||#####",                                      // _
    ".#...|..#..|...#.",                                 // `
    "||.###.|....#|.####|#...#|.####",                   // a
    "#....|#....|#.##.|##..#|#...#|#...#|####.",         // b
    "||.###.|#....|#....|#...#|.###.",                   // c
    "....#|....#|.##.#|#..##|#...#|#...#|.####",         // d
    "||.###.|#...#|#####|#....|.###.",                   // e
    "..##.|.#..#|.#...|###..|.#...|.#...|.#...",         // f
    "||.####|#...#|#...#|.####|....#|.###.",             // g
    "#....|#....|#.##.|##..#|#...#|#...#|#...#",         // h
    "..#..||.##..|..#..|..#..|..#..|.###.",              // i
    "...#.||..##.|...#.|...#.|...#.|#..#.|.##..",        // j
    "#....|#....|#..#.|#.#..|##...|#.#..|#..#.",         // k
    ".##..|..#..|..#..|..#..|..#..|..#..|.###.",         // l
    "||##.#.|#.#.#|#.#.#|#.#.#|#.#.#",                   // m
    "||#.##.|##..#|#...#|#...#|#...#",                   // n
    "||.###.|#...#|#...#|#...#|.###.",                   // o
    "||####.|#...#|#...#|####.|#....|#....",             // p
    "||.####|#...#|#...#|.####|....#|....#",             // q
    "||#.##.|##..#|#....|#....|#....",                   // r
    "||.####|#....|.###.|....#|####.",                   // s
    ".#...|.#...|###..|.#...|.#...|.#..#|..##.",         // t
    "||#...#|#...#|#...#|#..##|.##.#",                   // u
    "||#...#|#...#|#...#|.#.#.|..#..",                   // v
    "||#...#|#...#|#.#.#|#.#.#|.#.#.",                   // w
    "||#...#|.#.#.|..#..|.#.#.|#...#",                   // x
    "||#...#|#...#|#...#|.####|....#|.###.",             // y
    "||#####|...#.|..#..|.#...|#####",                   // z
    "...##|..#..|..#..|##...|..#..|..#..|...##",         // {
    "..#..|..#..|..#..|..#..|..#..|..#..|..#..|..#..",   // |
    "##...|..#..|..#..|...##|..#..|..#..|##...",         // }
    "|.#...|#.#.#|...#.",                                // ~
};

const char kMissing[] = "#####|#...#|#...#|#...#|#...#|#...#|#####";

// Codes 161 to 191.
const char* const kSymbols[31] = {
    "..#..||..#..|..#..|..#..|..#..|..#..",              // inverted !
    "..#..|.####|#.#..|#.#..|#.#..|.####|..#..",         // cent
    "..##.|.#..#|.#...|###..|.#...|.#..#|#.##.",         // pound
    "|#...#|.###.|.#.#.|.###.|#...#",                    // currency
    "#...#|.#.#.|..#..|#####|..#..|#####|..#..",         // yen
    nullptr,                                             // broken bar: |
    ".###.|#....|.##..|#..#.|.##..|...#.|###..",         // section
    ".#.#.",                                             // diaeresis
    ".###.|#...#|#.#.#|##..#|#.#.#|#...#|.###.",         // copyright
    ".###.|#..#.|.####||#####",                          // feminine ordinal
    "||..#.#|.#.#.|#.#..|.#.#.|..#.#",                   // left guillemet
    "|||#####|....#|....#",                              // not
    nullptr,                                             // soft hyphen: -
    ".###.|#...#|##..#|#.#.#|##..#|#.#.#|.###.",         // registered
    "#####",                                             // macron
    ".##..|#..#.|.##..",                                 // degree
    "..#..|..#..|#####|..#..|..#..||#####",              // plus-minus
    ".##..|...#.|..#..|.###.",                           // superscript 2
    ".##..|..##.|...#.|.##..",                           // superscript 3
    nullptr,                                             // acute: '
    "||#...#|#...#|#...#|##..#|#.##.|#....",             // micro
    ".####|###.#|###.#|.##.#|..#.#|..#.#|..#.#",         // pilcrow
    "|||..#..",                                          // middle dot
    "||||||..#..|.#...",                                 // cedilla
    "..#..|.##..|..#..|.###.",                           // superscript 1
    ".###.|#...#|.###.||#####",                          // masculine ordinal
    "||#.#..|.#.#.|..#.#|.#.#.|#.#..",                   // right guillemet
    "#....|#...#|#..#.|..#..|.#.#.|#.##.|...#.",         // one quarter
    "#....|#...#|#..#.|..#..|.#.##|#...#|...##",         // one half
    "##...|.#..#|##.#.|..#..|.#.#.|#.##.|...#.",         // three quarters
    "..#..||..#..|.#...|#....|#...#|.###.",              // inverted ?
};
const char kSymbolShares[31] = {0, 0, 0, 0, 0, '|', 0, 0, 0, 0, 0, 0, '-', 0, 0, 0,
                                0, 0, 0, '\'', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

enum Accent { NONE, GRAVE, ACUTE, CIRCUMFLEX, TILDE, DIAERESIS, RING, CEDILLA };
const char* const kAccents[] = {"",           ".#...|..#..", "...#.|..#..", "..#..|.#.#.",
                                ".##.#|#.##.", "|.#.#.",      ".###.|.#.#."};

// Codes 192 to 255: a letter with an accent, or a shape of its own.
struct vcLatinLetter {
    char base;
    Accent accent;
    const char* shape;
};
const vcLatinLetter kLetters[64] = {
    {'A', GRAVE, nullptr}, {'A', ACUTE, nullptr}, {'A', CIRCUMFLEX, nullptr}, {'A', TILDE, nullptr},
    {'A', DIAERESIS, nullptr}, {'A', RING, nullptr},
    {0, NONE, ".####|#.#..|#.#..|#####|#.#..|#.#..|#.###"},  // AE
    {'C', CEDILLA, nullptr}, {'E', GRAVE, nullptr}, {'E', ACUTE, nullptr}, {'E', CIRCUMFLEX, nullptr},
    {'E', DIAERESIS, nullptr}, {'I', GRAVE, nullptr}, {'I', ACUTE, nullptr}, {'I', CIRCUMFLEX, nullptr},
    {'I', DIAERESIS, nullptr},
    {0, NONE, "###..|#..#.|#...#|###.#|#...#|#..#.|###.."},  // Eth
    {'N', TILDE, nullptr}, {'O', GRAVE, nullptr}, {'O', ACUTE, nullptr}, {'O', CIRCUMFLEX, nullptr},
    {'O', TILDE, nullptr}, {'O', DIAERESIS, nullptr},
    {0, NONE, "|#...#|.#.#.|..#..|.#.#.|#...#"},               // multiplication
    {0, NONE, ".###.|#..##|#.#.#|#.#.#|#.#.#|##..#|.###."},  // O stroke
    {'U', GRAVE, nullptr}, {'U', ACUTE, nullptr}, {'U', CIRCUMFLEX, nullptr}, {'U', DIAERESIS, nullptr},
    {'Y', ACUTE, nullptr},
    {0, NONE, "#....|####.|#...#|#...#|####.|#....|#...."},  // Thorn
    {0, NONE, ".##..|#..#.|#..#.|#.#..|#..#.|#...#|#.##."},  // sharp s
    {'a', GRAVE, nullptr}, {'a', ACUTE, nullptr}, {'a', CIRCUMFLEX, nullptr}, {'a', TILDE, nullptr},
    {'a', DIAERESIS, nullptr}, {'a', RING, nullptr},
    {0, NONE, "||##.#.|..#.#|.####|#.#..|.#.##"},              // ae
    {'c', CEDILLA, nullptr}, {'e', GRAVE, nullptr}, {'e', ACUTE, nullptr}, {'e', CIRCUMFLEX, nullptr},
    {'e', DIAERESIS, nullptr}, {'i', GRAVE, nullptr}, {'i', ACUTE, nullptr}, {'i', CIRCUMFLEX, nullptr},
    {'i', DIAERESIS, nullptr},
    {0, NONE, ".#.#.|..#..|.#.#.|....#|.####|#...#|.###."},  // eth
    {'n', TILDE, nullptr}, {'o', GRAVE, nullptr}, {'o', ACUTE, nullptr}, {'o', CIRCUMFLEX, nullptr},
    {'o', TILDE, nullptr}, {'o', DIAERESIS, nullptr},
    {0, NONE, "|..#..||#####||..#.."},                         // division
    {0, NONE, "||.####|#..##|#.#.#|##..#|####."},              // o stroke
    {'u', GRAVE, nullptr}, {'u', ACUTE, nullptr}, {'u', CIRCUMFLEX, nullptr}, {'u', DIAERESIS, nullptr},
    {'y', ACUTE, nullptr},
    {0, NONE, "|#....|####.|#...#|#...#|####.|#....|#...."},   // thorn
    {'y', DIAERESIS, nullptr},
};

using vcCell = std::vector<uint8_t>;  // 8 rows, bit 7 leftmost

vcCell Draw(const char* shape) {
    vcCell cell(8, 0);
    int row = 0, column = 0;
    for (const char* p = shape; *p && row < 8; ++p) {
        if (*p == '|') {
            ++row;
            column = 0;
            continue;
        }
        // One pixel in from the left edge; nothing past the sixth column.
        if (*p == '#' && column < 6) cell[size_t(row)] |= uint8_t(0x40 >> column);
        ++column;
    }
    return cell;
}

// Capitals give up rows 1 and 4 to make room for the accent; lower case
// keeps its x-height rows.
vcCell Compose(const vcLatinLetter& letter) {
    vcCell base = Draw(kAscii[letter.base - 32]);
    vcCell cell(8, 0);
    if (letter.accent == CEDILLA) {
        cell = base;
        cell[7] = 0x18;
        return cell;
    }
    const bool capital = letter.base >= 'A' && letter.base <= 'Z';
    static const int kCapitalRows[] = {0, 2, 3, 5, 6};
    for (int r = 2; r < 8; ++r) {
        if (capital) {
            if (r < 7) cell[size_t(r)] = base[size_t(kCapitalRows[r - 2])];
        } else {
            cell[size_t(r)] = base[size_t(r)];
        }
    }
    vcCell accent = Draw(kAccents[letter.accent]);
    cell[0] = accent[0];
    cell[1] = accent[1];
    return cell;
}

struct vcTopazData {
    uint8_t plane[kRowBytes * 8];
    uint32_t locations[kGlyphs];
};

void Build(vcTopazData* data) {
    std::vector<vcCell> cells;
    auto cellOf = [&](const vcCell& c) -> uint32_t {
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i] == c) return uint32_t(i);
        cells.push_back(c);
        return uint32_t(cells.size() - 1);
    };
    uint32_t glyphCell[kGlyphs];
    for (int code = 32; code < 127; ++code) glyphCell[code - 32] = cellOf(Draw(kAscii[code - 32]));
    const uint32_t missing = cellOf(Draw(kMissing));
    for (int code = 127; code < 160; ++code) glyphCell[code - 32] = missing;
    glyphCell[160 - 32] = glyphCell[0];
    for (int code = 161; code < 192; ++code) {
        int i = code - 161;
        glyphCell[code - 32] = kSymbols[i] ? cellOf(Draw(kSymbols[i])) : glyphCell[kSymbolShares[i] - 32];
    }
    for (int code = 192; code < 256; ++code) {
        const vcLatinLetter& letter = kLetters[code - 192];
        glyphCell[code - 32] = cellOf(letter.shape ? Draw(letter.shape) : Compose(letter));
    }
    glyphCell[kGlyphs - 1] = missing;
    std::memset(data->plane, 0, sizeof data->plane);
    // More shapes than cells would be a mistake in the tables above; the
    // extra ones then show the missing box rather than leave the plane.
    for (size_t c = 0; c < cells.size() && c < size_t(kCells); ++c)
        for (int row = 0; row < 8; ++row) data->plane[row * kRowBytes + int(c)] = cells[c][size_t(row)];
    for (int g = 0; g < kGlyphs; ++g) {
        uint32_t cell = glyphCell[g] < uint32_t(kCells) ? glyphCell[g] : missing;
        data->locations[g] = cell * 8 << 16 | 8;
    }
}

const vcTopazData& Topaz() {
    static vcTopazData data;
    static const bool built = (Build(&data), true);
    (void)built;
    return data;
}

}  // namespace

const uint8_t* GetTopazGlyphPlane() { return Topaz().plane; }
const uint32_t* GetTopazLocations() { return Topaz().locations; }
