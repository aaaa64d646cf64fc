// IFF 8SVX (signed 8-bit) and 16SV (signed 16-bit big-endian) sounds. A
// stereo sound stores all left values first, then all right values, each
// half of the BODY; the reader interleaves them as it reads.
#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_stream.h"

namespace {

// Two reader tables share this code and differ only in the value width they hand to OpenIff.
// Opening checks the header, walks the chunks up to BODY and lets SetSoundReaderData derive the
// layout. ReadIff seeks before each file read and does not advance the stream's position, so its
// caller has to. Closing, layout and clamping are separate functions that other readers can call
// as well.
constexpr uint32_t kVhdrSize = 20;
constexpr uint32_t kStereoChannels = 6;  // the CHAN value of a stereo sound

vcFileStream* File(vcSoundStream* s) { return static_cast<vcFileStream*>(s->handle); }

bool ReadExactly(vcFileStream* f, void* buffer, size_t n) { return ReadFileStream(f, buffer, n) == n; }

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A failed open gives up the file: the handle is closed and nulled, and the 0 returned is
// OpenIff's failure result.
int Refuse(vcSoundStream* s) {
    CloseSoundReaderFile(s);
    return 0;
}

int OpenIff(vcSoundStream* s, bool wide) {
    vcFileStream* f = File(s);
    uint8_t vhdr[24];
    // The 12-byte FORM header and the 4-byte chunk name are skipped, so vhdr starts with the
    // chunk's size and its contents begin at vhdr[4]. The name itself is not compared, only the
    // size.
    if (SeekFileStream(f, 16, SEEKMODE_BEGINNING) < 0 || !ReadExactly(f, vhdr, sizeof vhdr)) return Refuse(s);
    if (BE32(vhdr) != kVhdrSize) return Refuse(s);
    // The rate is a big-endian word: bytes 0x56 0x22 give 22050.
    s->rate = uint32_t(vhdr[16]) << 8 | vhdr[17];
    // This is the header's compression byte; only 0, plain values, is accepted.
    s->readerWord = vhdr[19];
    if (s->readerWord != 0) return Refuse(s);
    uint32_t channels = 1;
    // The next chunk starts after the FORM header, the chunk header and its contents: 12 + 8 + 20
    // = 40.
    uint64_t at = 40;
    for (;;) {
        uint8_t head[8];
        // A file without a BODY ends the walk here, when no further header can be read.
        if (SeekFileStream(f, int64_t(at), SEEKMODE_BEGINNING) < 0 || !ReadExactly(f, head, sizeof head))
            return Refuse(s);
        uint32_t size = BE32(head + 4);
        // Now `at` points to the chunk's contents, which is the data offset BODY needs.
        at += 8;
        // The walk stops at BODY, so a CHAN counts only when it comes before it.
        if (std::memcmp(head, "BODY", 4) == 0) {
            s->channels = channels;
            s->bits = wide ? 16 : 8;
            SetSoundReaderData(s, at, size);
            return 1;
        }
        if (std::memcmp(head, "CHAN", 4) == 0) {
            uint8_t word[4];
            if (!ReadExactly(f, word, sizeof word)) return Refuse(s);
            channels = BE32(word) == kStereoChannels ? 2 : 1;
        }
        // The next seek is absolute, so it does not matter how much of this chunk was read.
        at += PaddedChunkSize(size);
    }
}

int Open8svx(vcSoundStream* s) { return OpenIff(s, false); }
int Open16sv(vcSoundStream* s) { return OpenIff(s, true); }

// Reads `bytes` from a file offset; the count read (0 when the seek fails).
size_t ReadAt(vcFileStream* f, uint64_t offset, uint8_t* into, size_t bytes) {
    if (SeekFileStream(f, int64_t(offset), SEEKMODE_BEGINNING) < 0) return 0;
    return ReadFileStream(f, into, bytes);
}

// The old contents are not kept. When the allocation fails, the old buffer stays valid.
bool GrowScratch(vcSoundStream* s, size_t bytes) {
    if (bytes <= s->scratchSize) return true;
    auto* grown = static_cast<uint8_t*>(AllocHostMem(bytes, 0));
    if (!grown) return false;
    FreeHostMem(s->scratch);
    s->scratch = grown;
    s->scratchSize = static_cast<uint32_t>(bytes);
    return true;
}

uint32_t ReadIff(vcSoundStream* s, uint8_t* buffer, uint32_t frames, uint32_t* end) {
    uint32_t m = ClampSoundRead(s, frames, end);
    if (m == 0) return 0;
    vcFileStream* f = File(s);
    size_t width = s->bits / 8;  // bytes per value
    uint64_t p = s->position;
    size_t got;
    if (s->channels == 1) {
        // Dividing by the width drops a value cut off in the middle.
        got = ReadAt(f, s->dataOffset + p * width, buffer, size_t(m) * width) / width;
    } else {
        if (!GrowScratch(s, size_t(m) * width)) return 0;
        got = m;
        for (uint32_t side = 0; side < 2; ++side) {
            // The right half starts s->frames values after the left. With 1000 frames of 16 bits
            // at position 10, the left is read at +20 and the right at +2020.
            uint64_t from = s->dataOffset + (p + uint64_t(side) * s->frames) * width;
            size_t n = ReadAt(f, from, s->scratch, size_t(m) * width) / width;
            // A frame counts only when both sides were read, so the shorter side decides.
            if (n < got) got = n;
            for (size_t i = 0; i < n; ++i) std::memcpy(buffer + (2 * i + side) * width, s->scratch + i * width, width);
        }
    }
    // 8SVX values are signed; the engine keeps 8-bit data unsigned.
    if (width == 1)
        for (size_t i = 0; i < got * s->channels; ++i) buffer[i] ^= 0x80;
    // ClampSoundRead compares with the stated length only; a file that gives less ends the sound
    // here.
    if (got < m && end) *end = 1;
    return static_cast<uint32_t>(got);
}

void SeekIff(vcSoundStream* s, uint32_t frame) {
    // A frame at or past the end is ignored and the position stays.
    if (frame < s->frames) s->position = frame;
}

const vcSoundReader k8svxReader = {"IFF 8SVX", Open8svx, ReadIff, SeekIff, CloseSoundReaderFile};
const vcSoundReader k16svReader = {"IFF 16SV", Open16sv, ReadIff, SeekIff, CloseSoundReaderFile};

}  // namespace

