/*
 * Writes an animated GIF frame by frame. BeginGifFile makes the writer and puts out the header,
 * WriteGifFrame adds a control block, a rectangle, its colour table and its LZW data, and
 * FinishGifFile ends the file and frees the writer. Between frames the writer carries the indexes
 * of a kept frame and the last palette, against which an optimised frame is cut down to the
 * rectangle that changed.
 */
#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/gif_codec.h"

struct vcGifWriter {
    vcFileStream* stream;
    int32_t width, height;
    int32_t framesWritten;
    // Indexes of the last frame written with keepPrevious, as they were before blanking; null
    // until there is one.
    uint8_t* previous;
    // An optimised frame's rectangle before blanking, its rows packed rw apart; sized for the
    // largest rectangle, the whole picture.
    uint8_t* work;
    uint32_t previousPalette[256];
    vcErrorCode failed;  // the first failed write
};

namespace {

constexpr int kHashSize = 5003;
constexpr int kMaxCodes = 4096;
constexpr int kBlockBytes = 254;

// After a failed write nothing more goes out, so the first error stays and callers need not test
// every call.
void Put(vcGifWriter* w, const void* bytes, size_t n) {
    if (!w->failed && WriteFileStream(w->stream, bytes, n) != n) w->failed = ERR_WRITE;
}
void PutByte(vcGifWriter* w, int byte) {
    const uint8_t b = uint8_t(byte);
    Put(w, &b, 1);
}
void PutLE16(vcGifWriter* w, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(w, b, 2);
}

struct vcHashEntry {
    int16_t code;  // -1: free
    int16_t prefix;
    uint8_t byte;
};

struct vcLzwEncoder {
    vcGifWriter* writer;
    vcHashEntry table[kHashSize];
    uint8_t block[kBlockBytes];
    int blockLength;
    uint32_t bits;
    int count;
    int width;

