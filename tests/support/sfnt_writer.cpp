/*
 * Builds font containers as byte strings: a collection and a dfont wrapped around given faces, and
 * a tiny face with nothing but a name table. All numbers are big-endian, and offsets are patched
 * or computed as the string grows.
 */
#include "support/sfnt_writer.h"

#include <cstdint>

#include "support/amiga_font_writer.h"

namespace vctest {
namespace {

// The uint8_t casts stop bytes of 0x80 and above from being sign-extended.
uint32_t GetBE32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

uint32_t GetBE16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }

std::string BE16(uint32_t v) { return std::string{char(v >> 8), char(v)}; }
std::string BE32(uint32_t v) { return BE16(v >> 16) + BE16(v & 0xFFFF); }

void Pad4(std::string& b) {
    while (b.size() % 4) b += '\0';
}

// Puts a zero byte before each character, so it is right for ASCII only.
std::string Utf16(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{'\0', c};
    return out;
}

}  // namespace

std::string DejaVuFace(const std::string& file) { return "/usr/share/fonts/truetype/dejavu/" + file; }
std::string VeraFace(const std::string& file) { return "/usr/share/fonts/truetype/ttf-bitstream-vera/" + file; }

std::string MakeCollection(const std::vector<std::string>& faces) {
    std::string out = "ttcf" + BE32(0x00010000) + BE32(uint32_t(faces.size()));
    // The face offsets are unknown until each directory is placed, so zeros hold their room. With
    // two faces they take bytes 12 to 19, and the first directory starts at 20.
    const size_t offsets = out.size();
    out += std::string(faces.size() * 4, '\0');
    for (size_t f = 0; f < faces.size(); ++f) {
        const std::string& face = faces[f];
        const uint32_t tables = GetBE16(face, 4);
        const size_t directorySize = 12 + tables * 16;
        PutBE32(out, offsets + f * 4, uint32_t(out.size()));
        const size_t directory = out.size();
        out += face.substr(0, directorySize);
        Pad4(out);
        for (uint32_t t = 0; t < tables; ++t) {
            const size_t record = 12 + t * 16;
            // Table offsets count from the start of the whole file, so each copied record needs
            // its new position; its tag, checksum and length stay as they were.
            PutBE32(out, directory + record + 8, uint32_t(out.size()));
            out += face.substr(GetBE32(face, record + 8), GetBE32(face, record + 12));
            Pad4(out);
        }
    }
    return out;
}

std::string MakeDfont(const std::vector<std::string>& faces) {
    std::string out(256, '\0');
    // The first face's length is at 256 and its data at 260.
    for (const std::string& face : faces) out += BE32(uint32_t(face.size())) + face;
    return out;
}

std::string MakeNameOnlyFace(const std::string& version, const std::string& family, const std::string& style) {
    const std::string familyText = Utf16(family), styleText = Utf16(style);
    // The strings begin at 30: a 6-byte header and two 12-byte records.
    std::string name = BE16(0) + BE16(2) + BE16(6 + 2 * 12);
    name += BE16(3) + BE16(1) + BE16(0x0409) + BE16(1) + BE16(uint32_t(familyText.size())) + BE16(0);
    // The style text follows the family text, so its offset is the family's length in bytes: 8 for
    // "Test".
    name += BE16(3) + BE16(1) + BE16(0x0409) + BE16(2) + BE16(uint32_t(styleText.size())) +
            BE16(uint32_t(familyText.size()));
    name += familyText + styleText;
    std::string out = version.substr(0, 4) + BE16(1) + BE16(16) + BE16(0) + BE16(0);
    // The one table starts at 28, after the 12-byte header and its single 16-byte record.
    out += "name" + BE32(0) + BE32(12 + 16) + BE32(uint32_t(name.size()));
    return out + name;
}

}  // namespace vctest
