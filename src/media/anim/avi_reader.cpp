#include "media/anim/avi_reader.h"

#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding.h"
#include "media/codecs/declared_size.h"
#include "media/codecs/jpeg_codec.h"

namespace {

constexpr int32_t kMaxStreams = 16;
constexpr int32_t kKeptStreams = 4;  // stream headers kept by number
// Chunk header of a frame in the movi list.
constexpr uint64_t kChunkHead = 8;
// The shortest Motion-JPEG frame: start and end of image.
constexpr uint64_t kShortestJpeg = 4;
// Chunks walked between looks at the termination flag.
constexpr uint32_t kWalkCheckEvery = 4096;

struct vcAviIndexEntry {
    int64_t offset;
    uint32_t size;
};

}  // namespace

struct vcAviReader {
    vcFileStream* stream;
    int32_t codec;  // 0 DIB, 1 Motion-JPEG
    int32_t width, height;
    int32_t streamCount;
    int32_t audioChannels, audioRate, audioBlockAlign, audioBits;
    int32_t planes, bitCount;
    int64_t movi;
    int32_t currentFrame;
    int32_t frameCount;
    uint32_t flags;
    char streamType[kKeptStreams][4];
    char streamHandler[kKeptStreams][4];
    int32_t videoStream;
    uint8_t* frameBuffer;
    vcAviIndexEntry* index[kMaxStreams];
    int32_t indexCount[kMaxStreams];
};

