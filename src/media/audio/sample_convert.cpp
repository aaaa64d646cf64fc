// Copying frames from a sample into a buffer of another format, looping or
// padding with silence: InsertSample and FillMusicBuffer.
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"

namespace {

struct vcConvertSource {
    // Borrowed from the record or the sample; nothing here owns or frees it.
    const uint8_t* data;
    uint32_t format;
    uint32_t frames;
    bool bigEndian;  // 16-bit data
};

// One value of a source frame as a signed number of its own width.
int32_t SourceValue(const vcConvertSource& s, uint32_t frame, uint32_t channel) {
    // A channel the source lacks falls back to its first one, so mono fills both sides: frame 10,
    // channel 1 reads value 10 of a mono source and value 21 of a stereo one.
    uint32_t channels = GetSampleChannels(s.format);
    size_t at = size_t(frame) * channels + (channel < channels ? channel : 0);
    return GetSampleValue(s.data, s.format, s.bigEndian, at);
}

// 16-bit values go out high byte first, and isSigned matters for 8 bits alone: unsigned output
// shifts -128, 0 and 127 to 0, 128 and 255.
void Store(uint8_t* out, size_t index, int32_t value, uint32_t bits, uint32_t isSigned) {
    if (bits == 16) {
        out[2 * index] = uint8_t(uint16_t(value) >> 8);
        out[2 * index + 1] = uint8_t(value);
    } else {
        out[index] = uint8_t(isSigned ? value : value + 128);
    }
}

}  // namespace

// Fills frameCount frames of out from a record or a sample. There is no mixing: stereo into mono
// keeps just the first channel.
vcErrorCode ConvertSampleFrames(vcState* L, int optionsIndex, uint32_t mode, vcObjectId id,
                                const vcFrameSource* record, uint8_t* out, uint32_t bits, uint32_t isSigned,
                                uint32_t channels, uint32_t frameCount, int withOptions) {
    vcConvertSource src{};
    int32_t freeAfter = 0;
    if (mode == CONVERTSOURCE_RECORD) {
        uint32_t bpf = GetSampleFrameSize(record->format);
        // A record's 16-bit data is taken as big-endian. A trailing partial frame is dropped: 1001
        // bytes at 4 per frame make 250 frames.
        src = {record->data, record->format, bpf ? record->byteLength / bpf : 0, true};
    } else {
        vcSample* sample = nullptr;
        if (vcErrorCode err = FindSampleById(id, &sample)) return err;
        const vcAudioSample* a = sample->audio;
        src = {a->data, a->format, a->frames, IsAudioSampleBigEndian(a) != 0};
    }
    int32_t loop = 1, offset = 0, start = 0, end = 0;
    if (withOptions) {
        GetTableFieldInt(L, optionsIndex, "loop", &loop, nullptr);
        GetTableFieldInt(L, optionsIndex, "offset", &offset, nullptr);
        GetTableFieldInt(L, optionsIndex, "start", &start, nullptr);
        GetTableFieldInt(L, optionsIndex, "end", &end, nullptr);
        if (mode == CONVERTSOURCE_SAMPLEFREE) GetTableFieldInt(L, optionsIndex, "free", &freeAfter, nullptr);
    }
    // End 0 means the whole source; then every frame read lies inside it.
    if (end == 0) end = static_cast<int32_t>(src.frames > INT32_MAX ? INT32_MAX : src.frames);
    // Past this test the span is at least 1, so the modulo below cannot divide by zero. An empty
    // source fails here too, because start and end are both 0.
    if (offset < 0 || start < 0 || start >= end || uint32_t(end) > src.frames) return ERR_SMPRANGE;
    uint32_t span = uint32_t(end - start);
    uint32_t at = uint32_t(offset);
    bool silent = false;
    for (uint32_t f = 0; f < frameCount; ++f) {
        // The offset counts from start, not from the source's beginning. With start 100, end 400
        // and offset 650, looping wraps 650 to 50 and reads frame 150; without loop, the output is
        // silent from the first frame.
        if (!silent && at >= span) {
            if (loop) at %= span;
            else silent = true;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            int32_t v = 0;  // silence: Store makes it 128 for unsigned bytes
            if (!silent) {
                v = SourceValue(src, uint32_t(start) + at, c);
                bool wideSource = src.format >= SAMPLEFMT_MONO16;
                // Widths are matched by scaling: 100 becomes 25600 in 16 bits, and -300 becomes -1
                // in 8, since the division cuts toward zero.
                if (!wideSource && bits == 16) v *= 256;
                else if (wideSource && bits == 8) v /= 256;
            }
            Store(out, size_t(f) * channels + c, v, bits, isSigned);
        }
        if (!silent) ++at;
    }
    // Freeing has to come last, because src points into the sample's own data. Only
    // CONVERTSOURCE_SAMPLEFREE with options can set the flag, and an earlier error leaves the
    // sample alive.
    if (freeAfter) FreeSampleById(L, id);
    return 0;
}
