/*
 * Reads CDXL video, a run of equally long frames that each hold a header, a palette, bit planes
 * and optional 8-bit sound. Opening checks the first frame and fixes the picture and sound sizes
 * for the whole file. Packets are then read forward from one shared stream position: a picture
 * packet, then, if there is sound, a sound packet of the same frame. Decoding works on the
 * packet's memory and the fixed sizes without touching the file. A seek moves the stream, the
 * frame index and the pending-sound flag together, since the next read depends on all three.
 */
#include "media/codecs/cdxl_decoder.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"
#include "media/codecs/ilbm_codec.h"

namespace {

constexpr uint32_t kHeaderSize = 32;
// Room for 256 two-byte colours, as many as a packet's palette holds and 8 planes can index.
constexpr uint32_t kMaxPaletteBytes = 512;
constexpr uint32_t kMaxDepth = 8;
// Added to the data size in each packet's reported size; PacketFits counts it too, so that 32-bit
// sum cannot wrap.
constexpr uint32_t kPacketExtra = 1080;

struct vcCdxlHeader {
    uint8_t type, info;
    uint32_t frameSize;
    uint16_t width, height;
    uint8_t depth;
    uint16_t paletteSize, soundSize;
};

// The sizes come from the first header and stay fixed; `padding` is worked out anew for each frame
// because the palette size may differ.
struct vcCdxlState {
    vcFileStream* stream;
    uint32_t width, height, rowBytes, depth;
    uint32_t frameCount, frameIndex;
    uint32_t frameSize, videoSize, soundSize, padding;
    uint32_t ham;
    double fps;
    // Set between a frame's picture packet and its sound packet, while the stream stands at the
    // sound bytes.
    uint32_t soundPending;
};

// One allocation holds everything: the pointers lead into `data`, so a single free releases the
// packet. A picture packet has no `sound`, a sound packet no `planar` or `indices`.
struct vcCdxlPacket {
    vcCdxlHeader header;
    uint8_t* planar;
    uint8_t* indices;
    uint8_t* sound;
    uint32_t palette[256];
    double timestamp;
    uint8_t data[];
};

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

vcCdxlHeader ParseHeader(const uint8_t* h) {
    // All fields are big-endian; the depth is the single byte at offset 19.
    return {h[0], h[1], BE32(h + 2), BE16(h + 14), BE16(h + 16), h[19], BE16(h + 20), BE16(h + 22)};
}

// Plane rows take whole 16-bit words: a width of 9 gives 3, which the mask lowers to 2 bytes, and
// 17 gives 4.
uint32_t RowBytes(uint32_t width) { return ((width + 15) >> 3) & 0x3FFE; }

// The frame must hold its header, palette, picture and sound.
bool FrameHolds(const vcCdxlState* s, uint32_t paletteSize) {
    // The sum is taken in 64 bits, so large sizes cannot wrap and seem to fit.
    return paletteSize <= kMaxPaletteBytes &&
           uint64_t(kHeaderSize) + paletteSize + s->videoSize + s->soundSize <= s->frameSize;
}

// Every pixel takes `depth` bits of the frame's stored planes, and a
// frame's packet (its planes and one byte a pixel) has a 32-bit size.
bool PacketFits(const vcCdxlState* s, int64_t fileSize) {
    // One stored byte covers 8 plane bits: 160 x 120 pixels at depth 6 are 115200 bits and need
    // 14400 bytes.
    const uint64_t pixels = uint64_t(s->width) * s->height;
    return DeclaredFits(pixels * s->depth, fileSize, {8, 1}) &&
           pixels + s->videoSize + kPacketExtra <= uint64_t(UINT32_MAX);
}

// A short read counts as failure; a size of 0 succeeds without touching the stream.
bool ReadAll(vcFileStream* f, void* buffer, size_t n) { return n == 0 || ReadFileStream(f, buffer, n) == n; }

// The rest of the current frame: its padding follows its own palette size,
// so every frame starts at a multiple of the frame size.
void SkipPadding(vcCdxlState* s) {
    if (s->padding) SeekFileStream(s->stream, s->padding, SEEKMODE_CURRENT);
}

void* CdxlOpenVideo(const char* name, vcVideoStreamInfo* info) {
    vcFileStream* f = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, info->adapter);
    if (!f) return nullptr;
    uint8_t head[kHeaderSize];
    uint8_t next[6];
    const int64_t fileSize = GetFileStreamSize(f);
    bool ok = fileSize > 0 && ReadAll(f, head, kHeaderSize);
    vcCdxlHeader h = ok ? ParseHeader(head) : vcCdxlHeader{};
    // The state is built on the stack, so a file that fails the checks costs no allocation.
    vcCdxlState st{};
    st.frameSize = h.frameSize;
    st.width = h.width;
    st.height = h.height;
    st.depth = h.depth;
    st.rowBytes = RowBytes(h.width);
    // For the depths accepted below the cast loses nothing: 8 * 65535 * 8192 is still under 2^32.
    st.videoSize = uint32_t(uint64_t(st.depth) * st.height * st.rowBytes);
    st.soundSize = h.soundSize;
    // FrameHolds also guarantees a frame size of at least 32, so the divisions by it further down
    // are sound.
    ok = ok && h.type == 1 && h.width > 0 && h.height > 0 && h.depth >= 1 && h.depth <= kMaxDepth &&
         FrameHolds(&st, h.paletteSize) && PacketFits(&st, fileSize);
    // A second whole frame whose size field repeats the first's.
    ok = ok && uint64_t(fileSize) >= 2 * uint64_t(st.frameSize) &&
         SeekFileStream(f, int64_t(st.frameSize) + 2, SEEKMODE_BEGINNING) >= 0 && ReadAll(f, next, 4) &&
         BE32(next) == st.frameSize && SeekFileStream(f, 0, SEEKMODE_BEGINNING) >= 0;
    // The stream is back at byte 0 here, so the first packet reads the first header again.
    auto* s = ok ? static_cast<vcCdxlState*>(AllocHostMem(sizeof(vcCdxlState), 1)) : nullptr;
    if (!s) {
        CloseFileStream(f);
        return nullptr;
    }
    *s = st;
    s->stream = f;
    s->ham = (h.info & 0x0F) == 1;
    // A partial frame at the end is not counted. The check above guarantees at least 2 frames.
    s->frameCount = uint32_t(uint64_t(fileSize) / s->frameSize);
    s->fps = CdxlFramesPerSecond(s->frameSize);
    info->width = s->width;
    info->height = s->height;
    info->duration = uint32_t(s->frameCount / s->fps * 1000.0);
    // One sound byte is one sample, so the rate follows from the frame rate: 12000-byte frames run
    // at 12.8 a second, and 1000 sound bytes in each give 12800 Hz.
    info->rate = uint32_t(s->fps * s->soundSize);
    info->channels = s->soundSize ? 1 : 0;
    info->seekByPosition = 0;
    info->positionsPerSecond = 0;
    info->directRGB = 1;
    info->flags = IsStreamFile(f) ? 0u : uint32_t(VIDEOSTREAM_SEEKABLE);
    info->framePeriod = 0.0;
    return s;
}

