/*
 * Builds, copies, refills and frees PCM samples held in memory, and decodes whole sound streams
 * into them. A sample is a record plus a separate data block that it owns, and both come from the
 * host allocator. Script data enters through CreateAudioSample, which converts 8-bit values in
 * place, while DecodeSoundFile opens a stream, lets ReadWholeStream collect its frames in a
 * growing buffer and closes it again. Output arguments are written only once nothing can fail any
 * more.
 */
#include "media/audio/audio_sample.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "media/audio/sound_stream.h"

// Unsigned bytes are shifted to centre on zero: 128 gives 0, 0 gives -128 and 255 gives 127. Any
// code that is not 8-bit is read as 16-bit. The two bytes are joined by shifts, so neither the
// host's byte order nor the alignment matters: FF FE in big-endian order gives -2.
int32_t GetSampleValue(const uint8_t* data, uint32_t format, bool bigEndian, size_t index) {
    switch (format) {
    case SAMPLEFMT_MONO8U:
    case SAMPLEFMT_STEREO8U: return int32_t(data[index]) - 128;
    case SAMPLEFMT_MONO8:
    case SAMPLEFMT_STEREO8: return int8_t(data[index]);
    default: {
        const uint8_t* p = data + 2 * index;
        return int16_t(bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]));
    }
    }
}

int32_t GetPcmFormatCode(const vcPcmFormat& pcm) {
    uint32_t sign = (pcm.flags & PCMFLAG_SIGNED) ? 1 : 0;
    bool stereo = pcm.channels == 2;
    // Unsigned mono and stereo give 0 and 1, signed mono and stereo 2 and 3. The sign flag plays
    // no part for 16 bits, and a channel count other than 2 counts as mono.
    if (pcm.bits == 8) return static_cast<int32_t>(stereo ? 2 * sign + 1 : 2 * sign);
    if (pcm.bits == 16) return stereo ? SAMPLEFMT_STEREO16 : SAMPLEFMT_MONO16;
    return -1;
}

// Returns the masked flag bit itself, so test it for nonzero and do not compare it with 1.
uint32_t IsAudioSampleBigEndian(const vcAudioSample* sample) { return sample->pcm.flags & PCMFLAG_BIGENDIAN; }

vcErrorCode CreateAudioSample(uint8_t* data, uint32_t frames, uint32_t rate, uint32_t format,
                              vcAudioSample** sample, uint32_t* outFormat) {
    if (format < SAMPLEFMT_MONO8 || format > SAMPLEFMT_STEREO16) return ERR_WRONGUSAGE;
    auto* s = static_cast<vcAudioSample*>(AllocHostMem(sizeof(vcAudioSample), 1));
    if (!s) return ERR_MEM;
    bool wide = format >= SAMPLEFMT_MONO16;
    s->pcm.bits = wide ? 16 : 8;
    s->pcm.channels = GetSampleChannels(format);
    s->pcm.bytesPerFrame = GetSampleFrameSize(format);
    if (wide) {
        s->pcm.flags = PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED;
    } else {
        // Script values -128..127 are kept as 0..255 around 128.
        size_t bytes = size_t(frames) * s->pcm.channels;
        // The byte arithmetic wraps as needed: -128 is stored as 0, 0 as 128 and 127 as 255.
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(data[i] - 128);
        s->pcm.flags = 0;
    }
    s->data = data;
    s->frames = frames;
    s->rate = rate;
    // The code is worked out again because the conversion changed it: 8-bit input of format 2 or 3
    // is now format 0 or 1. The caller must go on with *outFormat, not with the format it passed.
    s->format = static_cast<uint32_t>(GetPcmFormatCode(s->pcm));
    *sample = s;
    *outFormat = s->format;
    return 0;
}

vcErrorCode DuplicateAudioSample(const vcAudioSample* sample, vcAudioSample** copy) {
    auto* s = static_cast<vcAudioSample*>(AllocHostMem(sizeof(vcAudioSample), 0));
    if (!s) return ERR_MEM;
    *s = *sample;
    size_t bytes = size_t(sample->pcm.bytesPerFrame) * sample->frames;
    // The record copy also copied the data pointer. It is cleared so that a copy of an empty
    // sample does not share, and later free, the original's block.
    s->data = nullptr;
    if (bytes) {
        s->data = static_cast<uint8_t*>(AllocHostMem(bytes, 0));
        if (!s->data) {
            FreeHostMem(s);
            return ERR_MEM;
        }
        std::memcpy(s->data, sample->data, bytes);
    }
    *copy = s;
    return 0;
}

