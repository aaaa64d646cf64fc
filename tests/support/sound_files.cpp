/*
 * Builds WAVE and IFF files as byte vectors, from the inside out. Chunks are appended to a body
 * first, because the outer header needs the body's length; the header and body are then joined.
 * Stated sizes go out unchecked, so a caller can describe a file that contradicts its own data.
 */
#include "support/sound_files.h"

#include <fstream>
#include <iterator>

namespace vctest {

namespace {

void Le(Bytes8& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Be(Bytes8& out, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters, so the id must hold at least four; anything after them is
// dropped.
void Id(Bytes8& out, const std::string& id) { out.insert(out.end(), id.begin(), id.begin() + 4); }

void Chunks(Bytes8& out, const std::vector<SoundChunk>& chunks, bool big) {
    for (const SoundChunk& c : chunks) {
        Id(out, c.id);
        // A stated size changes the size field alone: 3 data bytes with a stated size of 100 still
        // write 3 bytes, and no pad.
        uint64_t size = c.statedSize >= 0 ? uint64_t(c.statedSize) : c.data.size();
        big ? Be(out, size, 4) : Le(out, size, 4);
        out.insert(out.end(), c.data.begin(), c.data.end());
        // Both formats pad odd data to an even size; a chunk with a stated
        // size is written as it is given.
        if (c.statedSize < 0 && c.data.size() % 2) out.push_back(0);
    }
}

}  // namespace

Bytes8 RiffWave(const std::vector<SoundChunk>& chunks) {
    Bytes8 body;
    Id(body, "WAVE");
    Chunks(body, chunks, false);
    Bytes8 out;
    Id(out, "RIFF");
    // The size counts "WAVE" and the chunks but not the 8 bytes before them: a 16-byte format
    // chunk and empty data give 4 + 24 + 8 = 36.
    Le(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

SoundChunk WaveFormat(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t size) {
    SoundChunk c{"fmt ", {}};
    // Bytes per frame, rounded down: 2 channels of 16 bits give 4, and at 44100 frames a second
    // 176400 bytes a second.
    uint32_t align = channels * bits / 8;
    Le(c.data, tag, 2);
    Le(c.data, channels, 2);
    Le(c.data, rate, 4);
    Le(c.data, rate * align, 4);
    Le(c.data, align, 2);
    Le(c.data, bits, 2);
    // Sixteen bytes are written so far; a larger size adds zeros, a smaller one cuts fields off
    // the end.
    c.data.resize(size, 0);
    return c;
}

Bytes8 PcmWave(uint32_t channels, uint32_t rate, uint32_t bits, const Bytes8& data) {
    return RiffWave({WaveFormat(1, channels, rate, bits), SoundChunk{"data", data}});
}

Bytes8 IffSound(const std::string& type, uint32_t rate, const std::vector<SoundChunk>& chunks, uint32_t vhdrSize,
                uint8_t compression) {
    Bytes8 body;
    Id(body, type);
    Id(body, "VHDR");
    // Only the stated size varies: the fields below come to 20 bytes (12 + 2 + 1 + 1 + 4) whatever
    // vhdrSize says.
    Be(body, vhdrSize, 4);
    body.insert(body.end(), 12, 0);  // one-shot, repeat, samples per cycle
    // Two bytes hold the rate, so one above 65535 keeps just its low 16 bits.
    Be(body, rate, 2);
    body.push_back(1);  // octaves
    body.push_back(compression);
    Be(body, 0x10000, 4);  // volume
    Chunks(body, chunks, true);
    Bytes8 out;
    Id(out, "FORM");
    Be(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

SoundChunk IffChan(uint32_t value) {
    SoundChunk c{"CHAN", {}};
    Be(c.data, value, 4);
    return c;
}

void WriteBytes(const std::string& path, const Bytes8& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes8 ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes8(std::istreambuf_iterator<char>(f), {});
}

}  // namespace vctest
