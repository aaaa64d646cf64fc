/*
 * Turns bytes into Base64 text and back, three bytes against four characters at a time. The
 * encoder hands each group to a Sink, which passes it to a VM buffer, to plain memory, or through
 * a block to a stream; the block needs a last Flush after the loop. The decoder looks characters
 * up in a table made at compile time from the encoder's own alphabet.
 */
#include "libs/dos/base64.h"

#include <array>

#include "core/vm/buffer.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/dos_library.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t INVALID = -1;
constexpr int8_t PAD = -2;  // "=": the value 0, and a padding mark in the last places

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Zero is the value of "A", so the unused places need a mark of their own.
    for (auto& v : table) v = INVALID;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    table['='] = PAD;
    return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Where encoded characters go: stream output is gathered into blocks, with
// the line breaks, and written in the library's I/O mode.
struct Sink {
    vcFileStream* stream;
    vcBuffer* buffer;
    char* memory;
    uint64_t* count;
    bool lineBreaks;
    bool carriageReturn;
    size_t column = 0;
    size_t used = 0;
    char block[4096] = {};

    // The block is empty afterwards even when the write fails; count grows only when the stream
    // took everything.
    bool Flush() {
        if (used == 0) return true;
        bool ok = WriteDosBytes(stream, block, used) == used;
        if (ok && count) *count += used;
        used = 0;
        return ok;
    }
    bool PutStream(char c) {
        if (used == sizeof block && !Flush()) return false;
        block[used++] = c;
        return true;
    }
    bool Put(const char* group, size_t n) {
        if (buffer) {
            AddBufferBytes(buffer, group, n);
            return true;
        }
        if (memory) {
            for (size_t i = 0; i < n; ++i) *memory++ = group[i];
            if (count) *count += n;
            return true;
        }
        for (size_t i = 0; i < n; ++i) {
            // The break waits until another character follows, so the text never ends in one: 54
            // bytes give 72 characters and no break, and a 55th byte puts a break before its
            // group.
            if (lineBreaks && column == BASE64_LINE_LENGTH) {
                if (carriageReturn && !PutStream('\r')) return false;
                if (!PutStream('\n')) return false;
                column = 0;
            }
            if (!PutStream(group[i])) return false;
            ++column;
        }
        return true;
    }
};

}  // namespace

vcErrorCode EncodeBase64(vcFileStream* stream, vcBuffer* buffer, char* memory, const void* source, size_t length,
                         uint64_t* count, int noLineBreaks) {
    Sink sink{stream, buffer, memory, count, !noLineBreaks, GetDosLibState()->useCarriageReturn != 0};
    const auto* in = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < length; i += 3) {
        size_t left = length - i;
        uint32_t b0 = in[i];
        uint32_t b1 = left > 1 ? in[i + 1] : 0;
        uint32_t b2 = left > 2 ? in[i + 2] : 0;
        // Absent bytes count as 0 and show as "=". The single byte 0x4D gives 0x4D >> 2 = 19 ("T")
        // and (0x4D & 3) << 4 = 16 ("Q"), so "TQ==".
        char group[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 3) << 4) | (b1 >> 4)],
                         left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=', left > 2 ? kAlphabet[b2 & 63] : '='};
        if (!sink.Put(group, 4)) return ERR_WRITE;
    }
    // Only stream output is held back in the block, so only it has a rest to write.
    if (!buffer && !memory && !sink.Flush()) return ERR_WRITE;
    return 0;
}

vcErrorCode DecodeBase64(const char* text, void* memory, vcBuffer* buffer, size_t length, size_t* count) {
    if (count) *count = 0;
    auto* out = static_cast<uint8_t*>(memory);
    size_t written = 0;
    int8_t group[4];
    int filled = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c < 33) continue;
        int8_t value = kDecode[c];
        if (value == INVALID) return ERR_BADBASE64;
        group[filled++] = value;
        if (filled < 4) continue;
        filled = 0;
        // Padding counts in the last two places only; elsewhere "=" is 0.
        size_t n = group[2] == PAD ? 1 : group[3] == PAD ? 2 : 3;
        // Packs four values of 6 bits into 24: "TWE=" is 19, 22, 4, 0, which makes 0x4D6100, and n
        // = 2 keeps 0x4D and 0x61.
        uint32_t bits = 0;
        for (int8_t v : group) bits = bits << 6 | static_cast<uint32_t>(v == PAD ? 0 : v);
        const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
        if (buffer) {
            AddBufferBytes(buffer, bytes, n);
        } else {
            // Only this branch moves written, so *count stays 0 when the VM buffer takes the
            // bytes.
            for (size_t k = 0; k < n; ++k) out[written++] = static_cast<uint8_t>(bytes[k]);
        }
        if (n < 3) break;
    }
    // A padded group leaves the loop with filled at 0, so this catches only text that ends inside
    // a group.
    if (filled != 0) return ERR_BADBASE64;
    if (count) *count = written;
    return 0;
}
