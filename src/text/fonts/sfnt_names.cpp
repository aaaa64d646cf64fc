/*
 * Reads big-endian numbers and name strings straight from an sfnt face through a source's read
 * callback. ReadSfntNames walks the table directory to the name table, then goes through its
 * records until it has both a family and a style. Each access goes through ReadSfntBytes, which
 * compares the range with the source size before the callback runs, so offsets taken from the file
 * need no check of their own.
 */
#include "text/fonts/sfnt_names.h"

#include <strings.h>

#include <cstring>

namespace {

enum : uint32_t { NAMEID_FAMILY = 1, NAMEID_STYLE = 2 };

// English names of the Windows platform; the Macintosh platform's only
// with language 0; every other platform in any language.
bool IsAcceptedLanguage(uint32_t platform, uint32_t language) {
    static const uint32_t kWindowsEnglish[] = {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x4009};
    if (platform == 1) return language == 0;
    if (platform != 3) return true;
    for (uint32_t l : kWindowsEnglish)
        if (l == language) return true;
    return false;
}

// One place is kept for the terminator, so a longer name is cut; the bytes 00 41 00 72 become
// "Ar".
void CopyWithoutZeros(char* out, size_t size, const uint8_t* text, size_t length) {
    if (size == 0) return;
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < size; ++i)
        if (text[i]) out[n++] = char(text[i]);
    out[n] = 0;
}

}  // namespace

bool ReadSfntBytes(const vcSfntSource* source, int64_t offset, void* buffer, size_t n) {
    // The offset is tested first, so size - offset cannot go negative: with size 100 and offset
    // 96, 4 bytes pass and 5 fail.
    if (offset < 0 || offset > source->size || int64_t(n) > source->size - offset) return false;
    return source->read(source->context, offset, buffer, n);
}

bool ReadSfntU16(const vcSfntSource* source, int64_t offset, uint32_t* value) {
    uint8_t b[2];
    if (!ReadSfntBytes(source, offset, b, 2)) return false;
    *value = uint32_t(b[0]) << 8 | b[1];
    return true;
}

bool ReadSfntU32(const vcSfntSource* source, int64_t offset, uint32_t* value) {
    uint8_t b[4];
    if (!ReadSfntBytes(source, offset, b, 4)) return false;
    *value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

int ReadSfntNames(const vcSfntSource* source, int64_t directory, char* family, size_t familySize, char* style,
                  size_t styleSize, int64_t base) {
    if (familySize) family[0] = 0;
    if (styleSize) style[0] = 0;
    uint8_t version[4];
    uint32_t tables;
    if (!ReadSfntBytes(source, directory, version, 4) || !ReadSfntU16(source, directory + 4, &tables)) return 0;
    if (std::memcmp(version, "\0\1\0\0", 4) != 0 && std::memcmp(version, "OTTO", 4) != 0 &&
        std::memcmp(version, "true", 4) != 0)
        return 0;
    int64_t nameTable = -1;
    for (uint32_t i = 0; i < tables; ++i) {
        // Records of 16 bytes follow a 12-byte header, so record 2 starts at directory + 44; its
        // table offset is 8 bytes in.
        const int64_t record = directory + 12 + int64_t(i) * 16;
        char tag[5] = {};
        uint32_t offset;
        if (!ReadSfntBytes(source, record, tag, 4) || !ReadSfntU32(source, record + 8, &offset)) return 0;
        if (strcasecmp(tag, "name") == 0) {
            nameTable = int64_t(offset) + base;
            break;
        }
    }
    uint32_t count, strings;
    if (nameTable < 0 || !ReadSfntU16(source, nameTable + 2, &count) || !ReadSfntU16(source, nameTable + 4, &strings))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t f[6];  // platform, encoding, language, name id, length, offset
        // A failure here may come after one name was stored, so go by the result, not by the
        // buffers.
        for (int k = 0; k < 6; ++k)
            if (!ReadSfntU16(source, nameTable + 6 + int64_t(i) * 12 + k * 2, &f[k])) return 0;
        if ((f[3] != NAMEID_FAMILY && f[3] != NAMEID_STYLE) || !IsAcceptedLanguage(f[0], f[2])) continue;
        if (f[4] > 511) return 0;
        uint8_t text[512];
        if (!ReadSfntBytes(source, nameTable + strings + f[5], text, f[4])) return 0;
        if (f[3] == NAMEID_FAMILY)
            CopyWithoutZeros(family, familySize, text, f[4]);
        else
            CopyWithoutZeros(style, styleSize, text, f[4]);
        // Until both names are present, a later accepted record replaces an earlier one of the
        // same kind.
        if (familySize && styleSize && family[0] && style[0]) break;
    }
    return 1;
}
