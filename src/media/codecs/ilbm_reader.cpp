/*
 * Turns an IFF ILBM stream into 0x00RRGGBB pixels. LoadIlbmImage reads the header, the view mode
 * and the body into plane buffers, then PlanarToChunky gathers the plane bits into one byte a
 * pixel, which ChunkyToARGB or a HAM conversion maps through the palette; 24-plane pictures skip
 * that step and become colours directly. Chunks are found by a byte search that shares the
 * stream's position with the readers, so each search begins where the last read stopped and wraps
 * to the front when it runs out. Packed and raw bodies go through one template, ReadBody, and
 * PlaneRow fixes the buffer layout that PlanarToChunky expects.
 */
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"
#include "media/codecs/ilbm_codec.h"

namespace {

constexpr int64_t kFirstChunk = 12;  // after "FORM", the length and "ILBM"

// Sizes come in as 64-bit products, so an oversized picture is refused here before the value is
// narrowed to size_t. A size of 0 gives null too.
void* AllocBytes(uint64_t bytes, int clear) {
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return nullptr;
    return AllocHostMem(size_t(bytes), clear);
}

// One pass of the byte-wise search; *ranOut when the stream ended.
int SearchPass(vcFileStream* stream, const char* tag, bool restart, bool* ranOut) {
    *ranOut = false;
    // Without a restart the search goes on from the current position, which lets a later chunk be
    // found without rereading the front.
    if (restart || IsFileStreamAtEnd(stream)) SeekFileStream(stream, kFirstChunk, SEEKMODE_BEGINNING);
    uint8_t window[4];
    if (ReadFileStream(stream, window, 4) != 4) {
        *ranOut = true;
        return 0;
    }
    for (;;) {
        // The wanted tag is tested before the stop at "BODY", so a search for "BODY" itself
        // succeeds. For other tags the pass halts there, because pixel data may hold the same four
        // bytes by chance.
        if (std::memcmp(window, tag, 4) == 0) return 1;
        if (std::memcmp(window, "BODY", 4) == 0) return 0;
        const int b = ReadStreamByte(stream);
        if (b < 0) {
            *ranOut = true;
            return 0;
        }
        // Sliding by a single byte finds a tag at any offset, without relying on chunk lengths or
        // even alignment.
        std::memmove(window, window + 1, 3);
        window[3] = uint8_t(b);
    }
}

// The rows of a ByteRun1 (or raw) body: `rowAt` gives where plane p of
// row y goes.
template <typename RowAt>
int ReadBody(vcFileStream* stream, bool packed, int32_t rowBytes, int32_t height, int32_t planeCount, int32_t masking,
             RowAt rowAt) {
    // A control byte of 127 announces the longest literal, 128 bytes.
    uint8_t literal[128];
    for (int32_t y = 0; y < height; ++y) {
        // Polled once in 64 rows. An abort returns 0, which callers can't tell from a body that
        // ended early.
        if ((y & 63) == 0 && TerminationSignal()) return 0;
        // With masking 1 each line carries one more row behind its planes; index planeCount stands
        // for it.
        for (int32_t p = 0; p < planeCount + (masking == 1 ? 1 : 0); ++p) {
            const bool mask = p == planeCount;
            if (!packed) {
                if (mask) SeekFileStream(stream, rowBytes, SEEKMODE_CURRENT);
                else if (ReadFileStream(stream, rowAt(y, p), size_t(rowBytes)) != size_t(rowBytes)) return 0;
                continue;
            }
            uint8_t* row = mask ? nullptr : rowAt(y, p);
            // Runs are counted afresh for each plane row. A run longer than the row leaves `left`
            // negative, which ends the row, and the surplus is dropped: with 2 bytes left, a
            // control byte of 4 takes five literals from the stream, stores two and sets `left` to
            // -3.
            for (int32_t left = rowBytes; left > 0;) {
                const int control = ReadStreamByte(stream);
                // A body that ends early leaves pixels unread.
                if (control < 0) return 0;
                // Read as signed: 5 means six literal bytes follow, 0xFE is -2 and repeats the
                // next byte three times, and 0x80 (-128) does nothing.
                const int n = int8_t(control);
                if (n >= 0) {
                    if (mask) {
                        SeekFileStream(stream, n + 1, SEEKMODE_CURRENT);
                    } else {
                        // The whole literal is read even when only part of it fits, so that the
                        // stream stands on the next control byte.
                        if (ReadFileStream(stream, literal, size_t(n + 1)) != size_t(n + 1)) return 0;
                        const int take = n + 1 < left ? n + 1 : left;
                        std::memcpy(row + (rowBytes - left), literal, size_t(take));
                    }
                    left -= n + 1;
                } else if (n != -128) {
                    const int b = ReadStreamByte(stream);
                    if (b < 0) return 0;
                    const int count = -n + 1 < left ? -n + 1 : left;
                    if (!mask) std::memset(row + (rowBytes - left), b, size_t(count));
                    left -= -n + 1;
                }
            }
        }
    }
    return 1;
}

// Rows are padded to 16-bit words: a width of 17 gives 4 bytes, 320 gives 40.
int32_t RowBytes(int32_t width) { return 2 * ((width + 15) / 16); }

uint8_t* PlaneRow(uint8_t* planes, int32_t rowBytes, int32_t height, int32_t planeCount, int32_t y, int32_t p) {
    // PlanarToChunky computes the same addresses by itself, so a change of layout has to be made
    // in both places.
    if (planeCount <= 8) return planes + (int64_t(p) * height + y) * rowBytes;
    return planes + (int64_t(y) * planeCount + p) * rowBytes;
}

// The first 0xA8A8A8 + 15 k that no entry holds.
uint32_t UnusedColour(const uint32_t* palette) {
    // The loop must end: 256 entries can't block 257 different candidates. The last of these is
    // 0xA8B7A8, so the result stays within 24 bits.
    for (uint32_t c = 0xA8A8A8;; c += 15) {
        bool used = false;
        for (int i = 0; i < 256 && !used; ++i) used = palette[i] == c;
        if (!used) return c;
    }
}

}  // namespace

