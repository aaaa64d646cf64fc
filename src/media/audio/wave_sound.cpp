// RIFF WAVE: uncompressed PCM, 8-bit unsigned or 16-bit signed
// little-endian, interleaved left first. Read into the engine's form
// (16-bit values big-endian) and written from it.
#include "media/audio/wave_sound.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_stream.h"

namespace {

constexpr uint32_t kPcmTag = 1;
constexpr size_t kHeaderSize = 44;

// The cast is unchecked: `handle` must already hold an open file stream when the reader's
// functions run.
vcFileStream* File(vcSoundStream* s) { return static_cast<vcFileStream*>(s->handle); }

// Values are put together byte by byte, so neither the host's byte order nor the address of `p`
// matters.
uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LE32(const uint8_t* p) { return LE16(p) | LE16(p + 2) << 16; }

void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

// Whole 16-bit values at a time: the compiler turns this into vector byte
// shuffles, which a stream reads through many times a second.
void SwapPairs(uint8_t* data, size_t values) {
    // The swap is its own inverse, so ReadWave and FileOrderData share it. Going through memcpy
    // allows buffers at odd addresses.
    for (size_t i = 0; i < values; ++i) {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        v = __builtin_bswap16(v);
        std::memcpy(data + 2 * i, &v, 2);
    }
}

// Every failing exit of OpenWave goes through here, so a refused file is not left open.
int Refuse(vcSoundStream* s) {
    CloseSoundReaderFile(s);
    return 0;
}

// The "fmt " chunk: plain 8- or 16-bit PCM only.
bool ReadFormat(vcFileStream* f, uint32_t size, vcSoundStream* s) {
    // Only the first 16 bytes are read, whichever size is given. OpenWave finds the next chunk by
    // its own offset, so the rest of a longer chunk needs no skipping here.
    if (size != 16 && size != 18 && size != 40) return false;
    uint8_t fmt[16];
    if (ReadFileStream(f, fmt, sizeof fmt) != sizeof fmt) return false;
    uint32_t bits = LE16(fmt + 14);
    const uint32_t channels = LE16(fmt + 2);
    // Mono or stereo only: other counts would play their frames as something else.
    if (LE16(fmt) != kPcmTag || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return false;
    // The stream's fields are set only once all checks have passed.
    s->channels = channels;
    s->rate = LE32(fmt + 4);
    s->bits = bits;
    return true;
}

int OpenWave(vcSoundStream* s) {
    vcFileStream* f = File(s);
    // The chunks start behind the 12 bytes of "RIFF", the size and "WAVE", which are not looked at
    // here.
    uint64_t at = 12;
    bool haveFormat = false;
    for (;;) {
        uint8_t head[8];
        // Seeking from the beginning each round makes the walk independent of how much ReadFormat
        // consumed. A file that ends without a data chunk fails the 8-byte read and is refused.
        if (SeekFileStream(f, int64_t(at), SEEKMODE_BEGINNING) < 0 || ReadFileStream(f, head, 8) != 8)
            return Refuse(s);
        uint32_t size = LE32(head + 4);
        at += 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (!ReadFormat(f, size, s)) return Refuse(s);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // The walk stops at the data chunk, so a format chunk behind it would never be seen.
            if (!haveFormat) return Refuse(s);
            SetSoundReaderData(s, at, size);
            return 1;
        }
        // `at` has grown by at least the 8 header bytes each round, so even empty chunks lead to
        // the end of the file.
        at += PaddedChunkSize(size);
    }
}

// Each read seeks from `position`, which this function does not advance itself. With 4-byte
// frames, position 1000 reads from 4000 bytes into the data.
uint32_t ReadWave(vcSoundStream* s, uint8_t* buffer, uint32_t frames, uint32_t* end) {
    uint32_t m = ClampSoundRead(s, frames, end);
    if (m == 0) return 0;
    vcFileStream* f = File(s);
    uint32_t bpf = s->bytesPerFrame;
    if (SeekFileStream(f, int64_t(s->dataOffset + uint64_t(s->position) * bpf), SEEKMODE_BEGINNING) < 0) {
        if (end) *end = 1;
        return 0;
    }
    const size_t bytes = ReadFileStream(f, buffer, size_t(m) * bpf);
    if (s->bits == 16) SwapPairs(buffer, bytes / 2);
    // A short read counts whole frames only: 10 bytes of 4-byte frames give 2, and the end is
    // reported.
    uint32_t got = static_cast<uint32_t>(bytes / bpf);
    if (got < m && end) *end = 1;
    return got;
}

void SeekWave(vcSoundStream* s, uint32_t frame) {
    // A frame at or past the end is ignored and the position stays as it was.
    if (frame < s->frames) s->position = frame;
}

const vcSoundReader kWaveReader = {"RIFF WAVE", OpenWave, ReadWave, SeekWave, CloseSoundReaderFile};

// The data as the file holds it: 8-bit unsigned, 16-bit little-endian. Null
// with *copy false when the sample's bytes can go out as they are.
vcErrorCode FileOrderData(const vcAudioSample* sample, size_t bytes, uint8_t** copy) {
    *copy = nullptr;
    // 8-bit samples are signed in memory but unsigned in the file. Flipping the top bit converts
    // them: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
    bool signed8 = sample->format == SAMPLEFMT_MONO8 || sample->format == SAMPLEFMT_STEREO8;
    bool big16 = sample->pcm.bits == 16 && (sample->pcm.flags & PCMFLAG_BIGENDIAN);
    if (!signed8 && !big16) return 0;
    *copy = static_cast<uint8_t*>(AllocHostMem(bytes ? bytes : 1, 0));
    // An empty sample still asks for one byte, so a null here does not come from a size of zero.
    if (!*copy) return ERR_MEM;
    std::memcpy(*copy, sample->data, bytes);
    if (signed8)
        for (size_t i = 0; i < bytes; ++i) (*copy)[i] ^= 0x80;
    else
        SwapPairs(*copy, bytes / 2);
    return 0;
}

}  // namespace

