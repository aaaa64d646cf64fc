/*
 * Builds CDXL files in memory, frame by frame, with big-endian fields. CdxlFrameSize settles one
 * size for the whole file, from the spec or else from the first frame, and CdxlFile pads each
 * frame to it with zeros. Later frames therefore need palettes and sound no longer than that size
 * allows.
 */
#include "support/cdxl_writer.h"

namespace vctest {

namespace {

void PutBE(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Rounds a row up to whole 16-bit words: width 16 gives 31 >> 3 = 3, masked to 2 bytes, and width
// 17 gives 4.
uint32_t RowBytes(uint32_t width) { return ((width + 15) >> 3) & 0x3FFE; }

}  // namespace

// Without an explicit size there must be at least one frame, as at(0) throws otherwise.
uint32_t CdxlFrameSize(const CdxlSpec& spec) {
    if (spec.frameSize) return spec.frameSize;
    const CdxlFrame& f = spec.frames.at(0);
    return uint32_t(32 + f.palette.size() * 2 + spec.depth * spec.height * RowBytes(spec.width) + f.sound.size());
}

std::string CdxlFile(const CdxlSpec& spec) {
    const uint32_t frameSize = CdxlFrameSize(spec);
    const uint32_t rowBytes = RowBytes(spec.width);
    std::string out;
    for (size_t n = 0; n < spec.frames.size(); ++n) {
        const CdxlFrame& f = spec.frames[n];
        const size_t start = out.size();
        out.push_back(1);
        out.push_back(spec.ham ? 1 : 0);
        // Only the field changes here; the second frame's real length stays frameSize.
        PutBE(out, n == 1 && spec.secondSizeField >= 0 ? uint64_t(spec.secondSizeField) : frameSize, 4);
        // The size of the previous frame, so 0 in the first.
        PutBE(out, n ? frameSize : 0, 4);
        PutBE(out, n, 4);
        PutBE(out, spec.width, 2);
        PutBE(out, spec.height, 2);
        out.push_back(0);
        out.push_back(char(spec.depth));
        PutBE(out, f.palette.size() * 2, 2);
        PutBE(out, f.sound.size(), 2);
        PutBE(out, 0, 8);
        for (uint16_t c : f.palette) PutBE(out, c, 2);
        // Plane p takes bit p of each pixel, leftmost pixel in the top bit: x = 9 sets 0x40 in
        // byte 1.
        for (uint32_t p = 0; p < spec.depth; ++p)
            for (uint32_t y = 0; y < spec.height; ++y) {
                std::string row(rowBytes, '\0');
                for (uint32_t x = 0; x < spec.width; ++x)
                    if (f.pixels.at(size_t(y) * spec.width + x) >> p & 1) row[x >> 3] |= char(0x80 >> (x & 7));
                out += row;
            }
        for (int8_t s : f.sound) out.push_back(char(s));
        if (out.size() - start < frameSize) out.append(frameSize - (out.size() - start), '\0');
    }
    return out;
}

}  // namespace vctest