// If the first pass reached the end, the second starts again at offset 12; if it stopped at
// "BODY", the second carries on behind that tag. A chunk on either side of the current position
// can thus be found.
int FindIffChunk(vcFileStream* stream, const char* tag) {
    bool ranOut = false;
    if (SearchPass(stream, tag, false, &ranOut)) return 1;
    return SearchPass(stream, tag, ranOut, &ranOut);
}

int ReadIlbmBodyByteRun1(vcFileStream* stream, uint8_t* planes, uint32_t, int32_t width, int32_t height,
                         int32_t planeCount, int32_t masking) {
    const int32_t rowBytes = RowBytes(width);
    return ReadBody(stream, true, rowBytes, height, planeCount, masking,
                    [&](int32_t y, int32_t p) { return PlaneRow(planes, rowBytes, height, planeCount, y, p); });
}

int ReadIlbmBodyRaw(vcFileStream* stream, uint8_t* planes, int32_t width, int32_t height, int32_t planeCount,
                    int32_t masking) {
    const int32_t rowBytes = RowBytes(width);
    return ReadBody(stream, false, rowBytes, height, planeCount, masking,
                    [&](int32_t y, int32_t p) { return PlaneRow(planes, rowBytes, height, planeCount, y, p); });
}

void PlanarToChunky(const uint8_t* planes, int32_t width, int32_t height, int32_t planeCount, int32_t rowBytes,
                    void* out, int32_t outStride) {
    if (planeCount >= 1 && planeCount <= 8) {
        auto* chunky = static_cast<uint8_t*>(out);
        // Plane p supplies bit p of the pixel, and the leftmost pixel is the top bit of its byte:
        // x = 10 reads byte 1, bit 5. Rows of `out` are width bytes apart here; outStride counts
        // only for 24 planes.
        for (int32_t p = planeCount - 1; p >= 0; --p)
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = planes + (int64_t(p) * height + y) * rowBytes;
                uint8_t* dst = chunky + int64_t(y) * width;
                for (int32_t x = 0; x < width; ++x) dst[x] |= uint8_t(((row[x >> 3] >> (7 - (x & 7))) & 1) << p);
            }
        return;
    }
    if (planeCount != 24) return;
    for (int32_t y = 0; y < height; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + int64_t(y) * outStride);
        const uint8_t* rows = planes + int64_t(y) * 24 * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            for (int p = 0; p < 24; ++p) v |= uint32_t((rows[p * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
            // Planes 0 to 7 hold red, lowest bit first, so red gathers in the low byte of v and
            // has to change places with blue. Bits set in planes 0 to 7 alone give v = 0xFF and
            // the pixel 0xFF0000.
            dst[x] = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        }
    }
}

void ChunkyToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height) {
    for (int64_t i = 0; i < int64_t(width) * height; ++i) out[i] = palette[chunky[i]];
}