void CdxlCloseVideo(void* handle) {
    auto* s = static_cast<vcCdxlState*>(handle);
    if (!s) return;
    CloseFileStream(s->stream);
    FreeHostMem(s);
}

// Reads no header, as the picture packet left the stream right at the sound. Returns -2 for short
// memory and -1 for a failed read.
int32_t NextSoundPacket(vcCdxlState* s, vcVideoPacketInfo* out) {
    auto* p = static_cast<vcCdxlPacket*>(AllocHostMem(sizeof(vcCdxlPacket) + s->soundSize, 1));
    if (!p) return -2;
    p->sound = p->data;
    if (!ReadAll(s->stream, p->sound, s->soundSize)) {
        FreeHostMem(p);
        return -1;
    }
    // CdxlDecodeAudioFrame takes its sample count from this field; the rest of the header stays
    // zero.
    p->header.soundSize = uint16_t(s->soundSize);
    // Taken before the index moves on, so the sound carries the same time as its picture.
    p->timestamp = s->frameIndex / s->fps;
    s->soundPending = 0;
    SkipPadding(s);
    s->frameIndex += 1;
    *out = {p, 1, s->soundSize + kPacketExtra, 0, p->timestamp};
    return 0;
}

int32_t CdxlNextPacket(void* handle, vcVideoPacketInfo* out) {
    auto* s = static_cast<vcCdxlState*>(handle);
    if (s->soundPending) return NextSoundPacket(s, out);
    if (s->frameIndex >= s->frameCount) return -1;
    const uint64_t pixels = uint64_t(s->width) * s->height;
    const uint64_t dataSize = pixels + s->videoSize;
    // Not cleared as a whole: the struct and the indices are zeroed below, and the planes are
    // filled completely by the read.
    auto* p = static_cast<vcCdxlPacket*>(AllocHostMem(sizeof(vcCdxlPacket) + dataSize, 0));
    if (!p) return -2;
    std::memset(p, 0, sizeof(vcCdxlPacket));
    p->planar = p->data;
    p->indices = p->data + s->videoSize;
    std::memset(p->indices, 0, pixels);
    uint8_t head[kHeaderSize];
    uint8_t palette[kMaxPaletteBytes];
    bool ok = ReadAll(s->stream, head, kHeaderSize);
    if (ok) p->header = ParseHeader(head);
    // Only the palette size is taken from each frame; it must fit the frame.
    ok = ok && FrameHolds(s, p->header.paletteSize) && ReadAll(s->stream, palette, p->header.paletteSize) &&
         ReadAll(s->stream, p->planar, s->videoSize);
    if (!ok) {
        FreeHostMem(p);
        return -1;
    }
    // Each 4-bit channel times 17 spans 0 to 255: 0x0F80 becomes red 255, green 136, blue 0. The
    // 512-byte limit keeps `i` below 256.
    for (uint32_t i = 0; i < p->header.paletteSize / 2u; ++i) {
        const uint32_t c = BE16(palette + 2 * i);
        p->palette[i] = ((c >> 8) & 0xF) * 17u << 16 | ((c >> 4) & 0xF) * 17u << 8 | (c & 0xF) * 17u;
    }
    p->timestamp = s->frameIndex / s->fps;
    *out = {p, 0, uint32_t(dataSize + kPacketExtra), 0, p->timestamp};
    // Cannot go below zero, since FrameHolds has passed for this palette size. A 12000-byte frame
    // with 64 palette, 10000 picture and 1000 sound bytes leaves 904.
    s->padding = s->frameSize - kHeaderSize - p->header.paletteSize - s->videoSize - s->soundSize;
    if (s->soundSize) {
        // The padding lies behind the sound, so skipping it and counting the frame are left to
        // NextSoundPacket.
        s->soundPending = 1;
        return 0;
    }
    SkipPadding(s);
    s->frameIndex += 1;
    return 0;
}

