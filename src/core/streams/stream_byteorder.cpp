// Typed reads and writes in a fixed byte order, byte by byte. A byte past
// the end reads as -1, which sets all bits of the result.
#include "core/streams/file_stream.h"

namespace {

uint32_t Byte(vcFileStream* stream) {
    // The -1 becomes 0xFFFFFFFF, so even after a shift by 8 every bit from 8 upwards is set.
    return static_cast<uint32_t>(ReadStreamByte(stream));
}

}  // namespace

int16_t ReadStreamLE16(vcFileStream* stream) {
    // Each byte gets its own statement because the operands of | have no fixed order of
    // evaluation; two reads in one expression could swap the bytes.
    uint32_t low = Byte(stream);
    uint32_t high = Byte(stream);
    // The bytes 0x34 0x12 give 0x1234, and 0xFE 0xFF gives -2 through the signed cast.
    return static_cast<int16_t>(low | (high << 8));
}

int16_t ReadStreamBE16(vcFileStream* stream) {
    return static_cast<int16_t>(ReadStreamBE16U(stream));
}

uint16_t ReadStreamBE16U(vcFileStream* stream) {
    uint32_t high = Byte(stream);
    uint32_t low = Byte(stream);
    return static_cast<uint16_t>((high << 8) | low);
}

uint32_t ReadStreamLE32(vcFileStream* stream) {
    uint32_t b0 = Byte(stream);
    uint32_t b1 = Byte(stream);
    uint32_t b2 = Byte(stream);
    uint32_t b3 = Byte(stream);
    // The operands are unsigned, so a top byte of 0x80 or more shifts into bit 31 without signed
    // overflow.
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

uint32_t ReadStreamBE32(vcFileStream* stream) {
    uint32_t b0 = Byte(stream);
    uint32_t b1 = Byte(stream);
    uint32_t b2 = Byte(stream);
    uint32_t b3 = Byte(stream);
    return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

// The masks drop everything above bit 15, so -2 passed as 0xFFFFFFFE is stored as 0xFE 0xFF.
int WriteStreamLE16(vcFileStream* stream, uint32_t value) {
    WriteStreamByte(stream, value & 0xFF);
    return WriteStreamByte(stream, (value >> 8) & 0xFF);
}

int WriteStreamBE16(vcFileStream* stream, uint32_t value) {
    WriteStreamByte(stream, (value >> 8) & 0xFF);
    return WriteStreamByte(stream, value & 0xFF);
}

int WriteStreamLE32(vcFileStream* stream, uint32_t value) {
    WriteStreamByte(stream, value & 0xFF);
    WriteStreamByte(stream, (value >> 8) & 0xFF);
    WriteStreamByte(stream, (value >> 16) & 0xFF);
    return WriteStreamByte(stream, (value >> 24) & 0xFF);
}

int WriteStreamBE32(vcFileStream* stream, uint32_t value) {
    // 0x01020304 goes out as 01 02 03 04, the order ReadStreamBE32 puts together again.
    WriteStreamByte(stream, (value >> 24) & 0xFF);
    WriteStreamByte(stream, (value >> 16) & 0xFF);
    WriteStreamByte(stream, (value >> 8) & 0xFF);
    return WriteStreamByte(stream, value & 0xFF);
}
