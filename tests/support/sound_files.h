// Sound files written for the tests from the formats themselves: RIFF WAVE
// and IFF 8SVX/16SV with any chunk order, sizes and fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vctest {

using Bytes8 = std::vector<uint8_t>;

// One chunk: a 4-character id, then its size (the data's unless given).
// Odd data get their pad byte unless a size is given.
struct SoundChunk {
    std::string id;
    Bytes8 data;
    int64_t statedSize = -1;
};

// "RIFF" size "WAVE" then the chunks (little-endian sizes).
Bytes8 RiffWave(const std::vector<SoundChunk>& chunks);
// A "fmt " chunk: tag, channels, rate, bits; extra bytes for sizes 18 or 40.
SoundChunk WaveFormat(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t size = 16);
// A plain PCM WAVE of the given data bytes (already little-endian).
Bytes8 PcmWave(uint32_t channels, uint32_t rate, uint32_t bits, const Bytes8& data);

// "FORM" size type, then the VHDR (size vhdrSize, rate, compression) and
// the chunks (big-endian sizes).
Bytes8 IffSound(const std::string& type, uint32_t rate, const std::vector<SoundChunk>& chunks,
                uint32_t vhdrSize = 20, uint8_t compression = 0);
SoundChunk IffChan(uint32_t value);

void WriteBytes(const std::string& path, const Bytes8& bytes);
Bytes8 ReadBytes(const std::string& path);

}  // namespace vctest
