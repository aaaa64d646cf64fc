/*
 * Builds Amiga bitmap font files and font contents files in memory from a plain description, along
 * with two small ready-made descriptions. The font writer starts with a zeroed header, appends
 * each data block at the end and stores a pointer to it in the header. All numbers go out in
 * big-endian order through the two Put functions, which lengthen the string when needed.
 */
#include "support/amiga_font_writer.h"

namespace vctest {

namespace {

// Pointers in the file count from byte 32, not from its start: a block appended at offset 142 gets
// pointer 110.
constexpr size_t kPointerBase = 32;

int PixelIndex(char c) {
    if (c == '#') return 1;
    if (c >= '0' && c <= '9') return c - '0';
    return 0;
}

// One plane of the sheet: bit `plane` of every pixel's index.
std::string Plane(const AmigaFontSpec& spec, int plane) {
    // Each row's length must be a multiple of 8, or its last pixels would have no byte. The
    // leftmost pixel is the top bit: the row "1221333." gives 0x9E in plane 0 and 0x6E in plane 1.
    std::string bytes;
    for (const std::string& row : spec.rows) {
        std::string line(row.size() / 8, '\0');
        for (size_t x = 0; x < row.size(); ++x)
            if (PixelIndex(row[x]) >> plane & 1) line[x / 8] = char(uint8_t(line[x / 8]) | (0x80 >> (x % 8)));
        bytes += line;
    }
    return bytes;
}

// Appends a block and gives the pointer that leads to it.
uint32_t Append(std::string& file, const std::string& block) {
    uint32_t pointer = uint32_t(file.size() - kPointerBase);
    file += block;
    return pointer;
}

}  // namespace

void PutBE16(std::string& bytes, size_t at, uint32_t value) {
    // New bytes are zero, so writing at the current size appends a value.
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void PutBE32(std::string& bytes, size_t at, uint32_t value) {
    PutBE16(bytes, at, value >> 16);
    PutBE16(bytes, at + 2, value & 0xFFFF);
}

std::string WriteAmigaFont(const AmigaFontSpec& spec) {
    const bool colour = spec.depth > 0;
    // The colour header has room for eight plane pointers: 154 + 8 * 4 = 186. A greater depth
    // would write over the data behind it.
    std::string file(colour ? 186 : 142, '\0');
    PutBE16(file, AMIGAFONT_ID, 0x0F80);
    PutBE16(file, AMIGAFONT_HEIGHT, uint32_t(spec.height));
    file[112] = char(colour ? 0x40 : 0);
    file[113] = char(spec.flags);
    PutBE16(file, 114, uint32_t(spec.width));
    PutBE16(file, 116, uint32_t(spec.baseline));
    PutBE16(file, 118, 1);
    file[AMIGAFONT_FIRST] = char(spec.first);
    file[AMIGAFONT_LAST] = char(spec.last);
    // The first row sets the bytes per row for the whole sheet, so all rows must have the same
    // length.
    const size_t modulo = spec.rows.empty() ? 0 : spec.rows[0].size() / 8;
    PutBE16(file, AMIGAFONT_MODULO, uint32_t(modulo));
    if (colour) {
        file[144] = char(spec.depth);
        file[148] = char((1 << spec.depth) - 1);
        // Append has finished growing the file before PutBE32 stores the pointer in the header, so
        // the write never hits an old buffer.
        for (int i = 0; i < spec.depth; ++i) PutBE32(file, 154 + size_t(i) * 4, Append(file, Plane(spec, i)));
        std::string table;
        for (uint16_t c : spec.palette) PutBE16(table, table.size(), c);
        // The colour table goes in before the record, because the record holds its pointer.
        uint32_t tablePointer = Append(file, table);
        std::string record;
        PutBE16(record, 0, 0);
        PutBE16(record, 2, uint32_t(spec.palette.size()));
        PutBE32(record, 4, tablePointer);
        PutBE32(file, AMIGAFONT_COLORRECORD, Append(file, record));
    } else {
        PutBE32(file, AMIGAFONT_PLANE, Append(file, Plane(spec, 0)));
    }
    std::string locations;
    for (uint32_t l : spec.locations) PutBE32(locations, locations.size(), l);
    PutBE32(file, AMIGAFONT_LOCATIONS, Append(file, locations));
    const std::vector<int16_t>* tables[2] = {&spec.spacing, &spec.kerning};
    for (int t = 0; t < 2; ++t) {
        // An empty table leaves its header pointer at 0.
        if (tables[t]->empty()) continue;
        std::string block;
        for (int16_t v : *tables[t]) PutBE16(block, block.size(), uint16_t(v));
        PutBE32(file, 134 + size_t(t) * 4, Append(file, block));
    }
    return file;
}

std::string WriteAmigaContents(uint16_t id, const std::vector<std::pair<std::string, int>>& entries) {
    std::string bytes;
    PutBE16(bytes, 0, id);
    PutBE16(bytes, 2, uint32_t(entries.size()));
    for (const auto& [name, height] : entries) {
        std::string entry(260, '\0');
        // Both lengths are cut to 256, so the entry keeps its 260 bytes: the name padded with
        // zeros, then the height at 256.
        entry.replace(0, std::min<size_t>(name.size(), 256), name.substr(0, 256));
        PutBE16(entry, 256, uint32_t(height));
        bytes += entry;
    }
    return bytes;
}

AmigaFontSpec SmallMonoFont(int height) {
    AmigaFontSpec spec;
    spec.height = height;
    spec.baseline = height - 2;
    spec.width = 6;
    // A: 5 wide at bit 0, B: 4 wide at bit 5, the box: 6 wide at bit 9.
    for (int y = 0; y < height; ++y) {
        bool edge = y == 0 || y == height - 1;
        // The pieces add up to 5 + 4 + 6 + 9 = 24 pixels, three whole bytes per row.
        std::string row = "#...#";
        row += edge ? "###." : "#..#";
        row += edge ? "######" : "#....#";
        row += ".........";
        if (y == 0) row.replace(0, 5, ".###.");
        spec.rows.push_back(row);
    }
    // The upper 16 bits hold a glyph's first pixel column in the sheet and the lower 16 its width.
    spec.locations = {0u << 16 | 5, 5u << 16 | 4, 9u << 16 | 6};
    spec.spacing = {6, 5, 7};
    return spec;
}

AmigaFontSpec SmallColorFont() {
    AmigaFontSpec spec;
    spec.height = 4;
    spec.baseline = 3;
    spec.width = 4;
    spec.flags = 0;
    spec.depth = 2;
    // Digits are palette indices and dots are 0. The three glyphs are 4, 3 and 1 pixels wide and
    // fill the 8 columns.
    spec.rows = {"1221333.", "1001303.", "1221333.", "1001....", };
    spec.locations = {0u << 16 | 4, 4u << 16 | 3, 7u << 16 | 1};
    spec.palette = {0x0F00, 0x00F0, 0x000F, 0x0EED};  // red, green, blue, near the key
    return spec;
}

}  // namespace vctest
