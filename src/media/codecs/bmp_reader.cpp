#include "media/codecs/bmp_reader.h"

#include <bit>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"

namespace {

constexpr int kPaletteOffset = 54;
constexpr uint32_t kBitFields = 3;
// RLE8 codes at most 255 pixels with one 2-byte run.
constexpr vcDensestCoding CODING_RLE8 = {255, 2};

struct vcBmpHeader {
    uint32_t fileSize, dataOffset;
    int32_t width, height;
    uint32_t bits, compression, colorsUsed;
    // Red, green and blue of a 16-bit pixel: X1R5G5B5 unless the file gives
    // its bit fields.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
};

// The channel of a 16-bit pixel under its mask, the mask's top bit moved
// to bit 7 (5-6-5 gives red (v >> 8) & 0xF8, and so on).
uint32_t MaskedChannel(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    const int top = 31 - std::countl_zero(mask);
    const uint32_t bits = v & mask;
    return (top >= 7 ? bits >> (top - 7) : bits << (7 - top)) & 0xFF;
}

// Allocation in 64 bits; sizes come from the file.
void* AllocZeroed(uint64_t bytes) {
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return nullptr;
    return AllocHostMem(size_t(bytes), 1);
}

// RLE8 into the index buffer; rows the data does not reach stay 0.
void DecodeRle8(vcFileStream* stream, const vcBmpHeader& h, uint8_t* index) {
    int64_t remaining = int64_t(h.fileSize) - int64_t(h.dataOffset);
    if (remaining <= 0) return;
    const int64_t lineBytes = (int64_t(h.width) + 3) & ~int64_t(3);
    auto* line = static_cast<uint8_t*>(AllocZeroed(uint64_t(lineBytes)));
    if (!line) return;
    int64_t row = h.height - 1, x = 0;
    auto store = [&] {
        if (row >= 0 && row < h.height) std::memcpy(index + row * h.width, line, size_t(h.width));
        std::memset(line, 0, size_t(lineBytes));
    };
    auto next = [&]() -> int {
        --remaining;
        const int b = ReadStreamByte(stream);
        return b < 0 ? 0 : b;
    };
    while (remaining > 0 && row >= 0 && !IsFileStreamAtEnd(stream)) {
        const int n = next(), b = next();
        if (n > 0) {
            for (int i = 0; i < n && x < lineBytes; ++i) line[x++] = uint8_t(b);
        } else if (b == 0) {
            store();
            --row;
            x = 0;
        } else if (b == 1) {
            store();
            break;
        } else if (b == 2) {
            const int dx = next(), dy = next();
            if (dy > 0) {
                store();
                row -= dy;
            }
            x += dx;
            if (x > lineBytes) x = lineBytes;
        } else {
            for (int i = 0; i < b; ++i) {
                const int v = next();
                if (x < lineBytes) line[x++] = uint8_t(v);
            }
            if (b & 1) next();
        }
    }
    FreeHostMem(line);
}

// The pixel data behind the data offset can fill the declared picture:
// every row stored (the last one maybe without its padding), or RLE8 runs.
bool DataFillsPicture(vcFileStream* stream, const vcBmpHeader& h) {
    const int64_t size = GetFileStreamSize(stream);
    const int64_t left = size < 0 ? -1 : size > int64_t(h.dataOffset) ? size - int64_t(h.dataOffset) : 0;
    const uint64_t w = uint64_t(h.width), rows = uint64_t(h.height);
    if (h.bits == 8 && h.compression == 1) return DeclaredFits(w * rows, left, CODING_RLE8);
    const uint64_t rowBytes = ((w * h.bits + 31) / 32) * 4;
    return DeclaredFits(rowBytes * (rows - 1) + (w * h.bits + 7) / 8, left, CODING_STORED);
}

// Plain rows of 1, 4, 8, 16 (by the header's masks) or 24 bits; rows padded to 4 bytes, the first
// row in the file being the bottom one. Index depths fill `index`, the
// others `pixels`.
void DecodeRows(vcFileStream* stream, const vcBmpHeader& h, uint8_t* index, uint32_t* pixels, uint8_t* row) {
    const int64_t w = h.width;
    const int64_t rowBytes = ((w * h.bits + 31) / 32) * 4;
    for (int64_t y = h.height - 1; y >= 0; --y) {
        if ((y & 255) == 0 && TerminationSignal()) return;
        if (ReadFileStream(stream, row, size_t(rowBytes)) != size_t(rowBytes)) return;
        uint8_t* outIndex = index ? index + y * w : nullptr;
        uint32_t* out = pixels + y * w;
        for (int64_t x = 0; x < w; ++x) {
            switch (h.bits) {
            case 1: outIndex[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: outIndex[x] = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4; break;
            case 8: outIndex[x] = row[x]; break;
            case 16: {
                const uint32_t v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
                out[x] = MaskedChannel(v, h.masks[0]) << 16 | MaskedChannel(v, h.masks[1]) << 8 |
                         MaskedChannel(v, h.masks[2]);
                break;
            }
            default: out[x] = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
            }
        }
    }
}

}  // namespace

bool BmpHeaderSize(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight) {
    if (width < 0 || height == INT32_MIN) return false;
    *outWidth = width;
    *outHeight = height < 0 ? -height : height;
    return true;
}

vcErrorCode LoadBmpImage(vcFileStream* stream, int sizeOnly, int32_t* outWidth, int32_t* outHeight,
                         uint32_t** outPixels) {
    uint8_t signature[2];
    if (ReadFileStream(stream, signature, 2) != 2) return ERR_READ;
    vcBmpHeader h{};
    h.fileSize = ReadStreamLE32(stream);
    ReadStreamLE32(stream);
    h.dataOffset = ReadStreamLE32(stream);
    ReadStreamLE32(stream);
    h.width = int32_t(ReadStreamLE32(stream));
    h.height = int32_t(ReadStreamLE32(stream));
    ReadStreamLE16(stream);
    h.bits = uint16_t(ReadStreamLE16(stream));
    h.compression = ReadStreamLE32(stream);
    for (int i = 0; i < 3; ++i) ReadStreamLE32(stream);
    h.colorsUsed = ReadStreamLE32(stream);
    if (signature[0] != 'B' || signature[1] != 'M') return ERR_LOADPICTURE2;
    if (sizeOnly) {
        int32_t w = 0, rows = 0;
        if (!BmpHeaderSize(h.width, h.height, &w, &rows)) return ERR_LOADPICTURE2;
        if (outWidth) *outWidth = w;
        if (outHeight) *outHeight = rows;
        return 0;
    }
    // Every pixel must come from the file: no depth left undecoded.
    const bool known = h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24;
    if (h.height < 1 || h.width < 1 || !known || !DataFillsPicture(stream, h)) return ERR_LOADPICTURE2;
    const uint64_t count = uint64_t(h.width) * uint64_t(h.height);
    auto* pixels = static_cast<uint32_t*>(AllocZeroed(count * 4));
    if (!pixels) return ERR_MEM;
    uint8_t* index = nullptr;
    uint32_t palette[256] = {};
    if (h.bits <= 8) {
        index = static_cast<uint8_t*>(AllocZeroed(count));
        if (!index) {
            FreeHostMem(pixels);
            return ERR_MEM;
        }
        SeekFileStream(stream, kPaletteOffset, SEEKMODE_BEGINNING);
        const uint32_t entries = h.colorsUsed ? h.colorsUsed : 1u << h.bits;
        for (uint32_t i = 0; i < entries && !IsFileStreamAtEnd(stream); ++i) {
            uint8_t bgrx[4] = {};
            ReadFileStream(stream, bgrx, 4);
            if (i < 256) palette[i] = uint32_t(bgrx[2]) << 16 | uint32_t(bgrx[1]) << 8 | bgrx[0];
        }
    }
    if (h.bits == 16 && h.compression == kBitFields) {
        // The masks follow the 40-byte header (and lie there in the longer ones).
        SeekFileStream(stream, kPaletteOffset, SEEKMODE_BEGINNING);
        for (uint32_t& mask : h.masks) mask = ReadStreamLE32(stream);
    }
    SeekFileStream(stream, h.dataOffset, SEEKMODE_BEGINNING);
    vcErrorCode err = 0;
    if (h.bits == 8 && h.compression == 1) {
        DecodeRle8(stream, h, index);
    } else {
        auto* row = static_cast<uint8_t*>(AllocZeroed(((uint64_t(h.width) * h.bits + 31) / 32) * 4));
        if (row) DecodeRows(stream, h, index, pixels, row);
        else err = ERR_MEM;
        FreeHostMem(row);
    }
    // Rows left undecoded for a termination signal are no picture.
    if (!err && TerminationSignal()) err = ERR_USERABORT;
    if (index) {
        for (uint64_t i = 0; i < count; ++i) pixels[i] = palette[index[i]];
        FreeHostMem(index);
    }
    if (err) {
        FreeHostMem(pixels);
        return err;
    }
    *outPixels = pixels;
    if (outWidth) *outWidth = h.width;
    if (outHeight) *outHeight = h.height;
    return 0;
}