    // Packs codes lowest bit first. At most 7 bits wait from the code before, so with a 12-bit
    // code bits holds 19 and cannot overflow.
    void Code(int code) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            Byte(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    void Byte(uint8_t b) {
        block[blockLength++] = b;
        if (blockLength == kBlockBytes) Flush();
    }
    void Flush() {
        // An empty block must not go out: its length byte of 0 would end the frame's data early.
        if (!blockLength) return;
        PutByte(writer, blockLength);
        Put(writer, block, size_t(blockLength));
        blockLength = 0;
    }
};

// Where the string {prefix, byte} is or would go.
int Probe(const vcHashEntry* table, int prefix, uint8_t byte) {
    // One subtraction is enough: prefix 4095 with byte 255 gives 8175, which becomes slot 3172.
    int h = prefix + (int(byte) << 4);
    if (h > kHashSize - 1) h -= kHashSize;
    // The table size is prime, so any step from 1 to 5002 visits every slot, and with fewer than
    // 4096 strings stored the search always meets a free one.
    const int step = h == 0 ? 1 : kHashSize - h;
    while (table[h].code >= 0 && (table[h].prefix != prefix || table[h].byte != byte)) {
        h -= step;
        if (h < 0) h += kHashSize;
    }
    return h;
}

// The rectangle's indexes, row by row, as LZW data sub-blocks.
void Compress(vcLzwEncoder* e, const uint8_t* pixels, int32_t stride, int32_t rw, int32_t rh, int codeSize) {
    const int clear = 1 << codeSize, end = clear + 1;
    auto reset = [&] {
        for (vcHashEntry& entry : e->table) entry.code = -1;
        e->width = codeSize + 1;
    };
    reset();
    int nextFree = clear + 2;
    // Runs after a code is written and before the next string is stored, because a decoder's table
    // is one string behind. With codeSize 2, strings 6 and 7 are stored after the first two data
    // codes; the third still takes 3 bits, then nextFree is 8 and the width becomes 4. At 12 bits
    // the limit of 4096 is never passed, so codes never reach 13.
    auto widthCheck = [&] {
        const int largest = e->width == 12 ? kMaxCodes : (1 << e->width) - 1;
        if (nextFree > largest) ++e->width;
    };
    e->Code(clear);
    int prefix = pixels[0];
    for (int64_t i = 1; i < int64_t(rw) * rh; ++i) {
        // i counts the rectangle's pixels, while rows lie stride apart: with rw 3 and stride 10, i
        // = 4 is row 1, column 1, index 11.
        const uint8_t c = pixels[(i / rw) * stride + i % rw];
        const int h = Probe(e->table, prefix, c);
        if (e->table[h].code >= 0) {
            prefix = e->table[h].code;
            continue;
        }
        e->Code(prefix);
        widthCheck();
        // Code 4095 is taken. The clear code still goes out at 12 bits, so reset must follow it;
        // the string just met is not stored.
        if (nextFree > kMaxCodes - 1) {
            e->Code(clear);
            reset();
            nextFree = clear + 2;
        } else {
            e->table[h] = {int16_t(nextFree++), int16_t(prefix), c};
        }
        prefix = c;
    }
    // The last string is still pending here, and it may widen the end code that follows.
    e->Code(prefix);
    widthCheck();
    e->Code(end);
    if (e->count > 0) e->Byte(uint8_t(e->bits));
    e->Flush();
    PutByte(e->writer, 0);
}

}  // namespace

vcErrorCode BeginGifFile(const char* fileName, int32_t width, int32_t height, vcGifWriter** outWriter) {
    // Sides the header cannot hold are never cut to 16 bits.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return ERR_WRONGUSAGE;
    auto* w = static_cast<vcGifWriter*>(AllocHostMem(sizeof(vcGifWriter), 1));
    if (!w) return ERR_MEM;
    w->stream = OpenFileStream(fileName, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
    if (!w->stream) {
        FreeHostMem(w);
        SetErrorString(fileName);
        return ERR_WRITEFILE;
    }
    w->width = width;
    w->height = height;
    w->work = static_cast<uint8_t*>(AllocHostMem(size_t(width) * size_t(height), 0));
    if (!w->work) {
        CloseFileStream(w->stream);
        FreeHostMem(w);
        return ERR_MEM;
    }
    Put(w, "GIF89a", 6);
    PutLE16(w, uint32_t(width));
    PutLE16(w, uint32_t(height));
    // 0xF7 announces a global table of 256 entries, which the 768 bytes below must fill exactly.
    const uint8_t screen[3] = {0xF7, 0, 0};
    Put(w, screen, 3);
    // Every frame has its own table: this one only carries a greeting.
    uint8_t table[768] = "Amiga rules!";
    Put(w, table, sizeof table);
    *outWriter = w;
    return 0;
}

vcErrorCode WriteGifFrame(vcGifWriter* w, uint8_t* pixels, int32_t width, int32_t height, uint32_t delayMs,
                          uint32_t* palette, int32_t colors, int32_t transparent, int optimise, int keepPrevious) {
    if (width != w->width || height != w->height) return ERR_WRONGUSAGE;
    if (colors < 2) colors = 2;
    if (colors > 256) colors = 256;
    // The colour search below runs over all 256 entries, and the table written is rounded up to a
    // power of two: 5 colours give 3 bits and 8 entries, the last three white.
    for (int i = colors; i < 256; ++i) palette[i] = 0xFFFFFFFF;
    int bits = 1;
    while (colors > (1 << bits)) ++bits;
    auto* encoder = static_cast<vcLzwEncoder*>(AllocHostMem(sizeof(vcLzwEncoder), 1));
    if (!encoder) return ERR_MEM;
    encoder->writer = w;
    // Disposal sits from bit 2 up: 4 leaves the frame in place for the next to paint over, 8
    // clears its rectangle afterwards.
    int packed = transparent == -1 ? 4 : 8;
    if (transparent != -1 || (keepPrevious && optimise)) packed |= 1;
    const uint8_t control[8] = {0x21, 0xF9, 0x04, uint8_t(packed), uint8_t(delayMs / 10), uint8_t(delayMs / 10 >> 8),
                                uint8_t(transparent == -1 ? colors - 1 : transparent), 0};
    Put(w, control, sizeof control);
    if (w->framesWritten == 0) {
        // The loop count of 0 means endless repetition. The length is given because the bytes
        // contain zeros.
        Put(w, "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }
    int32_t left = 0, top = 0, rw = width, rh = height;
    const bool optimised = w->previous && optimise && transparent == -1;
    if (optimised) {
        // Caches, for each old index, the first new index of the same colour: -2 is not looked up
        // yet, -1 is no match. A pixel using a later duplicate of that colour counts as changed,
        // which only enlarges the rectangle.
        int32_t found[256];
        for (int32_t& f : found) f = -2;
        auto unchanged = [&](int64_t i) {
            const uint8_t p = w->previous[i];
            if (found[p] == -2) {
                found[p] = -1;
                for (int j = 0; j < 256 && found[p] < 0; ++j)
                    if (palette[j] == w->previousPalette[p]) found[p] = j;
            }
            return found[p] == pixels[i];
        };
        int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (!unchanged(int64_t(y) * width + x)) {
                    if (x < x0) x0 = x;
                    if (x > x1) x1 = x;
                    if (y < y0) y0 = y;
                    if (y > y1) y1 = y;
                }
        // Nothing changed, but a frame needs a pixel and Compress reads the first one
        // unconditionally, so a tiny rectangle at the top left stands in.
        if (x1 < 0) {
            rw = width > 1 ? 2 : 1;
            rh = 1;
        } else {
            left = x0, top = y0, rw = x1 - x0 + 1, rh = y1 - y0 + 1;
        }
        // The true indexes are saved to work before the row is blanked; previous is rebuilt from
        // them below. Here colours are compared directly, so duplicates match too.
        for (int32_t y = 0; y < rh; ++y) {
            uint8_t* row = pixels + int64_t(top + y) * width + left;
            std::memcpy(w->work + int64_t(y) * rw, row, size_t(rw));
            const uint8_t* before = w->previous + int64_t(top + y) * width + left;
            for (int32_t x = 0; x < rw; ++x)
                if (w->previousPalette[before[x]] == palette[row[x]]) row[x] = uint8_t(colors - 1);
        }
    }
    PutByte(w, 0x2C);
    PutLE16(w, uint32_t(left));
    PutLE16(w, uint32_t(top));
    PutLE16(w, uint32_t(rw));
    PutLE16(w, uint32_t(rh));
    // Bit 7 marks a local table, and the low bits hold its size: bits 3 stores 2, for 8 entries.
    PutByte(w, 0x80 | (bits - 1));
    for (int i = 0; i < (1 << bits); ++i) {
        const uint8_t rgb[3] = {uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])};
        Put(w, rgb, 3);
    }
    // GIF allows no code size below 2, even for a two-colour table.
    const int codeSize = bits < 2 ? 2 : bits;
    PutByte(w, codeSize);
    Compress(encoder, pixels + int64_t(top) * width + left, width, rw, rh, codeSize);
    FreeHostMem(encoder);
    ++w->framesWritten;
    if (keepPrevious) {
        if (!w->previous) {
            w->previous = static_cast<uint8_t*>(AllocHostMem(size_t(width) * size_t(height), 0));
            if (!w->previous) return ERR_MEM;
        }
        // Pixels outside the changed rectangle kept their colour under this
        // frame's palette: their indexes are this frame's, like the rest.
        if (optimised) std::memcpy(w->previous, pixels, size_t(width) * size_t(height));
        // Blanking has overwritten the rectangle in pixels, so an optimised frame takes it from
        // work; otherwise the rectangle is the whole picture, untouched.
        for (int32_t y = 0; y < rh; ++y) {
            const uint8_t* from = optimised ? w->work + int64_t(y) * rw : pixels + int64_t(top + y) * width + left;
            std::memcpy(w->previous + int64_t(top + y) * width + left, from, size_t(rw));
        }
    }
    std::memcpy(w->previousPalette, palette, sizeof w->previousPalette);
    return w->failed;
}

vcErrorCode FinishGifFile(vcGifWriter* w, vcErrorCode err) {
    if (!w) return err;
    // The trailer goes out before failed is read, so its own write error is reported too. The
    // caller's error takes precedence over a failed write.
    if (!err) PutByte(w, 0x3B);
    if (!err) err = w->failed;
    err = FinishFileStream(w->stream, err);
    FreeHostMem(w->previous);
    FreeHostMem(w->work);
    FreeHostMem(w);
    return err;
}
