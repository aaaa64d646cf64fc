/*
 * Serializes a vcAsmChunk to VCB bytes, field by field in the order the reader consumes them.
 * ChunkWriter appends to out_: Write emits the header, then Proto emits the main function and
 * recurses into nested ones between the constants and the code. Byte order and string-size width
 * come from the chunk itself, so a chunk that was read goes back out in its own layout.
 */
#include "vcasm/chunk.h"

#include <cstring>

namespace {

// Test number of the header: 31415926.535897933.
constexpr uint64_t TEST_NUMBER_BITS = 0x417DF5E7689309B6ull;

class ChunkWriter {
public:
    explicit ChunkWriter(const vcAsmChunk& chunk) : chunk_(chunk) {}

    std::string Write() {
        out_ += "\x1B" "VCB";
        Byte(chunk_.bigEndian ? 0 : 1);
        for (int b : {4, chunk_.sizeWidth, 4, 6, 8, 9, 9, 8}) Byte(uint8_t(b));
        Scalar(TEST_NUMBER_BITS, 8);
        Proto(chunk_.main);
        // Moving out_ away makes a writer good for one Write call.
        return std::move(out_);
    }

private:
    void Byte(uint8_t b) { out_.push_back(char(b)); }

    // Every multi-byte scalar goes out in the chunk's announced order.
    void Scalar(uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            int shift = chunk_.bigEndian ? 8 * (width - 1 - i) : 8 * i;
            Byte(uint8_t(v >> shift));
        }
    }
    // Keeps the low 32 bits, so -1 goes out as 0xFFFFFFFF and reads back as -1.
    void Int(int64_t v) { Scalar(uint64_t(uint32_t(int32_t(v))), 4); }
    void Count(size_t n) { Int(int64_t(n)); }

    void String(const std::string& s) {
        // The size includes the NUL written below: "abc" is stored as size 4.
        Scalar(uint32_t(s.size() + 1), chunk_.sizeWidth);
        out_ += s;
        Byte(0);
    }

    void Proto(const vcAsmProto& p) {
        // An absent source is size 0, while a present empty one is size 1 and a NUL; hasSource
        // keeps them apart.
        if (p.hasSource) String(p.source);
        else Scalar(0, chunk_.sizeWidth);
        Int(p.lineDefined);
        Byte(p.numUpvalues);
        Byte(p.numParams);
        Byte(p.varargFlag);
        Byte(p.maxStack);
        Count(p.lineInfo.size());
        for (int32_t line : p.lineInfo) Int(line);
        Count(p.locals.size());
        for (const vcAsmLocal& local : p.locals) {
            String(local.name);
            Int(local.startPc);
            Int(local.endPc);
        }
        Count(p.upvalueNames.size());
        for (const std::string& name : p.upvalueNames) String(name);
        Count(p.constants.size());
        for (const vcAsmConstant& k : p.constants) {
            Byte(k.type);
            if (k.type == VCASM_CONST_NUMBER) Scalar(k.numberBits, 8);
            else if (k.type == VCASM_CONST_STRING) String(k.text);
        }
        Count(p.protos.size());
        for (const vcAsmProto& child : p.protos) Proto(child);
        Count(p.code.size());
        for (uint32_t w : p.code) Scalar(w, 4);
    }

    const vcAsmChunk& chunk_;
    std::string out_;
};

}  // namespace

bool SameAsmConstant(const vcAsmConstant& a, const vcAsmConstant& b) {
    if (a.type != b.type) return false;
    // Compares bit patterns, not values: 0.0 and -0.0 differ, and a NaN equals itself when its
    // bits match.
    if (a.type == VCASM_CONST_NUMBER) return a.numberBits == b.numberBits;
    if (a.type == VCASM_CONST_STRING) return a.text == b.text;
    return true;
}

std::string WriteAsmChunk(const vcAsmChunk& chunk) { return ChunkWriter(chunk).Write(); }