namespace {

// The two bits above the value choose what happens: 0 loads a palette colour, 1, 2 and 3 replace
// the blue, red or green of the pixel to the left. `shift` is the number of value bits, 4 for HAM6
// and 6 for HAM8.
void ConvertHam(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height,
                int shift) {
    const int valueBits = shift;
    const uint32_t valueMask = (1u << valueBits) - 1;
    for (int32_t y = 0; y < height; ++y) {
        // Each row starts from black, so no colour carries over from the end of the row above.
        uint32_t held = 0;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = chunky[int64_t(y) * width + x];
            // Moves the value to the top of an 8-bit channel. In HAM6, v = 0x1A has control 1 and
            // value 0xA, so a held 0x123456 becomes 0x1234A0.
            const uint32_t c = uint32_t(v & valueMask) << (8 - valueBits);
            switch (v >> valueBits) {
            case 0: held = palette[v] & 0xFFFFFF; break;
            case 1: held = (held & 0xFFFF00) | c; break;
            case 2: held = (held & 0x00FFFF) | c << 16; break;
            default: held = (held & 0xFF00FF) | c << 8;
            }
            out[int64_t(y) * width + x] = held;
        }
    }
}

}  // namespace

void ConvertHam6ToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height) {
    ConvertHam(chunky, out, palette, width, height, 4);
}

void ConvertHam8ToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height) {
    ConvertHam(chunky, out, palette, width, height, 6);
}

bool IlbmBodyFits(vcFileStream* stream, int32_t width, int32_t height, int32_t planeCount, int32_t masking,
                  int32_t compression) {
    // Computed in 64 bits: 320 x 200 with 5 planes and a mask is 1200 rows of 40 bytes, 48000 in
    // all.
    const uint64_t rows = uint64_t(height) * uint64_t(planeCount + (masking == 1 ? 1 : 0));
    return DeclaredFits(uint64_t(RowBytes(width)) * rows, StreamBytesLeft(stream),
                        compression == 0 ? CODING_STORED : CODING_BYTERUN1);
}

namespace {

// Owns the work buffers, so the early returns of LoadIlbmImage free what was allocated by then.
struct vcIlbmBuffers {
    uint32_t* pixels;
    uint8_t* planes;
    uint8_t* chunky;
    ~vcIlbmBuffers() {
        FreeHostMem(pixels);
        FreeHostMem(planes);
        FreeHostMem(chunky);
    }
};

}  // namespace

