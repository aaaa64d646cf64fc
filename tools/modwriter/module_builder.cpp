/*
 * Lays out a four-channel module in memory: song header, pattern data, then sample bytes.
 * BuildModule sizes a zeroed buffer for the header and patterns, fills both in place by offset,
 * and appends the samples last, so unset fields and cells stay 0. An explicit songLength or
 * lengthWords wins over the counted value, which lets the header differ from the data.
 */
#include "modwriter/module_builder.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores the high byte first: 0x1234 becomes 0x12, 0x34.
void PutWord(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

std::vector<uint8_t> BuildModule(const ModuleSpec& spec) {
    int highest = 0;
    // With no orders, highest stays 0 and one empty pattern is still written.
    for (uint8_t order : spec.orders) highest = std::max<int>(highest, order);
    const size_t patterns = size_t(highest) + 1;
    std::vector<uint8_t> out(1084 + 1024 * patterns, 0);

    std::memcpy(out.data(), spec.title.data(), std::min<size_t>(spec.title.size(), 20));
    for (size_t s = 0; s < spec.samples.size() && s < 31; ++s) {
        const ModuleSampleSpec& sample = spec.samples[s];
        size_t at = 20 + 30 * s;
        std::memcpy(&out[at], sample.name.data(), std::min<size_t>(sample.name.size(), 22));
        // Rounds up to match the padding byte appended below: 5 bytes give 3 words.
        int words = sample.lengthWords >= 0 ? sample.lengthWords : int(sample.data.size() + 1) / 2;
        PutWord(out, at + 22, words);
        out[at + 24] = static_cast<uint8_t>(sample.finetune & 15);
        out[at + 25] = static_cast<uint8_t>(sample.volume);
        PutWord(out, at + 26, sample.loopStartWords);
        PutWord(out, at + 28, sample.loopLengthWords);
    }
    out[950] = static_cast<uint8_t>(spec.songLength >= 0 ? spec.songLength : int(spec.orders.size()));
    std::copy(spec.orders.begin(), spec.orders.end(), out.begin() + 952);
    std::memcpy(&out[1080], "M.K.", 4);

    for (const ModuleNoteSpec& n : spec.notes) {
        // No bounds check: pattern must not exceed the highest order, row 63 or channel 3.
        size_t at = 1084 + 1024 * size_t(n.pattern) + 16 * size_t(n.row) + 4 * size_t(n.channel);
        // The sample number is split over two bytes: sample 17, period 428, effect 12 give 0x11,
        // 0xAC, 0x1C.
        out[at] = static_cast<uint8_t>((n.sample & 0xF0) | ((n.period >> 8) & 0x0F));
        out[at + 1] = static_cast<uint8_t>(n.period);
        out[at + 2] = static_cast<uint8_t>(((n.sample & 0x0F) << 4) | (n.effect & 0x0F));
        out[at + 3] = static_cast<uint8_t>(n.param);
    }

    for (size_t s = 0; s < spec.samples.size() && s < 31; ++s) {
        const std::vector<int8_t>& data = spec.samples[s].data;
        for (int8_t v : data) out.push_back(static_cast<uint8_t>(v));
        if (data.size() % 2) out.push_back(0);
    }
    return out;
}

ModuleSampleSpec MakeSample(std::vector<int8_t> data, int volume, int finetune,
                            int loopStartWords, int loopLengthWords) {
    ModuleSampleSpec sample;
    sample.data = std::move(data);
    sample.volume = volume;
    sample.finetune = finetune;
    sample.loopStartWords = loopStartWords;
    sample.loopLengthWords = loopLengthWords;
    return sample;
}

std::vector<int8_t> FlatSampleData(int length, int8_t value) {
    return std::vector<int8_t>(size_t(length), value);
}