namespace {

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
int64_t Even(uint32_t length) { return int64_t(length) + (length & 1); }
bool Tag(const uint8_t* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

bool ReadChunkHead(vcFileStream* s, uint8_t tag[4], uint32_t* length) {
    uint8_t head[8];
    if (ReadFileStream(s, head, 8) != 8) return false;
    std::memcpy(tag, head, 4);
    *length = LE32(head + 4);
    return true;
}

// The first `want` bytes of a chunk of `length` (zeros past its end); the
// stream ends after the chunk and its pad byte.
bool ReadChunkData(vcFileStream* s, uint32_t length, uint8_t* out, size_t want) {
    std::memset(out, 0, want);
    const int64_t start = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    const size_t n = length < want ? length : want;
    if (ReadFileStream(s, out, n) != n) return false;
    SeekFileStream(s, start + Even(length), SEEKMODE_BEGINNING);
    return true;
}

void DropIndex(vcAviReader* r) {
    for (int32_t s = 0; s < kMaxStreams; ++s) {
        FreeHostMem(r->index[s]);
        r->index[s] = nullptr;
        r->indexCount[s] = 0;
    }
}

void FreeReader(vcAviReader* r) {
    if (!r) return;
    DropIndex(r);
    FreeHostMem(r->frameBuffer);
    if (r->stream) CloseFileStream(r->stream);
    FreeHostMem(r);
}

// "NNdb", "NNdc" or "NNwb": the stream number, else -1.
int32_t ChunkStream(const uint8_t id[4], bool withSound) {
    if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
    const bool video = (id[2] == 'd' && (id[3] == 'b' || id[3] == 'c'));
    const bool sound = withSound && id[2] == 'w' && id[3] == 'b';
    return video || sound ? (id[0] - '0') * 10 + (id[1] - '0') : -1;
}

// The header walk: avih, the stream headers and formats, up to the movi
// list. false when the file is none this reader takes.
bool ReadHeaders(vcAviReader* r) {
    vcFileStream* s = r->stream;
    uint8_t riff[12];
    if (ReadFileStream(s, riff, 12) != 12 || !Tag(riff, "RIFF") || !Tag(riff + 8, "AVI ")) return false;
    int32_t streams = 0;  // strh chunks met
    bool haveMovi = false;
    uint8_t tag[4];
    uint32_t length = 0;
    while (!haveMovi && ReadChunkHead(s, tag, &length)) {
        uint8_t d[64];
        if (Tag(tag, "LIST")) {
            uint8_t type[4];
            if (ReadFileStream(s, type, 4) != 4) return false;
            haveMovi = Tag(type, "movi");
            if (haveMovi) r->movi = SeekFileStream(s, 0, SEEKMODE_CURRENT);
        } else if (Tag(tag, "avih")) {
            if (length != 56 || !ReadChunkData(s, length, d, 56)) return false;
            r->flags = LE32(d + 12);
            r->frameCount = int32_t(LE32(d + 16));
            r->streamCount = int32_t(LE32(d + 24));
            r->width = int32_t(LE32(d + 32));
            r->height = int32_t(LE32(d + 36));
            if (LE32(d + 16) == 0 || LE32(d + 16) > uint32_t(INT32_MAX) || LE32(d + 24) > uint32_t(kMaxStreams))
                return false;
        } else if (Tag(tag, "strh")) {
            if ((length != 56 && length != 64) || !ReadChunkData(s, length, d, 8)) return false;
            // Headers past the kept ones count but are not kept.
            if (streams < kKeptStreams) {
                std::memcpy(r->streamType[streams], d, 4);
                std::memcpy(r->streamHandler[streams], d + 4, 4);
            }
            ++streams;
        } else if (Tag(tag, "strf")) {
            if (streams == 0) return false;
            const int32_t n = streams - 1;
            if (!ReadChunkData(s, length, d, 40)) return false;
            if (n >= kKeptStreams) continue;
            if (Tag(reinterpret_cast<const uint8_t*>(r->streamType[n]), "auds")) {
                if (LE16(d) != 1) return false;
                r->audioChannels = int32_t(LE16(d + 2));
                r->audioRate = int32_t(LE32(d + 4));
                r->audioBlockAlign = int32_t(LE16(d + 12));
                r->audioBits = int32_t(LE16(d + 14));
            } else if (Tag(reinterpret_cast<const uint8_t*>(r->streamType[n]), "vids")) {
                if (int32_t(LE32(d + 4)) != r->width || int32_t(LE32(d + 8)) != r->height) return false;
                r->planes = int32_t(LE16(d + 12));
                r->bitCount = int32_t(LE16(d + 14));
                r->videoStream = n;
            }
        } else if (SeekFileStream(s, Even(length), SEEKMODE_CURRENT) < 0) {
            return false;
        }
    }
    return haveMovi;
}

// The idx1 after the movi list, when there is one; a damaged one is dropped.
bool ReadIndex(vcAviReader* r, uint32_t moviLength) {
    vcFileStream* s = r->stream;
    SeekFileStream(s, r->movi + Even(moviLength) - 4, SEEKMODE_BEGINNING);
    uint8_t tag[4];
    uint32_t length = 0;
    if (!ReadChunkHead(s, tag, &length) || !Tag(tag, "idx1")) return true;
    // A table longer than the file is cut to what the file holds.
    const int64_t size = GetFileStreamSize(s);
    const int64_t here = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    if (size >= 0 && here >= 0 && int64_t(length) > size - here) length = uint32_t(size - here);
    // No table holds more entries than the frames or the idx1 itself.
    const int32_t capacity = int32_t(length / 16 < uint32_t(r->frameCount) ? length / 16 : uint32_t(r->frameCount));
    if (capacity < 1) return true;
    for (int32_t n = 0; n < r->streamCount; ++n) {
        r->index[n] = static_cast<vcAviIndexEntry*>(AllocHostMem(sizeof(vcAviIndexEntry) * size_t(capacity), 1));
        if (!r->index[n]) return false;
    }
    for (uint32_t left = length; left >= 16; left -= 16) {
        uint8_t e[16];
        if (ReadFileStream(s, e, 16) != 16) break;
        if (Tag(e, "rec ")) continue;
        const int32_t n = ChunkStream(e, true);
        if (n < 0 || n >= r->streamCount) {
            DropIndex(r);
            return true;
        }
        // Entries past the frame count have no room and are left out.
        if (r->indexCount[n] >= capacity) continue;
        r->index[n][r->indexCount[n]++] = {int64_t(LE32(e + 8)), LE32(e + 12)};
    }
    return true;
}

// Every frame is a chunk of the movi list (of width x height x 3 bytes
// when stored raw): the frames and the picture the header declares must
// fit in what the list really holds of the file.
bool MoviHoldsFrames(const vcAviReader* r, uint32_t moviLength) {
    const int64_t left = StreamBytesLeft(r->stream);
    int64_t bytes = int64_t(moviLength) - 4;
    if (left >= 0 && bytes > left) bytes = left;
    if (bytes < 0) return false;
    const uint64_t pixels = uint64_t(r->width) * uint64_t(r->height);
    const uint64_t frameBytes = r->codec == 0 ? pixels * 3 : kShortestJpeg;
    return DeclaredFits(uint64_t(r->frameCount), bytes, {1, kChunkHead + frameBytes}) &&
           (r->codec == 0 || DeclaredFits(pixels, bytes, CODING_JPEG));
}

// Frame chunk ids of the video stream.
bool IsVideoChunk(const vcAviReader* r, const uint8_t id[4]) {
    return ChunkStream(id, false) == r->videoStream;
}

// The standard Huffman tables of the JPEG standard as one DHT segment:
// luminance DC, luminance AC, chrominance DC, chrominance AC.
const uint8_t kStandardTables[420] = {
    0xFF, 0xC4, 0x01, 0xA2,
    0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D,
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
    0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77,
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
    0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
    0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
};

// A Motion-JPEG frame made into a JPEG stream: segments up to the scan
// copied, the standard tables put before the scan when the frame has none,
// and the "AVI1" identifier made "JFIF". false when it starts with no SOI
// or a segment runs past the chunk.
bool AssembleJpeg(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
    if (n < 4 || in[0] != 0xFF || in[1] != 0xD8) return false;
    out->assign(in, in + 2);
    size_t at = 2;
    bool tables = false;
    auto copy = [&](size_t count) {
        if (count > n - at) return false;
        out->insert(out->end(), in + at, in + at + count);
        at += count;
        return true;
    };
    while (at < n) {
        if (in[at] != 0xFF) {
            if (!copy(1)) return false;
            continue;
        }
        // Fill bytes, then the marker.
        while (at < n && in[at] == 0xFF) copy(1);
        if (at >= n) return false;
        const uint8_t marker = in[at];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            copy(1);
            continue;
        }
        if (marker == 0xDA) {
            if (!tables) out->insert(out->end() - 1, kStandardTables, kStandardTables + sizeof kStandardTables);
            return copy(n - at);
        }
        if (marker == 0xC4) tables = true;
        if (!copy(1) || n - at < 2) return false;
        const size_t length = size_t(in[at]) << 8 | in[at + 1];
        if (length < 2 || !copy(length)) return false;
    }
    return true;
}

uint32_t* DecodeRaw(vcAviReader* r, uint32_t length) {
    const size_t w = size_t(r->width), h = size_t(r->height);
    if (length != w * h * 3 || ReadFileStream(r->stream, r->frameBuffer, length) != length) return nullptr;
    auto* out = static_cast<uint32_t*>(AllocHostMem(w * h * sizeof(uint32_t), 0));
    if (!out) return nullptr;
    // Rows bottom-up, pixels blue, green, red.
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = r->frameBuffer + (h - 1 - y) * w * 3;
        uint32_t* dst = out + y * w;
        for (size_t x = 0; x < w; ++x) dst[x] = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    }
    return out;
}