const vcSoundReader* GetIffSoundReader(uint32_t kind) {
    return kind == SOUNDKIND_8SVX ? &k8svxReader : kind == SOUNDKIND_16SV ? &k16svReader : nullptr;
}

// The fields are cleared, so a second call, such as one after Refuse, does no harm.
void CloseSoundReaderFile(vcSoundStream* stream) {
    if (stream->handle) CloseFileStream(File(stream));
    stream->handle = nullptr;
    FreeHostMem(stream->scratch);
    stream->scratch = nullptr;
    stream->scratchSize = 0;
}

// bits and channels must be set before the call, since the frame size divides the byte count.
void SetSoundReaderData(vcSoundStream* stream, uint64_t offset, uint64_t size) {
    vcFileStream* f = File(stream);
    // A size that claims more than the file holds is cut to the file.
    int64_t fileSize = GetFileStreamSize(f);
    // With 1000 bytes in the file and an offset of 48, a stated 5000 becomes 952; an offset past
    // the end gives 0. A negative file size leaves the stated size as it is.
    if (fileSize >= 0) size = uint64_t(fileSize) > offset ? std::min<uint64_t>(size, uint64_t(fileSize) - offset) : 0;
    stream->flags = stream->bits == 16 ? (PCMFLAG_BIGENDIAN | PCMFLAG_SIGNED) : 0;
    stream->bytesPerFrame = stream->bits / 8 * stream->channels;
    stream->frames = static_cast<uint32_t>(size / stream->bytesPerFrame);
    stream->totalFrames = stream->frames;
    // Only whole frames count, so this can be less than size.
    stream->byteLength = stream->frames * stream->bytesPerFrame;
    stream->dataOffset = offset;
    stream->frameUnit = 1;
    stream->seekable = IsStreamFile(f) ? 0 : 1;
}

uint32_t ClampSoundRead(const vcSoundStream* stream, uint32_t frames, uint32_t* end) {
    uint32_t left = stream->position < stream->frames ? stream->frames - stream->position : 0;
    // Asking for exactly what is left does not set *end; the next read returns 0 and sets it.
    if (left < frames) {
        if (end) *end = 1;
        return left;
    }
    return frames;
}

const vcSoundReader* GetSoundReader(uint32_t kind) {
    if (kind == SOUNDKIND_WAVE) return GetWaveSoundReader();
    return GetIffSoundReader(kind);
}