const vcSoundReader* GetWaveSoundReader() { return &kWaveReader; }

void MakeWaveHeader(uint32_t format, uint32_t rate, uint32_t dataBytes, uint8_t header[44]) {
    uint32_t align = GetSampleFrameSize(format);
    uint32_t channels = GetSampleChannels(format);
    // This relies on the order of the format numbers: all from SAMPLEFMT_MONO16 up count as
    // 16-bit.
    uint32_t bits = format >= SAMPLEFMT_MONO16 ? 16 : 8;
    uint32_t padded = (dataBytes + 3u) & ~3u;
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes, hence 36 of the 44. For 10 data bytes it is 12 +
    // 36 = 48, while the data chunk's own size stays 10.
    PutLE32(header + 4, padded + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, kPcmTag);
    PutLE16(header + 22, channels);
    PutLE32(header + 24, rate);
    // Bytes per second: 44100 Hz with 4-byte frames gives 176400.
    PutLE32(header + 28, rate * align);
    PutLE16(header + 32, align);
    PutLE16(header + 34, bits);
    std::memcpy(header + 36, "data", 4);
    PutLE32(header + 40, dataBytes);
}

vcErrorCode SaveWaveFile(const char* name, const vcAudioSample* sample, uint32_t rate) {
    size_t bytes = size_t(sample->frames) * sample->pcm.bytesPerFrame;
    // The converted copy comes first: short memory then touches no file.
    uint8_t* copy = nullptr;
    if (vcErrorCode err = FileOrderData(sample, bytes, &copy)) return err;
    vcFileStream* f = OpenFileStream(name, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
    if (!f) {
        FreeHostMem(copy);
        SetErrorString(name);
        return ERR_WRITEFILE;
    }
    uint8_t header[kHeaderSize];
    MakeWaveHeader(sample->format, rate, static_cast<uint32_t>(bytes), header);
    vcErrorCode err = 0;
    // The first error skips the remaining writes, but the copy is still freed and the stream still
    // finished below.
    if (WriteFileStream(f, header, kHeaderSize) != kHeaderSize) err = ERR_WRITE;
    if (!err && WriteFileStream(f, copy ? copy : sample->data, bytes) != bytes) err = ERR_WRITE;
    static const uint8_t kZeros[3] = {0, 0, 0};
    // 0 to 3 bytes: 10 data bytes get 2 zeros, 12 get none.
    size_t pad = ((bytes + 3) & ~size_t(3)) - bytes;
    if (!err && pad && WriteFileStream(f, kZeros, pad) != pad) err = ERR_WRITE;
    FreeHostMem(copy);
    return FinishFileStream(f, err, ERR_CLOSEFILE);
}