uint32_t* DecodeMotionJpeg(vcAviReader* r, uint32_t length) {
    const int64_t here = SeekFileStream(r->stream, 0, SEEKMODE_CURRENT);
    const int64_t size = GetFileStreamSize(r->stream);
    if (size >= 0 && here >= 0 && int64_t(length) > size - here) return nullptr;
    std::vector<uint8_t> chunk(length), jpeg;
    if (ReadFileStream(r->stream, chunk.data(), length) != length) return nullptr;
    if (length & 1) ReadStreamByte(r->stream);
    if (!AssembleJpeg(chunk.data(), chunk.size(), &jpeg)) return nullptr;
    if (jpeg.size() >= 10 && std::memcmp(&jpeg[6], "AVI1", 4) == 0) std::memcpy(&jpeg[6], "JFIF", 4);
    int32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    if (LoadJpegImage(nullptr, jpeg.data(), jpeg.size(), 0, 0, &w, &h, &pixels)) return nullptr;
    // A frame of another size would not fit the anim's frames.
    if (w != r->width || h != r->height) {
        FreeHostMem(pixels);
        return nullptr;
    }
    return pixels;
}

}  // namespace

vcAviReader* OpenAviReader(vcFileStream* stream, int32_t* width, int32_t* height, int32_t* frames) {
    auto* r = static_cast<vcAviReader*>(AllocHostMem(sizeof(vcAviReader), 1));
    if (!r) {
        CloseFileStream(stream);
        return nullptr;
    }
    r->stream = stream;
    r->videoStream = -1;
    auto fail = [&] {
        FreeReader(r);
        return nullptr;
    };
    if (!ReadHeaders(r)) return fail();
    if (r->videoStream < 0 || r->streamCount < 1 || r->frameCount < 1 || r->width < 1 || r->height < 1 ||
        uint64_t(r->width) * uint64_t(r->height) * 4 > uint64_t(INT32_MAX))
        return fail();
    const char* handler = r->streamHandler[r->videoStream];
    static const char kZeros[4] = {};
    if (CompareNoCaseN(handler, "dib ", 4) == 0 || CompareNoCaseN(handler, "raw ", 4) == 0 ||
        std::memcmp(handler, kZeros, 4) == 0) {
        if (r->bitCount != 24) return fail();
        r->codec = 0;
    } else if (CompareNoCaseN(handler, "mjpg", 4) == 0) {
        r->codec = 1;
    } else {
        return fail();
    }
    // The movi list's length stands just before its type.
    uint8_t head[4];
    SeekFileStream(stream, r->movi - 8, SEEKMODE_BEGINNING);
    if (ReadFileStream(stream, head, 4) != 4) return fail();
    const uint32_t moviLength = LE32(head);
    if (!MoviHoldsFrames(r, moviLength) || !ReadIndex(r, moviLength)) return fail();
    SeekFileStream(stream, r->movi, SEEKMODE_BEGINNING);
    if (r->codec == 0) {
        r->frameBuffer = static_cast<uint8_t*>(AllocHostMem(size_t(r->width) * size_t(r->height) * 3, 0));
        if (!r->frameBuffer) return fail();
    }
    *width = r->width;
    *height = r->height;
    *frames = r->frameCount;
    return r;
}