// On an error none of the outputs, nor the caller's palette, has been touched: they are written
// only once nothing can fail any more.
vcErrorCode LoadIlbmImage(vcFileStream* stream, int sizeOnly, uint32_t* callerPalette, int32_t penColour,
                          int wantPen1, int wantPen2, int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight,
                          uint32_t** outPixels, uint32_t** outPalette) {
    if (!FindIffChunk(stream, "BMHD")) return ERR_LOADPICTURE2;
    ReadStreamBE32(stream);
    // The declarators are evaluated in order, so width is read before height; the byte fields
    // below rely on the same rule.
    const int32_t width = ReadStreamBE16U(stream), height = ReadStreamBE16U(stream);
    if (sizeOnly) {
        *outWidth = width;
        *outHeight = height;
        return 0;
    }
    ReadStreamBE32(stream);
    const int planeCount = ReadStreamByte(stream), masking = ReadStreamByte(stream);
    const int compression = ReadStreamByte(stream);
    ReadStreamByte(stream);
    const uint32_t transparentColour = ReadStreamBE16U(stream);
    // Only these plane counts have a conversion: no picture of unwritten pixels.
    if (planeCount < 1 || (planeCount > 8 && planeCount != 24) || width < 1 || height < 1) return ERR_LOADPICTURE2;
    bool halfBrite = false, ham6 = false, ham8 = false;
    // Without this chunk the three mode flags stay false and the picture is treated as a plain
    // paletted one.
    if (planeCount < 24 && FindIffChunk(stream, "CAMG")) {
        ReadStreamBE32(stream);
        const uint32_t modes = ReadStreamBE32(stream);
        halfBrite = (modes & 0x80) != 0;
        if (modes & 0x800) (planeCount <= 6 ? ham6 : ham8) = true;
    }
    vcIlbmBuffers b{};
    const int32_t rowBytes = RowBytes(width);
    // The search for "CAMG" may have run far past the body; FindIffChunk wraps round, so "BODY" is
    // still found.
    if (!FindIffChunk(stream, "BODY")) return ERR_LOADPICTURE2;
    const uint32_t bodyLength = ReadStreamBE32(stream);
    // Checked before the allocations, so a short file that declares a huge picture costs no
    // memory.
    if (!IlbmBodyFits(stream, width, height, planeCount, masking, compression)) return ERR_LOADPICTURE2;
    b.pixels = static_cast<uint32_t*>(AllocBytes(uint64_t(width) * height * 4, 0));
    if (!b.pixels) return ERR_MEM;
    // Planes and chunky start zeroed because PlanarToChunky only ORs bits into the chunky buffer.
    // The pixels need no clearing, as the conversions write each of them.
    b.planes = static_cast<uint8_t*>(AllocBytes(uint64_t(rowBytes) * height * planeCount, 1));
    b.chunky = static_cast<uint8_t*>(AllocBytes(uint64_t(width) * height, 1));
    if (!b.planes || !b.chunky) return ERR_MEM;
    const int ok = compression == 0 ? ReadIlbmBodyRaw(stream, b.planes, width, height, planeCount, masking)
                                    : ReadIlbmBodyByteRun1(stream, b.planes, bodyLength, width, height, planeCount,
                                                           masking);
    if (!ok) return ERR_LOADPICTURE2;
    int32_t transparent = -1;
    uint32_t* paletteCopy = nullptr;
    if (planeCount > 8) {
        PlanarToChunky(b.planes, width, height, planeCount, rowBytes, b.pixels, width * 4);
    } else {
        PlanarToChunky(b.planes, width, height, planeCount, rowBytes, b.chunky, width);
        // The stream is behind the body now. A palette stored ahead of it is reached when the
        // search wraps to offset 12.
        if (!FindIffChunk(stream, "CMAP")) return ERR_LOADPICTURE2;
        const uint32_t registers = ReadStreamBE32(stream) / 3;
        uint32_t palette[256] = {};
        // Registers beyond 256 are read but dropped, and those a short chunk doesn't supply stay
        // black.
        for (uint32_t i = 0; i < registers; ++i) {
            uint8_t rgb[3] = {};
            if (ReadFileStream(stream, rgb, 3) != 3) break;
            if (i < 256) palette[i] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        }
        // Half-bright entries follow the stored ones, so 32 registers also fill 32 to 63. The mask
        // removes the bit each channel shifts into its neighbour: 0xFF8040 becomes 0x7F4020.
        if (halfBrite)
            for (uint32_t i = 0; i < registers && registers + i < 256; ++i)
                palette[registers + i] = (palette[i] >> 1) & 0x7F7F7F;
        if (ham6 || ham8) {
            (ham6 ? ConvertHam6ToARGB : ConvertHam8ToARGB)(b.chunky, b.pixels, palette, width, height);
        } else {
            // The caller's entries up to the first 0xFFFFFFFF are kept and the rest filled from
            // the file; the merged table then colours the pixels. No transparent colour is
            // reported in this case.
            if (callerPalette) {
                int first = 0;
                while (first < 256 && callerPalette[first] != 0xFFFFFFFF) ++first;
                for (int i = first; i < 256; ++i) callerPalette[i] = palette[i];
                std::memcpy(palette, callerPalette, sizeof palette);
            } else if (penColour != -1 || wantPen1 || wantPen2) {
                const uint32_t t = transparentColour;
                // A pen the palette does not have is no pen.
                if (t >= 256) {
                } else if (planeCount == 1 && !wantPen2) {
                    transparent = int32_t(palette[t]);
                    if (penColour != -1) palette[t == 0 ? 1 : 0] = uint32_t(penColour) & 0xFFFFFF;
                } else if ((masking == 2 || planeCount == 1) && (wantPen1 || wantPen2)) {
                    // The pen gets a colour no other entry has, so that comparing pixels with it
                    // matches this pen alone.
                    palette[t] = UnusedColour(palette);
                    transparent = int32_t(palette[t]);
                }
            }
            // Runs after the pen changes, so the pixels already carry the replaced colours.
            ChunkyToARGB(b.chunky, b.pixels, palette, width, height);
            if (outPalette) {
                // A failed copy isn't an error: the picture is still returned, with a null
                // palette.
                paletteCopy = static_cast<uint32_t*>(AllocHostMem(sizeof palette, 0));
                if (paletteCopy) std::memcpy(paletteCopy, palette, sizeof palette);
            }
        }
    }
    *outPixels = b.pixels;
    // Ownership passes to the caller; clearing the pointer keeps the destructor from freeing the
    // picture.
    b.pixels = nullptr;
    *outWidth = width;
    *outHeight = height;
    if (outTransparent) *outTransparent = transparent;
    if (outPalette) *outPalette = paletteCopy;
    return 0;
}