void ReplaceAudioSampleData(vcAudioSample* sample, uint32_t /*format*/, uint8_t* data, uint32_t frames,
                            uint32_t rate) {
    // The old block goes first, so `data` must not be the block the sample already holds. The pcm
    // description stays, so the new frames must have the same layout.
    FreeHostMem(sample->data);
    sample->data = data;
    sample->frames = frames;
    sample->rate = rate;
}

void FreeAudioSample(vcAudioSample* sample) {
    if (!sample) return;
    FreeHostMem(sample->data);
    FreeHostMem(sample);
}

namespace {

// The first piece a whole-file read sets aside; later pieces double it.
constexpr uint32_t kFirstReadFrames = 65536;

// Reads up to `limit` frames into a buffer that grows with what arrives:
// the announced count is the file's or the plugin's word, not memory to
// set aside at once. 0 with *data (null only for a limit of 0) and *got,
// or ERR_MEM.
vcErrorCode ReadWholeStream(vcSoundStream* st, uint32_t limit, uint8_t** data, uint32_t* got) {
    const uint32_t bpf = st->bytesPerFrame;
    uint8_t* buffer = nullptr;
    uint32_t room = 0, have = 0;
    while (have < limit) {
        if (have == room) {
            // Doubles the room but stops at the limit, and comparing with half the limit keeps the
            // doubling from overflowing. For a limit of 200000 frames the steps are 65536, 131072
            // and 200000.
            uint32_t grown = room ? (room > limit / 2 ? limit : room * 2) : std::min(limit, kFirstReadFrames);
            auto* bigger = static_cast<uint8_t*>(AllocHostMem(size_t(grown) * bpf, 0));
            if (!bigger) {
                FreeHostMem(buffer);
                return ERR_MEM;
            }
            if (have) std::memcpy(bigger, buffer, size_t(have) * bpf);
            FreeHostMem(buffer);
            buffer = bigger;
            room = grown;
        }
        uint32_t end = 0;
        uint32_t n = ReadSoundStream(st, buffer + size_t(have) * bpf, room - have, &end);
        have += n;
        // A read may return fewer frames than asked for without being the last; only an empty read
        // or the end mark stops the loop early.
        if (n == 0 || end) break;
    }
    *data = buffer;
    *got = have;
    return 0;
}

}  // namespace

vcErrorCode DecodeSoundFile(const char* name, const char* loaders, const char* adapters, vcAudioSample** sample,
                            uint32_t* byteLength, uint32_t* rate, uint32_t* format, intptr_t* loader) {
    vcSoundStream* st = nullptr;
    if (vcErrorCode err = OpenSoundStream(name, loaders, adapters, 0, 0, &st, loader)) return err;
    vcErrorCode err = 0;
    // The test for bytesPerFrame also protects the division that sets the read limit below.
    if (!st->byteLength || !st->bytesPerFrame || !st->bits) err = ERR_STREAMASSAMPLE;
    else if (st->format < 0) err = ERR_8OR16BITONLY;
    auto* s = err ? nullptr : static_cast<vcAudioSample*>(AllocHostMem(sizeof(vcAudioSample), 1));
    if (!err && !s) err = ERR_MEM;
    // A sample's byte length is a 32-bit word. A stream that delivers fewer
    // frames than it announced gives a sample of the frames read.
    uint8_t* data = nullptr;
    uint32_t got = 0;
    // The cap keeps got * bytesPerFrame within 32 bits: with 4-byte frames at most 1073741823
    // frames are read.
    if (!err) err = ReadWholeStream(st, std::min(st->frames, UINT32_MAX / st->bytesPerFrame), &data, &got);
    if (err) {
        FreeHostMem(data);
        FreeHostMem(s);
        CloseSoundStream(st);
        return err;
    }
    s->data = data;
    s->pcm = {st->bits, st->bytesPerFrame, st->channels, st->flags};
    s->format = static_cast<uint32_t>(st->format);
    s->frames = got;
    s->rate = st->rate;
    *sample = s;
    *byteLength = got * st->bytesPerFrame;
    *rate = st->rate;
    *format = s->format;
    // The stream may be closed only now, since the format, flags and rate above are read from it.
    CloseSoundStream(st);
    return 0;
}
