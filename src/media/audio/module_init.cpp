// Reading an "M.K." module into a player: header, samples, patterns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/module_player.h"

namespace {

constexpr size_t kSampleHeaders = 20;
constexpr size_t kSampleHeaderSize = 30;
constexpr size_t kSongLengthAt = 950;
constexpr size_t kOrdersAt = 952;
constexpr uint32_t kFixedOne = uint32_t{1} << MODULE_FRACTION_BITS;

// Reads a big-endian 16-bit value. Lengths and loop points are stored in two-byte units, so
// callers double them.
uint32_t Word(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// Scans all 128 order entries, even those past the song length, so each of them names a decoded
// pattern. A highest entry of 5 gives 6 patterns.
uint32_t PatternCount(const uint8_t* data) {
    const uint8_t* orders = data + kOrdersAt;
    return 1u + *std::max_element(orders, orders + MODULE_ORDERS);
}

// Lengths and loops stay in bytes here, as the header claims them; PlaceSampleData clips them and
// turns them into fixed point.
void ReadSampleHeaders(vcModulePlayer* player, const uint8_t* data) {
    for (int s = 1; s <= MODULE_SAMPLES; ++s) {
        const uint8_t* h = data + kSampleHeaders + kSampleHeaderSize * (s - 1);
        vcModuleSample& sample = player->samples[s];
        std::memcpy(sample.name, h, sizeof sample.name);
        sample.length = Word(h + 22) * 2;
        sample.finetune = h[24] & 15;
        sample.volume = h[25];
        sample.loopStart = Word(h + 26) * 2;
        sample.loopLength = Word(h + 28) * 2;
    }
}

void DecodePatterns(vcModulePlayer* player, const uint8_t* data) {
    const uint8_t* in = data + MODULE_HEADER_SIZE;
    size_t notes = size_t{player->patternCount} * MODULE_ROWS * MODULE_CHANNELS;
    for (size_t i = 0; i < notes; ++i, in += 4) {
        vcModuleNote& note = player->patterns[i];
        note.period = static_cast<int16_t>((in[0] & 0x0F) << 8 | in[1]);
        // The sample number is split over two bytes: high nibble from byte 0, low nibble from byte
        // 2. Nibbles 1 and 2 give 0x12, sample 18.
        note.sample = (in[0] & 0xF0) + (in[2] >> 4);
        note.effect = in[2] & 0x0F;
        note.param = in[3];
        note.x = in[3] >> 4;
        note.y = in[3] & 0x0F;
    }
}

// Sample data follows the patterns in sample order. Data cut off by the end
// of the file shortens its sample, and the loop is kept inside what remains.
void PlaceSampleData(vcModulePlayer* player, uint8_t* data, size_t size, size_t offset) {
    for (int s = 1; s <= MODULE_SAMPLES; ++s) {
        vcModuleSample& sample = player->samples[s];
        // The subtraction cannot wrap: offset starts at most at size, and each sample adds no more
        // than what is left.
        uint32_t length = static_cast<uint32_t>(std::min<size_t>(sample.length, size - offset));
        sample.data = data + offset;
        offset += length;
        // With 600 bytes left of 1000, a loop at 500 of 400 bytes keeps its start and shrinks to
        // 100, ending at 600.
        uint32_t loopStart = std::min(sample.loopStart, length);
        uint32_t loopLength = std::min(sample.loopLength, length - loopStart);
        // The longest sample, 131070 bytes, becomes 2147450880 and still fits 32 unsigned bits.
        sample.length = length * kFixedOne;
        sample.loopStart = loopStart * kFixedOne;
        sample.loopLength = loopLength * kFixedOne;
        sample.loopEnd = (loopStart + loopLength) * kFixedOne;
    }
}

}  // namespace

size_t InitModulePlayer(vcModulePlayer* player, uint8_t* data, size_t size, uint32_t outputRate) {
    if (!data || size < MODULE_HEADER_SIZE) return 0;
    uint32_t patterns = PatternCount(data);
    size_t patternEnd = MODULE_HEADER_SIZE + MODULE_PATTERN_SIZE * patterns;
    if (size < patternEnd) return 0;
    size_t bytes = sizeof(vcModulePlayer) +
                   sizeof(vcModuleNote) * MODULE_ROWS * MODULE_CHANNELS * patterns;
    if (!player) return bytes;

    std::memset(player, 0, sizeof(vcModulePlayer));
    player->patternCount = static_cast<uint16_t>(patterns);
    // The decoded notes lie directly behind the record, in the room that `bytes` counted for them.
    player->patterns = reinterpret_cast<vcModuleNote*>(player + 1);
    player->internalRate = 2 * outputRate;
    player->masterGain = 256;
    player->flags = MODULEFLAG_FILTER_ALLOWED;
    for (int c = 0; c < MODULE_CHANNELS; ++c) {
        player->channels[c].position = -1;
        // Channels 1 and 2 play on the left, 0 and 3 on the right.
        player->channels[c].panning = (c == 1 || c == 2) ? 255 : 0;
    }

    double t = std::atan(2 * M_PI * 2000 / outputRate);
    double b = (1 - t) / (1 + t);
    player->filterB = static_cast<float>(b);
    // 2a + b = 1 gives each filter section unity gain for a constant input. At 48000 Hz, b is
    // about 0.592 and a about 0.204.
    player->filterA = static_cast<float>((1 - b) / 2);

    std::memcpy(player->title, data, sizeof player->title);
    ReadSampleHeaders(player, data);
    player->songLength = std::min<uint16_t>(data[kSongLengthAt], MODULE_ORDERS);
    std::memcpy(player->orders, data + kOrdersAt, MODULE_ORDERS);
    // Relies on patternCount and patterns set above; PlaceSampleData in turn needs the byte
    // lengths from ReadSampleHeaders.
    DecodePatterns(player, data);
    PlaceSampleData(player, data, size, patternEnd);

    player->moduleData = data;
    player->moduleSize = size;
    player->speed = 6;
    player->tempo = 125;
    // One tick lasts 1/50 second: for 48000 Hz output, 96000 / 50 = 1920 internal samples, or 960
    // output frames.
    player->tickLength = player->internalRate / 50;
    return 1;
}
