/*
 * Decodes Amiga font data from a byte buffer into host arrays. FindAmigaFontEntry picks the file
 * name for a height from a contents file; ParseAmigaFont then decodes that file in the order
 * header, glyph image, tables, because the later steps need the height, modulo and glyph count of
 * the header. Reads go through vcByteReader, whose range checks come before the unchecked number
 * reads. Any failed step releases what was allocated so far and leaves the result zeroed.
 */
#include "text/fonts/amiga_font_file.h"

#include <bit>
#include <cstring>

#include "core/runtime/memory.h"

namespace {

// 256 bytes of name, then the height as a 16-bit number at 256, then two bytes not used here.
constexpr size_t kEntrySize = 260;
constexpr size_t kPointerBase = 32;

// Bounds-checked big-endian reads over the file's bytes.
struct vcByteReader {
    // Borrowed, not owned: the buffer must outlive the reader.
    const uint8_t* data;
    size_t size;

    // Testing offset first keeps size - offset from wrapping. With size 100, offset 98 and length
    // 4, only 2 bytes remain and the answer is false.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    // The U8, U16 and U32 reads check nothing; a call to Has or At must have covered the range.
    uint32_t U8(size_t at) const { return data[at]; }
    uint32_t U16(size_t at) const { return uint32_t(data[at]) << 8 | data[at + 1]; }
    uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }
    // Where a pointer leads: its value + 32, when length bytes lie there.
    bool At(uint32_t pointer, uint64_t length, size_t* offset) const {
        // Added in 64 bits: pointer 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits and look valid.
        uint64_t o = uint64_t(pointer) + kPointerBase;
        if (!Has(o, length)) return false;
        *offset = size_t(o);
        return true;
    }
};

template <typename T>
T* AllocArray(uint64_t count) {
    // At least one element is requested, so a null result means failure and not an empty array.
    return static_cast<T*>(AllocHostMem(size_t(count ? count : 1) * sizeof(T), 1));
}

bool ReadHeader(const vcByteReader& r, vcAmigaFontData* f) {
    // 142 bytes reach to the end of the pointer at 138, which covers the header fields here and
    // the three table pointers ReadTables fetches.
    if (!r.Has(0, 142) || r.U16(50) != 0x0F80) return false;
    f->height = int32_t(r.U16(110));
    f->style = int32_t(r.U8(112));
    f->flags = int32_t(r.U8(113));
    f->width = int32_t(r.U16(114));
    f->baseline = int32_t(r.U16(116));
    f->boldSmear = int32_t(r.U16(118));
    f->accessors = int32_t(r.U16(120));
    f->firstChar = int32_t(r.U8(122));
    f->lastChar = int32_t(r.U8(123));
    f->modulo = int32_t(r.U16(128));
    if (f->height == 0 || f->modulo == 0 || f->lastChar < f->firstChar) return false;
    // One is added because lastChar is inclusive and one for the extra glyph that stands in for
    // characters outside the range: 32 to 255 gives 225.
    f->glyphCount = f->lastChar - f->firstChar + 2;
    return true;
}

bool ReadTables(const vcByteReader& r, vcAmigaFontData* f) {
    const uint64_t count = uint64_t(f->glyphCount);
    const uint64_t planeBits = uint64_t(f->modulo) * 8;
    size_t at;
    if (!r.At(r.U32(130), count * 4, &at) || !(f->locations = AllocArray<uint32_t>(count))) return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t entry = r.U32(at + i * 4);
        uint32_t offset = entry >> 16, width = entry & 0xFFFF;
        if (offset > planeBits) return false;
        // The glyph is cut at the right edge of the plane: modulo 20 gives 160 bits, so offset 150
        // with width 16 becomes width 10. Renderers rely on this to stay inside a row.
        if (offset + width > planeBits) width = uint32_t(planeBits - offset);
        f->locations[i] = offset << 16 | width;
    }
    int16_t** tables[2] = {&f->spacing, &f->kerning};
    const size_t pointers[2] = {134, 138};
    for (int t = 0; t < 2; ++t) {
        uint32_t pointer = r.U32(pointers[t]);
        // A zero pointer means the font has no such table; the field stays null and that is no
        // error.
        if (!pointer) continue;
        if (!r.At(pointer, count * 2, &at) || !(*tables[t] = AllocArray<int16_t>(count))) return false;
        for (uint64_t i = 0; i < count; ++i) (*tables[t])[i] = int16_t(r.U16(at + i * 2));
    }
    return true;
}

// 256 entries: the table's 0x0RGB values with every nibble times 17, the
// rest 0, entry 0 the key colour.
bool ReadPalette(const vcByteReader& r, uint32_t palette[256]) {
    size_t record;
    if (!r.At(r.U32(150), 8, &record)) return false;
    uint32_t count = r.U16(record + 2);
    if (count > 256) return false;
    size_t table;
    if (!r.At(r.U32(record + 4), uint64_t(count) * 2, &table)) return false;
    std::memset(palette, 0, 256 * sizeof(uint32_t));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rgb = r.U16(table + i * 2);
        // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 0x0F80 becomes 0xFF8800.
        palette[i] = ((rgb >> 8) & 15) * 17 << 16 | ((rgb >> 4) & 15) * 17 << 8 | (rgb & 15) * 17;
    }
    // Pixels with no plane bit set have index 0, so the background gets the colour that is later
    // made transparent.
    palette[0] = FONT_KEYCOLOR;
    return true;
}