void CdxlFreePacket(void*, void* packet) { FreeHostMem(packet); }

int32_t CdxlDecodeVideoFrame(void* handle, void* packet, vcVideoFrameInfo* frame) {
    auto* s = static_cast<vcCdxlState*>(handle);
    auto* p = static_cast<vcCdxlPacket*>(packet);
    auto* out = reinterpret_cast<uint32_t*>(frame->planes[0]);
    // The converters are given no pitch, so rows are packed and plane 0 must hold width * height *
    // 4 bytes.
    frame->pitches[0] = int32_t(s->width * 4);
    const auto w = int32_t(s->width), h = int32_t(s->height);
    PlanarToChunky(p->planar, w, h, int32_t(s->depth), int32_t(s->rowBytes), p->indices, w);
    // HAM pictures of 7 or 8 planes take the 8-plane conversion, those with fewer the 6-plane one.
    if (s->ham)
        (s->depth > 6 ? ConvertHam8ToARGB : ConvertHam6ToARGB)(p->indices, out, p->palette, w, h);
    else
        ChunkyToARGB(p->indices, out, p->palette, w, h);
    frame->repeatCount = 0;
    frame->position = 0;
    frame->timestamp = p->timestamp;
    frame->preferredTimestamp = -1.0;
    return 0;
}

