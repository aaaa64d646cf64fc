/*
 * Builds BMP and ILBM files as byte strings, field by field, so a test can choose each value
 * itself. The ILBM helpers each return a complete padded chunk, and IlbmForm joins such chunks
 * into a file. Byte order is the main difference: BMP fields go through LE, IFF fields through BE.
 */
#include "support/picture_writers.h"

namespace vctest {

namespace {

// Appends the low `bytes` bytes of v, lowest first: 0x0102 in 2 bytes becomes 02 01.
void LE(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
}
void BE(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s += char(v >> (8 * i));
}

}  // namespace

std::string BmpFile(int bits, int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                    const std::string& data, uint32_t compression) {
    // The pixels follow a 14-byte file header, the 40-byte information header and 4 bytes per
    // colour: two colours give 62.
    const uint32_t offset = 54 + 4 * uint32_t(palette.size());
    std::string s = "BM";
    LE(s, offset + uint32_t(data.size()), 4);
    LE(s, 0, 4);
    LE(s, offset, 4);
    LE(s, 40, 4);
    LE(s, uint32_t(width), 4);
    // A negative height keeps its two's complement bits, which BMP reads as rows stored top-down.
    LE(s, uint32_t(height), 4);
    LE(s, 1, 2);
    LE(s, uint32_t(bits), 2);
    LE(s, compression, 4);
    LE(s, uint32_t(data.size()), 4);
    LE(s, 2835, 4);
    LE(s, 2835, 4);
    LE(s, uint32_t(palette.size()), 4);
    LE(s, 0, 4);
    // Lowest byte first turns 0x00RRGGBB into blue, green, red, zero, the order of a BMP palette
    // entry.
    for (uint32_t c : palette) LE(s, c, 4);
    return s + data;
}

std::string IffChunk(const std::string& tag, const std::string& data) {
    std::string s = tag;
    BE(s, uint32_t(data.size()), 4);
    s += data;
    // The pad byte is not counted in the length: 3 data bytes give length 3 but take up 4.
    if (data.size() & 1) s += '\0';
    return s;
}

std::string IlbmForm(const std::vector<std::string>& chunks) {
    std::string body = "ILBM";
    for (const std::string& c : chunks) body += c;
    std::string s = "FORM";
    // The length covers "ILBM" and the chunks, not the 8 bytes of "FORM" and the length itself.
    BE(s, uint32_t(body.size()), 4);
    return s + body;
}

std::string IlbmBmhd(int width, int height, int planes, int masking, int compression, int transparent) {
    std::string d;
    BE(d, uint32_t(width), 2);
    BE(d, uint32_t(height), 2);
    BE(d, 0, 4);
    d += char(planes);
    d += char(masking);
    d += char(compression);
    // A string literal "\0" would append nothing here, so the zero byte is added as a char.
    d += '\0';
    BE(d, uint32_t(transparent), 2);
    d += "\x0a\x0b";
    BE(d, uint32_t(width), 2);
    BE(d, uint32_t(height), 2);
    return IffChunk("BMHD", d);
}

std::string IlbmCmap(const std::vector<uint32_t>& colors) {
    std::string d;
    // Three bytes, highest first, drop the unused top byte and leave red, green, blue.
    for (uint32_t c : colors) BE(d, c, 3);
    return IffChunk("CMAP", d);
}

std::string IlbmCamg(uint32_t modes) {
    std::string d;
    BE(d, modes, 4);
    return IffChunk("CAMG", d);
}

std::string IlbmRawBody(const std::vector<uint32_t>& values, int width, int height, int planes) {
    // Plane rows are padded to whole 16-bit words: width 17 takes 4 bytes.
    const int rowBytes = 2 * ((width + 15) / 16);
    std::string d;
    // Planes are interleaved by row: all planes of row 0, then all of row 1. Bit p of a value goes
    // to plane p, leftmost pixel in the top bit, so value 5 at x = 9 sets 0x40 in byte 1 of planes
    // 0 and 2.
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p) {
            std::string row(size_t(rowBytes), '\0');
            for (int x = 0; x < width; ++x)
                if (values[size_t(y * width + x)] >> p & 1) row[size_t(x / 8)] |= char(0x80 >> (x % 8));
            d += row;
        }
    return IffChunk("BODY", d);
}

std::string ByteRun1Literal(const std::string& row) {
    std::string d;
    // A control byte n from 0 to 127 announces n + 1 literal bytes, hence pieces of 128 at most. A
    // 130-byte row becomes 127 and 128 bytes, then 1 and 2 bytes; an empty row gives nothing.
    for (size_t at = 0; at < row.size(); at += 128) {
        const std::string part = row.substr(at, 128);
        d += char(part.size() - 1);
        d += part;
    }
    return d;
}

}  // namespace vctest