bool ReadColorGlyphs(const vcByteReader& r, vcAmigaFontData* f) {
    // 186 is 154 plus eight 4-byte plane pointers, so any plane count up to 8 can be read below.
    if (!r.Has(0, 186)) return false;
    uint32_t depth = r.U8(144);
    if (depth > 8) depth = 8;
    // Only planes whose bit is set within the depth count: depth 3 with a mask byte of 5 gives two
    // planes, whose pointers are the first two from 154 on.
    const int planes = std::popcount(r.U8(148) & ((1u << depth) - 1));
    uint32_t palette[256];
    if (!ReadPalette(r, palette)) return false;
    const uint64_t rowBytes = uint64_t(f->modulo), planeBytes = rowBytes * uint64_t(f->height);
    // Even planes left out must fit the file: it bounds the pixels made.
    if (planeBytes > r.size) return false;
    const uint8_t* plane[8] = {};
    for (int i = 0; i < planes; ++i) {
        uint32_t pointer = r.U32(154 + size_t(i) * 4);
        size_t at;
        if (!pointer) continue;  // a plane that contributes no bits
        if (!r.At(pointer, planeBytes, &at)) return false;
        plane[i] = r.data + at;
    }
    const uint64_t width = rowBytes * 8;
    if (!(f->pixels = AllocArray<uint32_t>(width * uint64_t(f->height)))) return false;
    // Turns planar bits into one ARGB value per pixel. The leftmost pixel is the top bit: x = 10
    // reads byte 1, bit 5. Bits set in planes 0 and 2 give index 5; with at most 8 planes the
    // index stays below 256.
    for (uint64_t y = 0; y < uint64_t(f->height); ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            uint32_t index = 0;
            for (int i = 0; i < planes; ++i)
                if (plane[i] && (plane[i][y * rowBytes + x / 8] >> (7 - x % 8) & 1)) index |= 1u << i;
            f->pixels[y * width + x] = 0xFF000000 | palette[index];
        }
    }
    return true;
}

// Copies the plane, so the caller may free the file bytes after parsing.
bool ReadMonoPlane(const vcByteReader& r, vcAmigaFontData* f) {
    const uint64_t bytes = uint64_t(f->modulo) * uint64_t(f->height);
    size_t at;
    if (!r.At(r.U32(124), bytes, &at) || !(f->plane = AllocArray<uint8_t>(bytes))) return false;
    std::memcpy(f->plane, r.data + at, size_t(bytes));
    return true;
}

}  // namespace

// The name buffer is also used for rejected candidates, so its content means nothing when 0 is
// returned.
int FindAmigaFontEntry(const uint8_t* data, size_t size, int32_t height, char name[256]) {
    const vcByteReader r{data, size};
    if (!r.Has(0, 4)) return 0;
    uint32_t id = r.U16(0);
    if (id != 0x0F00 && id != 0x0F02) return 0;
    // The count is read as signed; a negative one runs no loop and finds nothing.
    const int32_t entries = int16_t(r.U16(2));
    for (int32_t i = 0; i < entries; ++i) {
        const size_t at = 4 + size_t(i) * kEntrySize;
        if (!r.Has(at, kEntrySize)) return 0;
        if (int32_t(r.U16(at + 256)) != height) continue;
        std::memcpy(name, data + at, 255);
        name[255] = 0;
        if (std::strcmp(name, "::incomplete") != 0) return 1;
    }
    return 0;
}

int ParseAmigaFont(const uint8_t* data, size_t size, vcAmigaFontData* out) {
    // Zeroing first lets FreeAmigaFontData run after a failure at any step, since arrays not yet
    // made are null.
    std::memset(out, 0, sizeof *out);
    const vcByteReader r{data, size};
    bool ok = ReadHeader(r, out);
    if (ok) ok = (out->style & AMIGAFONT_STYLE_COLOR) ? ReadColorGlyphs(r, out) : ReadMonoPlane(r, out);
    if (ok) ok = ReadTables(r, out);
    if (!ok) FreeAmigaFontData(out);
    return ok ? 1 : 0;
}

void FreeAmigaFontData(vcAmigaFontData* font) {
    FreeHostMem(font->plane);
    FreeHostMem(font->pixels);
    FreeHostMem(font->locations);
    FreeHostMem(font->spacing);
    FreeHostMem(font->kerning);
    // Clearing the pointers makes a second call harmless. AdoptGlyphs depends on the same rule:
    // arrays it has taken over are null by the time this runs.
    std::memset(font, 0, sizeof *font);
}