int32_t CdxlDecodeAudioFrame(void*, void* packet, vcVideoAudioInfo* audio) {
    auto* p = static_cast<vcCdxlPacket*>(packet);
    // Must be a sound packet: a picture packet's header can give a sound size too, but its `sound`
    // is null.
    const uint32_t n = p->header.soundSize;
    uint32_t bytes = 2 * n;
    // Cut to whole samples: a capacity of 1001 bytes takes 500 of them, and what does not fit is
    // left out.
    if (bytes > audio->capacity) bytes = audio->capacity & ~1u;
    auto* out = static_cast<int16_t*>(audio->buffer);
    // Signed 8-bit samples are widened to 16 bits: -128 becomes -32768 and 127 becomes 32512.
    for (uint32_t i = 0; i < bytes / 2; ++i) out[i] = int16_t(int8_t(p->sound[i]) * 256);
    audio->produced = bytes;
    audio->consumed = 1;
    return 0;
}

int32_t CdxlSeekVideo(void* handle, uint32_t ms, uint32_t) {
    auto* s = static_cast<vcCdxlState*>(handle);
    double frame = ms / 1000.0 * s->fps;
    // Rounds down and stops at the last frame: at 12.8 frames a second, 1000 ms is frame 12.
    uint32_t index = frame >= s->frameCount - 1 ? s->frameCount - 1 : uint32_t(frame);
    if (SeekFileStream(s->stream, int64_t(index) * s->frameSize, SEEKMODE_BEGINNING) < 0) return -1;
    // A sound packet still pending would otherwise be read from the new frame's header. The state
    // changes only after the seek has succeeded.
    s->soundPending = 0;
    s->frameIndex = index;
    return 0;
}

// Decoding carries nothing from one packet to the next, so there is nothing to drop.
void CdxlFlush(void*) {}

int32_t CdxlGetVideoFrames(void* handle, int32_t) { return int32_t(static_cast<vcCdxlState*>(handle)->frameCount); }

const char* CdxlGetVideoFormat(void*, int32_t) { return "CDXL"; }

// The entries are matched by position, so their order must follow vcVideoDecoderOps; CdxlFlush
// fills two slots.
constexpr vcVideoDecoderOps kCdxlOps = {
    CdxlOpenVideo,         CdxlCloseVideo,        CdxlNextPacket, CdxlFreePacket,     CdxlDecodeVideoFrame,
    CdxlDecodeAudioFrame,  CdxlSeekVideo,         CdxlFlush,      CdxlFlush,          CdxlGetVideoFrames,
    CdxlGetVideoFormat,
};

}  // namespace

// The rate is derived from the frame size alone, by assuming a data rate for each size range. It
// jumps at the limits: 13000 bytes give about 11.8 frames a second, 13001 about 23.6. The size
// must not be 0.
double CdxlFramesPerSecond(uint32_t frameSize) {
    if (frameSize <= 13000) return 153600.0 / frameSize;
    if (frameSize <= 40000) return 307200.0 / frameSize;
    return 614400.0 / frameSize;
}

const vcVideoDecoderOps* GetCdxlDecoder() { return &kCdxlOps; }