uint32_t* LoadAviFrame(vcAviReader* r, int32_t i) {
    if (i < 0 || i >= r->frameCount) return nullptr;
    vcFileStream* s = r->stream;
    if (i != r->currentFrame) {
        const int32_t v = r->videoStream;
        if (r->index[v] && i < r->indexCount[v]) {
            const int64_t offset = r->index[v][i].offset;
            uint8_t id[4];
            // Offsets of the chunk headers themselves, or counted from the movi type.
            const bool absolute = SeekFileStream(s, offset, SEEKMODE_BEGINNING) >= 0 && ReadFileStream(s, id, 4) == 4 &&
                                  ChunkStream(id, true) >= 0;
            SeekFileStream(s, absolute ? offset : r->movi + offset - 4, SEEKMODE_BEGINNING);
            r->currentFrame = i;
        } else {
            SeekFileStream(s, r->movi, SEEKMODE_BEGINNING);
            r->currentFrame = 0;
        }
    }
    uint8_t tag[4];
    uint32_t length = 0;
    for (uint32_t walked = 1;; ++walked) {
        if (walked % kWalkCheckEvery == 0 && TerminationSignal()) return nullptr;
        if (!ReadChunkHead(s, tag, &length)) return nullptr;
        if (Tag(tag, "LIST")) {
            uint8_t type[4];
            if (ReadFileStream(s, type, 4) != 4) return nullptr;
            continue;
        }
        if (IsVideoChunk(r, tag)) {
            if (r->currentFrame == i) break;
            ++r->currentFrame;
        }
        if (SeekFileStream(s, Even(length), SEEKMODE_CURRENT) < 0) return nullptr;
    }
    uint32_t* pixels = r->codec == 0 ? DecodeRaw(r, length) : DecodeMotionJpeg(r, length);
    if (!pixels) {
        // The position is somewhere in the chunk: the next frame starts over.
        r->currentFrame = -1;
        return nullptr;
    }
    if (r->codec == 0 && (length & 1)) ReadStreamByte(s);
    if (++r->currentFrame >= r->frameCount) {
        r->currentFrame = 0;
        SeekFileStream(s, r->movi, SEEKMODE_BEGINNING);
    }
    return pixels;
}

int32_t GetAviFrameDelay(const vcAviReader*, int32_t) { return 0; }

void CloseAviReader(vcAviReader* r) { FreeReader(r); }
