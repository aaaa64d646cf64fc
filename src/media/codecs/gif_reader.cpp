#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/gif_codec.h"
#include "pixel/kernels/pixel_copy.h"

namespace {

constexpr int32_t kFrameStep = 4096;
constexpr int kMaxCodes = 4096;
// A screen may be larger than what its frames paint (the rest is
// background), within one budget per file of canvas pixels that no frame
// data could paint, summed over the frames; and within these sides.
constexpr uint64_t kUnpaintedBudget = uint64_t(16) << 20;
constexpr int32_t kMaxSide = 16384;

void* AllocBytes(uint64_t bytes, int clear) {
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return nullptr;
    return AllocHostMem(size_t(bytes), clear);
}

int64_t Tell(vcFileStream* s) { return SeekFileStream(s, 0, SEEKMODE_CURRENT); }

void ReadPalette(vcFileStream* s, uint32_t* palette, int entries) {
    for (int i = 0; i < entries; ++i) {
        uint8_t rgb[3] = {};
        ReadFileStream(s, rgb, 3);
        palette[i] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
}

// Nothing without a canvas (the frames are being indexed). The callers
// clip the rectangle to the screen.
void FillRect(vcGifReader* r, int32_t left, int32_t top, int32_t w, int32_t h, uint32_t colour) {
    if (r->canvas) FillRect32(r->canvas, r->width, left, top, w, h, colour);
}

// The last frame's rectangle clipped to the screen.
void ClippedRect(const vcGifReader* r, int32_t* left, int32_t* top, int32_t* w, int32_t* h) {
    *left = r->left < r->width ? r->left : r->width;
    *top = r->top < r->height ? r->top : r->height;
    *w = r->frameWidth < r->width - *left ? r->frameWidth : r->width - *left;
    *h = r->frameHeight < r->height - *top ? r->frameHeight : r->height - *top;
}

void CopyRect(vcGifReader* r, uint32_t* to, const uint32_t* from) {
    if (!to || !from) return;
    int32_t left, top, w, h;
    ClippedRect(r, &left, &top, &w, &h);
    for (int32_t y = top; y < top + h; ++y) {
        const int64_t at = int64_t(y) * r->width + left;
        std::memcpy(to + at, from + at, size_t(w) * 4);
    }
}

void DisposeGifFrame(vcGifReader* r) {
    int32_t left, top, w, h;
    ClippedRect(r, &left, &top, &w, &h);
    if (r->disposal == 2) {
        const int32_t index = r->transparentIndex >= 0 ? r->transparentIndex : r->background;
        FillRect(r, left, top, w, h, r->palette[index & 255] & 0xFFFFFF);
    } else if (r->disposal == 3 && r->saved) {
        CopyRect(r, r->canvas, r->saved);
    }
}

// Skips data sub-blocks up to their terminator; false at the end of the file.
bool SkipSubBlocks(vcFileStream* s) {
    for (;;) {
        const int n = ReadStreamByte(s);
        if (n < 0) return false;
        if (n == 0) return true;
        if (SeekFileStream(s, n, SEEKMODE_CURRENT) < 0) return false;
    }
}

// Codes taken least significant bit first from the data sub-blocks.
struct vcGifBits {
    vcFileStream* stream;
    uint8_t block[256];
    int length, at;
    uint32_t bits;
    int count;
    bool ended;  // a zero-length block or the end of the file was met

    int Next(int width) {
        while (count < width) {
            if (at == length) {
                const int n = ReadStreamByte(stream);
                if (n <= 0 || ReadFileStream(stream, block, size_t(n)) != size_t(n)) {
                    ended = n == 0;
                    return -1;
                }
                length = n;
                at = 0;
            }
            bits |= uint32_t(block[at++]) << count;
            count += 8;
        }
        const int code = int(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        return code;
    }
};

struct vcLzwTables {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kMaxCodes + 1];
};

// The frame's pixels onto the canvas, clipped to the screen; without a
// canvas the codes are only checked.
bool DecodePixels(vcGifReader* r, bool interlaced, vcLzwTables* t) {
    const int minSize = ReadStreamByte(r->stream);
    if (minSize < 0 || minSize > 8) return false;
    const int clear = 1 << minSize, end = clear + 1;
    int width = minSize + 1, nextFree = clear + 2, previous = -1, first = 0;
    vcGifBits in{};
    in.stream = r->stream;
    const int64_t total = int64_t(r->frameWidth) * r->frameHeight;
    int64_t done = 0;
    int32_t x = 0, y = 0, pass = 0, step = interlaced ? 8 : 1;
    uint32_t* canvas = r->canvas;
    auto put = [&](uint8_t index) {
        const int32_t cx = r->left + x, cy = r->top + y;
        if (canvas && int(index) != r->transparentIndex && cx < r->width && cy < r->height)
            canvas[int64_t(cy) * r->width + cx] = r->palette[index] | 0xFF000000u;
        if (++x < r->frameWidth) return;
        x = 0;
        y += step;
        while (interlaced && y >= r->frameHeight && pass < 3) {
            ++pass;
            y = pass == 1 ? 4 : pass == 2 ? 2 : 1;
            step = pass == 1 ? 8 : pass == 2 ? 4 : 2;
        }
    };
    for (uint32_t codes = 1; done < total; ++codes) {
        if ((codes & 0xFFFF) == 0 && TerminationSignal()) return false;
        int code = in.Next(width);
        if (code < 0 || code == end) return false;
        if (code == clear) {
            width = minSize + 1;
            nextFree = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // Only a root code can start a string.
            if (code >= clear) return false;
            put(uint8_t(code));
            ++done;
            previous = first = code;
            continue;
        }
        if (code > nextFree) return false;
        const int incoming = code;
        int depth = 0;
        if (code == nextFree) {
            t->stack[depth++] = uint8_t(first);
            code = previous;
        }
        while (code >= clear) {
            if (depth >= kMaxCodes) return false;
            t->stack[depth++] = t->suffix[code];
            code = t->prefix[code];
        }
        first = code;
        t->stack[depth++] = uint8_t(code);
        while (depth > 0 && done < total) {
            put(t->stack[--depth]);
            ++done;
        }
        if (nextFree < kMaxCodes) {
            t->prefix[nextFree] = uint16_t(previous);
            t->suffix[nextFree] = uint8_t(first);
            ++nextFree;
            if ((nextFree & ((1 << width) - 1)) == 0 && nextFree < kMaxCodes) ++width;
        }
        previous = incoming;
    }
    // What follows the last pixel (the end code, padding) up to the
    // terminator is no frame data.
    if (in.ended) return true;
    return SkipSubBlocks(r->stream);
}

bool AddFrameEntry(vcGifReader* r, uint32_t delay, bool key, int64_t offset) {
    if (r->nextFrame >= r->frameCapacity) {
        const int64_t capacity = int64_t(r->frameCapacity) + kFrameStep;
        auto* grown = static_cast<vcGifFrameEntry*>(AllocBytes(uint64_t(capacity) * sizeof(vcGifFrameEntry), 1));
        if (!grown) return false;
        std::memcpy(grown, r->frames, size_t(r->frameCapacity) * sizeof(vcGifFrameEntry));
        FreeHostMem(r->frames);
        r->frames = grown;
        r->frameCapacity = int32_t(capacity);
    }
    r->frames[r->nextFrame] = {delay, uint8_t(key ? 1 : 0), offset};
    return true;
}

bool DecodeGifFrames(vcGifReader* r, int32_t target) {
    auto* tables = static_cast<vcLzwTables*>(AllocHostMem(sizeof(vcLzwTables), 0));
    if (!tables) return false;
    bool ok = false;
    int64_t offset = Tell(r->stream);
    for (;;) {
        uint32_t delay = 0;
        int32_t disposal = 0, transparent = -1;
        int byte;
        bool failed = false;
        while ((byte = ReadStreamByte(r->stream)) >= 0 && byte != 0x3B && byte != 0x2C) {
            if (byte != 0x21) continue;
            const int label = ReadStreamByte(r->stream);
            if (label < 0) {
                failed = true;
                break;
            }
            if (label != 0xF9) {
                if (!SkipSubBlocks(r->stream)) failed = true;
                if (failed) break;
                continue;
            }
            uint8_t data[256] = {};
            int n;
            while ((n = ReadStreamByte(r->stream)) > 0) {
                if (ReadFileStream(r->stream, data, size_t(n)) != size_t(n)) break;
                if (n >= 4) {
                    disposal = data[0] >> 2;
                    delay = uint32_t(data[1]) | uint32_t(data[2]) << 8;
                    transparent = (data[0] & 1) ? data[3] : -1;
                }
            }
            if (n != 0) {
                failed = true;
                break;
            }
        }
        if (failed || TerminationSignal()) break;
        if (byte != 0x2C) {
            ok = true;
            break;
        }
        r->left = uint16_t(ReadStreamLE16(r->stream));
        r->top = uint16_t(ReadStreamLE16(r->stream));
        r->frameWidth = uint16_t(ReadStreamLE16(r->stream));
        r->frameHeight = uint16_t(ReadStreamLE16(r->stream));
        const int packed = ReadStreamByte(r->stream);
        if (packed < 0) break;
        if (target < 0) {
            const bool key = r->left == 0 && r->top == 0 && r->frameWidth >= r->width &&
                             r->frameHeight >= r->height && transparent < 0 && disposal != 3;
            if (!AddFrameEntry(r, delay, key, offset)) break;
        }
        r->palette = r->globalPalette;
        if (packed & 0x80) {
            ReadPalette(r->stream, r->localPalette, 2 << (packed & 7));
            r->palette = r->localPalette;
        }
        r->disposal = disposal;
        r->transparentIndex = transparent;
        if (r->nextFrame == 0 && transparent >= 0 && disposal == 2)
            FillRect(r, 0, 0, r->width, r->height, r->palette[transparent] & 0xFFFFFF);
        // The copy a frame restores is made when the first frame asks for it.
        if (disposal == 3 && r->canvas && !r->saved &&
            !(r->saved = static_cast<uint32_t*>(AllocBytes(uint64_t(r->width) * uint64_t(r->height) * 4, 0))))
            break;
        if (disposal == 3) CopyRect(r, r->saved, r->canvas);
        if (!DecodePixels(r, (packed & 0x40) != 0, tables)) break;
        ++r->nextFrame;
        if (r->nextFrame == target + 1) {
            ok = true;
            break;
        }
        DisposeGifFrame(r);
        offset = Tell(r->stream);
    }
    r->transparencyFlag = ok && r->transparentIndex >= 0 && r->loadTransparency;
    FreeHostMem(tables);
    return ok;
}

// The most pixels LZW codes can give from `bytes` bytes of data: the k-th
// code after a clear gives at most k pixels (each new string is one
// longer than the longest before it), and codes widen as the table fills.
uint64_t LzwMostPixels(uint64_t bytes, int minCodeSize) {
    uint64_t bits = bytes * 8, pixels = 0, codes = 0;
    int width = minCodeSize + 1;
    uint32_t next = (1u << minCodeSize) + 2;
    while (bits >= uint64_t(width)) {
        if (next >= uint32_t(kMaxCodes)) return pixels + bits / uint64_t(width) * codes;
        bits -= uint64_t(width);
        pixels += ++codes;
        if (codes < 2) continue;
        ++next;
        if ((next & ((1u << width) - 1)) == 0 && next < uint32_t(kMaxCodes)) ++width;
    }
    return pixels;
}

// The next frame from the stream's position: the pixels its codes could
// give at most, cut to its rectangle on the screen. False at the end of the
// frames (the trailer, the end of the file or a broken block).
bool NextFramePaint(vcFileStream* s, int32_t width, int32_t height, uint64_t* paint) {
    int byte;
    while ((byte = ReadStreamByte(s)) >= 0 && byte != 0x3B && byte != 0x2C)
        if (byte == 0x21 && (ReadStreamByte(s) < 0 || !SkipSubBlocks(s))) return false;
    uint8_t d[9];
    if (byte != 0x2C || ReadFileStream(s, d, 9) != 9) return false;
    if ((d[8] & 0x80) && SeekFileStream(s, 3 * (2 << (d[8] & 7)), SEEKMODE_CURRENT) < 0) return false;
    const int minSize = ReadStreamByte(s);
    if (minSize < 0) return false;
    uint64_t bytes = 0;
    for (int n; (n = ReadStreamByte(s)) > 0; bytes += uint64_t(n))
        if (SeekFileStream(s, n, SEEKMODE_CURRENT) < 0) return false;
    const int64_t left = d[0] | d[1] << 8, top = d[2] | d[3] << 8;
    const int64_t w = std::clamp<int64_t>(width - left, 0, d[4] | d[5] << 8);
    const int64_t h = std::clamp<int64_t>(height - top, 0, d[6] | d[7] << 8);
    *paint = std::min(LzwMostPixels(bytes, minSize > 8 ? 8 : minSize), uint64_t(w * h));
    return true;
}

// Whether the canvas pixels that the frames' data could not paint stay
// within the budget, summed over the frames from the stream's position:
// frame k shows at most what frames 0 to k could paint. A file without
// frames counts its canvas once.
bool UnpaintedWithinBudget(vcFileStream* s, int32_t width, int32_t height) {
    const uint64_t area = uint64_t(width) * uint64_t(height);
    uint64_t painted = 0, unpainted = 0, paint = 0;
    uint32_t frames = 0;
    for (; NextFramePaint(s, width, height, &paint); ++frames) {
        painted += paint;
        // Once the data could paint the whole screen, later frames add nothing.
        if (painted >= area) return unpainted <= kUnpaintedBudget;
        unpainted += area - painted;
        if (unpainted > kUnpaintedBudget) return false;
        if ((frames & 1023) == 1023 && TerminationSignal()) return false;
    }
    return (frames ? unpainted : area) <= kUnpaintedBudget;
}

void ResetCanvas(vcGifReader* r) {
    const uint32_t colour = r->stillMode && r->loadTransparency ? 0 : r->globalPalette[r->background] & 0xFFFFFF;
    FillRect(r, 0, 0, r->width, r->height, colour);
}

}  // namespace

vcGifReader* OpenGifReader(vcFileStream* stream, int32_t* outWidth, int32_t* outHeight, int32_t* outFrameCount,
                           int headerOnly, int stillMode, int loadTransparency) {
    auto* r = static_cast<vcGifReader*>(AllocHostMem(sizeof(vcGifReader), 1));
    if (!r) {
        CloseFileStream(stream);
        return nullptr;
    }
    r->stream = stream;
    r->stillMode = stillMode;
    r->loadTransparency = loadTransparency;
    r->transparentIndex = -1;
    uint8_t head[13] = {};
    bool ok = ReadFileStream(stream, head, 13) == 13 &&
              (std::memcmp(head, "GIF87", 5) == 0 || std::memcmp(head, "GIF89", 5) == 0);
    if (ok) {
        r->width = int32_t(head[6] | head[7] << 8);
        r->height = int32_t(head[8] | head[9] << 8);
        r->background = head[11];
        if (headerOnly) {
            if (outWidth) *outWidth = r->width;
            if (outHeight) *outHeight = r->height;
            ok = false;
        }
    }
    if (ok) {
        if (head[10] & 0x80) ReadPalette(stream, r->globalPalette, 2 << (head[10] & 7));
        r->palette = r->globalPalette;
        r->dataStart = Tell(stream);
        ok = r->width <= kMaxSide && r->height <= kMaxSide && UnpaintedWithinBudget(stream, r->width, r->height) &&
             SeekFileStream(stream, r->dataStart, SEEKMODE_BEGINNING) >= 0;
    }
    if (ok) {
        r->frames = static_cast<vcGifFrameEntry*>(AllocBytes(kFrameStep * sizeof(vcGifFrameEntry), 1));
        r->frameCapacity = kFrameStep;
        ok = r->frames != nullptr;
    }
    // The frames are read once to index them and check their codes; no
    // frame is shown yet, so their pixels go nowhere: the screen-sized
    // canvas is made when the first frame is asked for (every frame starts
    // from a key frame, which paints the whole screen, or from a new canvas).
    if (ok) ok = DecodeGifFrames(r, -1);
    if (!ok) {
        CloseGifReader(r);
        return nullptr;
    }
    r->frameCount = r->nextFrame;
    r->nextFrame = -1;
    if (outWidth) *outWidth = r->width;
    if (outHeight) *outHeight = r->height;
    if (outFrameCount) *outFrameCount = r->frameCount;
    return r;
}

uint32_t* LoadGifFrame(vcGifReader* r, int32_t frame, int32_t* outTransparency) {
    if (frame < 0 || frame >= r->frameCount) return nullptr;
    if (!r->canvas) {
        r->canvas = static_cast<uint32_t*>(AllocBytes(uint64_t(r->width) * uint64_t(r->height) * 4, 0));
        if (!r->canvas) return nullptr;
        r->nextFrame = -1;
    }
    if (r->nextFrame != frame) {
        int32_t key = frame;
        while (key >= 0 && !r->frames[key].keyFrame) --key;
        if (key >= 0) {
            r->nextFrame = key;
            SeekFileStream(r->stream, r->frames[key].offset, SEEKMODE_BEGINNING);
        } else {
            r->palette = r->globalPalette;
            ResetCanvas(r);
            r->nextFrame = 0;
            SeekFileStream(r->stream, r->dataStart, SEEKMODE_BEGINNING);
        }
    }
    if (!DecodeGifFrames(r, frame)) {
        // The canvas is in between: the next call starts afresh.
        r->nextFrame = -1;
        return nullptr;
    }
    auto* copy = static_cast<uint32_t*>(AllocBytes(uint64_t(r->width) * uint64_t(r->height) * 4, 0));
    if (!copy) {
        r->nextFrame = -1;
        return nullptr;
    }
    std::memcpy(copy, r->canvas, size_t(r->width) * size_t(r->height) * 4);
    DisposeGifFrame(r);
    if (outTransparency) *outTransparency = r->transparencyFlag;
    return copy;
}

uint32_t GetGifFrameDelay(vcGifReader* r, int32_t frame) {
    if (frame < 0 || frame >= r->frameCount) return 0;
    return r->frames[frame].delay * 10;
}

void CloseGifReader(vcGifReader* r) {
    if (!r) return;
    if (r->stream) CloseFileStream(r->stream);
    FreeHostMem(r->frames);
    FreeHostMem(r->canvas);
    FreeHostMem(r->saved);
    FreeHostMem(r);
}
