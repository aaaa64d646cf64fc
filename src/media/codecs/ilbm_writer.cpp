/*
 * Writes 0x00RRGGBB pixels as a 24-plane ILBM file. SaveIlbmImage puts out the headers with zero
 * lengths, splits the picture into bit planes in memory, packs it row by row with PackRow, and
 * then seeks back to fill in the two lengths. vcIlbmOut remembers the first failure and turns
 * later writes and seeks into no-ops, so the error is collected once at the end.
 */
#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "media/codecs/ilbm_codec.h"

namespace {

// Inside a literal a repeat must be this long to be split off; at the start of one, two equal
// bytes are enough.
constexpr int kMinRun = 3;
constexpr int kMaxRun = 128;
constexpr int kMaxLiteral = 128;

// A stream that keeps its first failed write or seek.
struct vcIlbmOut {
    vcFileStream* stream;
    vcErrorCode failed;
    void Put(const void* bytes, size_t n) {
        if (!failed && WriteFileStream(stream, bytes, n) != n) failed = ERR_WRITE;
    }
    void BE32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        Put(b, 4);
    }
    void BE16(uint32_t v) {
        const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        Put(b, 2);
    }
    void Seek(int64_t at) {
        if (!failed && SeekFileStream(stream, at, SEEKMODE_BEGINNING) < 0) failed = ERR_WRITE;
    }
};

// ByteRun1 of one row into `out`; the packed size.
size_t PackRow(const uint8_t* row, int32_t size, uint8_t* out) {
    // A run may reach kMaxRun + 1 bytes past a literal start below kMaxLiteral.
    uint8_t buf[kMaxLiteral + kMaxRun + 2];
    size_t used = 0;
    auto dump = [&](int n) {
        // A literal of n bytes is announced by n - 1, so 128 gives 127.
        out[used++] = uint8_t(n - 1);
        std::memcpy(out + used, buf, size_t(n));
        used += size_t(n);
    };
    auto run = [&](int n, uint8_t c) {
        // Three repeats are coded 0xFE and 128 are coded 0x81. A count of 129 would give 0x80,
        // which readers skip as a no-op, hence kMaxRun.
        out[used++] = uint8_t(-(n - 1));
        out[used++] = c;
    };
    bool repeating = false;
    // `start` is the index in buf where the latest stretch of equal bytes begins; the bytes before
    // it are pending literals. The row 1 2 3 3 3 reaches count 5 with start 2, dumps 01 01 02 and
    // ends with the run FE 03.
    int count = 1, start = 0;
    uint8_t last = buf[0] = row[0];
    for (int32_t i = 1; i < size; ++i) {
        const uint8_t c = row[i];
        buf[count++] = c;
        if (!repeating) {
            // The literal is full without c, so c opens the next one.
            if (count > kMaxLiteral) {
                dump(count - 1);
                buf[0] = c;
                count = 1;
                start = 0;
            } else if (c == last) {
                if (count - start >= kMinRun) {
                    if (start > 0) dump(start);
                    repeating = true;
                } else if (start == 0) {
                    repeating = true;
                }
            } else {
                start = count - 1;
            }
        } else if (c != last || count - start > kMaxRun) {
            // The run leaves out c, which either differs or would be byte 129, and c starts a new
            // literal.
            run(count - 1 - start, last);
            buf[0] = c;
            count = 1;
            start = 0;
            repeating = false;
        }
        last = c;
    }
    // Whatever is still pending belongs to this row; a run never crosses into the next.
    if (repeating) run(count - start, last);
    else dump(count);
    return used;
}

}  // namespace

vcErrorCode SaveIlbmImage(const char* fileName, const uint32_t* pixels, int32_t width, int32_t height) {
    // Sides the header cannot hold are never cut to 16 bits.
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return ERR_WRONGUSAGE;
    vcIlbmOut out{OpenFileStream(fileName, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr), 0};
    if (!out.stream) {
        SetErrorString(fileName);
        return ERR_WRITEFILE;
    }
    out.Put("FORM", 4);
    out.BE32(0);
    out.Put("ILBMBMHD", 8);
    out.BE32(20);
    out.BE16(uint32_t(width));
    out.BE16(uint32_t(height));
    out.BE32(0);
    // 24 planes, no masking, ByteRun1 compression and a pad byte.
    const uint8_t fields[4] = {24, 0, 1, 0};
    out.Put(fields, 4);
    out.BE16(0);
    const uint8_t aspect[2] = {1, 1};
    out.Put(aspect, 2);
    out.BE16(uint32_t(width));
    out.BE16(uint32_t(height));
    out.Put("BODY", 4);
    out.BE32(0);
    const int32_t rowBytes = 2 * ((width + 15) / 16);
    const uint64_t planeBytes = uint64_t(rowBytes) * uint64_t(height);
    // A picture whose planes would exceed INT32_MAX bytes ends as ERR_MEM. The buffer is zeroed
    // because the loop below only sets bits.
    auto* planes = planeBytes * 24 <= uint64_t(INT32_MAX)
                       ? static_cast<uint8_t*>(AllocHostMem(size_t(planeBytes * 24), 1))
                       : nullptr;
    // The worst case is a one-byte literal, which packs to two bytes, so twice the row is enough.
    auto* packed = static_cast<uint8_t*>(AllocHostMem(size_t(rowBytes) * 2 + 4, 0));
    vcErrorCode err = 0;
    if (!planes || !packed) err = ERR_MEM;
    uint64_t body = 0;
    if (!err) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p = pixels[int64_t(y) * width + x];
                // Red goes to planes 0 to 7, green to 8 to 15 and blue to 16 to 23, lowest bit
                // first: a green of 1 sets a bit in plane 8 only.
                const uint32_t rgb[3] = {p >> 16 & 255, p >> 8 & 255, p & 255};
                for (int c = 0; c < 3; ++c)
                    for (int bit = 0; bit < 8; ++bit)
                        if (rgb[c] >> bit & 1)
                            planes[(uint64_t(c * 8 + bit) * height + y) * rowBytes + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            }
        // The planes lie one after another in memory, but the file wants the 24 rows of a line
        // together, each packed on its own.
        for (int32_t y = 0; y < height && !out.failed; ++y)
            for (int p = 0; p < 24; ++p) {
                const size_t n = PackRow(planes + (uint64_t(p) * height + y) * rowBytes, rowBytes, packed);
                out.Put(packed, n);
                body += n;
            }
        // IFF chunks take an even number of bytes. The pad counts in the FORM length but not in
        // the BODY length.
        if (body & 1) out.Put("", 1);
        // The BODY length lies at 44: 12 bytes up to "ILBM", 28 for the BMHD chunk and 4 for the
        // tag. The FORM length leaves out its own first 8 bytes, hence body + 40.
        out.Seek(44);
        out.BE32(uint32_t(body));
        out.Seek(4);
        out.BE32(uint32_t(body + 40 + (body & 1)));
        err = out.failed;
    }
    FreeHostMem(planes);
    FreeHostMem(packed);
    return FinishFileStream(out.stream, err);
}
