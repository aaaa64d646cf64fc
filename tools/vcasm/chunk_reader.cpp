/*
 * Decodes a VCB byte string into a vcAsmChunk tree and refuses input that does not fit the format.
 * ReadAsmChunk runs one ChunkReader: Header must come first, because it sets the byte order and
 * string-size width that later reads depend on, and Proto then reads the main function and
 * recurses into the nested ones. The methods share the cursor pos_, which moves forward as fields
 * are consumed and is set back only so that an error names the offending offset. A failed step
 * returns false, which stops the reading.
 */
#include "vcasm/chunk.h"

#include <cstdio>

namespace {

constexpr uint64_t TEST_NUMBER_BITS = 0x417DF5E7689309B6ull;
// Nesting of function records; far beyond any real script, and it keeps a
// crafted chunk from exhausting the native stack.
constexpr int MAX_DEPTH = 200;

class ChunkReader {
public:
    explicit ChunkReader(std::string_view bytes) : in_(bytes) {}

    bool Read(vcAsmChunk* chunk, std::string* error) {
        bool ok = Header(chunk) && Proto(&chunk->main, 0);
        // Proto stops after the main function's code, so bytes left over mean the input is not
        // exactly one chunk.
        if (ok && pos_ != in_.size()) ok = Fail(std::to_string(in_.size() - pos_) + " bytes after the main function");
        if (!ok) *error = error_;
        return ok;
    }

private:
    bool Fail(const std::string& message) {
        // The first message wins, and it takes pos_ as it is now: callers that want another offset
        // reported must move pos_ before calling.
        if (error_.empty()) error_ = "offset " + std::to_string(pos_) + ": " + message;
        return false;
    }

    bool Need(size_t n) {
        // pos_ never passes the end, so this difference cannot wrap, whereas pos_ + n could for a
        // huge n.
        if (in_.size() - pos_ < n) return Fail("unexpected end of chunk");
        return true;
    }

    bool Byte(uint8_t* v) {
        if (!Need(1)) return false;
        *v = uint8_t(in_[pos_++]);
        return true;
    }

    bool Scalar(uint64_t* v, int width) {
        if (!Need(size_t(width))) return false;
        uint64_t r = 0;
        for (int i = 0; i < width; ++i) {
            uint64_t b = uint8_t(in_[pos_ + size_t(i)]);
            // For width 4 the first byte is shifted by 24 when big-endian and by 0 when
            // little-endian.
            int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
            r |= b << shift;
        }
        pos_ += size_t(width);
        *v = r;
        return true;
    }

    bool Int(int32_t* v) {
        uint64_t raw;
        if (!Scalar(&raw, 4)) return false;
        *v = int32_t(uint32_t(raw));
        return true;
    }

    // A count of elements of at least minSize bytes each, checked against
    // the bytes left so a crafted count cannot ask for a huge allocation.
    bool Count(size_t* n, size_t minSize) {
        int32_t v;
        if (!Int(&v)) return false;
        if (v < 0) return Fail("negative count " + std::to_string(v));
        // The product is formed in 64 bits: a 31-bit count times a few dozen bytes cannot
        // overflow.
        if (uint64_t(v) * minSize > in_.size() - pos_) return Fail("count " + std::to_string(v) + " runs past the end");
        *n = size_t(v);
        return true;
    }

    // present=false for size 0 (no string).
    bool String(bool* present, std::string* s) {
        uint64_t size;
        if (!Scalar(&size, sizeWidth_)) return false;
        // Only an 8-byte size can fail here; afterwards the size fits in 32 bits.
        if (size >> 32) return Fail("string size with a nonzero high half");
        if (size == 0) {
            *present = false;
            s->clear();
            return true;
        }
        if (!Need(size_t(size))) return false;
        // The stored size counts the final NUL: "abc" has size 4, and size 1 is a present but
        // empty string. NULs inside the text are kept.
        if (in_[pos_ + size_t(size) - 1] != '\0') return Fail("string not ending in NUL");
        s->assign(in_.substr(pos_, size_t(size) - 1));
        pos_ += size_t(size);
        *present = true;
        return true;
    }

    bool NamedString(std::string* s, const char* what) {
        bool present;
        if (!String(&present, s)) return false;
        if (!present) return Fail(std::string(what) + " without a string");
        return true;
    }

    bool Header(vcAsmChunk* chunk) {
        // 4 signature bytes, 1 byte-order byte, 8 size bytes and an 8-byte test number make 21, so
        // the results of Byte and Scalar below need no check.
        if (!Need(21)) return false;
        if (in_.substr(0, 4) != std::string_view("\x1B" "VCB", 4)) return Fail("bad signature");
        pos_ = 4;
        uint8_t order = 0;
        Byte(&order);
        if (order > 1) {
            pos_ = 4;
            return Fail("byte-order byte " + std::to_string(order) + " is neither 0 nor 1");
        }
        big_ = order == 0;
        chunk->bigEndian = big_;
        uint8_t sizes[8] = {};
        for (uint8_t& s : sizes) Byte(&s);
        sizeWidth_ = sizes[1];
        chunk->sizeWidth = sizeWidth_;
        // Entry 1 is compared with itself and so always matches; the loop limits it to 4 or 8
        // separately.
        const uint8_t expected[8] = {4, sizes[1], 4, 6, 8, 9, 9, 8};
        for (int i = 0; i < 8; ++i) {
            if (sizes[i] != expected[i] || (i == 1 && sizeWidth_ != 4 && sizeWidth_ != 8)) {
                // The size bytes start at offset 5, so entry i sits at 5 + i.
                pos_ = size_t(5 + i);
                return Fail("unsupported size byte " + std::to_string(sizes[i]));
            }
        }
        uint64_t test = 0;
        Scalar(&test, 8);
        if (test != TEST_NUMBER_BITS) {
            pos_ = 13;
            return Fail("test number is not 31415926.535897933");
        }
        return true;
    }

    bool Proto(vcAsmProto* p, int depth) {
        if (depth > MAX_DEPTH) return Fail("functions nested too deeply");
        size_t n;
        if (!String(&p->hasSource, &p->source) || !Int(&p->lineDefined)) return false;
        if (!Byte(&p->numUpvalues) || !Byte(&p->numParams) || !Byte(&p->varargFlag) || !Byte(&p->maxStack))
            return false;
        if (!Count(&n, 4)) return false;
        p->lineInfo.resize(n);
        for (int32_t& line : p->lineInfo)
            if (!Int(&line)) return false;
        // Minimum sizes are lower bounds: a local has at least a 4-byte string size and two 4-byte
        // integers.
        if (!Count(&n, 12)) return false;
        p->locals.resize(n);
        for (vcAsmLocal& local : p->locals)
            if (!NamedString(&local.name, "local name") || !Int(&local.startPc) || !Int(&local.endPc)) return false;
        if (!Count(&n, size_t(sizeWidth_))) return false;
        p->upvalueNames.resize(n);
        for (std::string& name : p->upvalueNames)
            if (!NamedString(&name, "upvalue name")) return false;
        if (!Count(&n, 1)) return false;
        p->constants.resize(n);
        for (vcAsmConstant& k : p->constants) {
            if (!Byte(&k.type)) return false;
            if (k.type == VCASM_CONST_NUMBER) {
                if (!Scalar(&k.numberBits, 8)) return false;
            } else if (k.type == VCASM_CONST_STRING) {
                if (!NamedString(&k.text, "string constant")) return false;
            } else if (k.type != VCASM_CONST_NIL) {
                // Step back over the type byte so that the error points at it.
                --pos_;
                return Fail("constant type " + std::to_string(k.type));
            }
        }
        // The smallest function record is an absent source (sizeWidth_ bytes), the 4-byte line, 4
        // single bytes and six 4-byte counts: sizeWidth_ + 32.
        if (!Count(&n, size_t(sizeWidth_) + 32)) return false;
        p->protos.resize(n);
        for (vcAsmProto& child : p->protos)
            if (!Proto(&child, depth + 1)) return false;
        size_t codeStart = pos_;
        if (!Count(&n, 4)) return false;
        p->code.resize(n);
        for (uint32_t& w : p->code) {
            uint64_t raw;
            if (!Scalar(&raw, 4)) return false;
            w = uint32_t(raw);
        }
        // Line entries are stored before the code, so the two lengths can be compared only now. An
        // empty line table is allowed.
        if (!p->lineInfo.empty() && p->lineInfo.size() != p->code.size()) {
            pos_ = codeStart;
            return Fail(std::to_string(p->lineInfo.size()) + " line entries for " +
                        std::to_string(p->code.size()) + " instructions");
        }
        return true;
    }

    std::string_view in_;
    size_t pos_ = 0;
    bool big_ = false;
    int sizeWidth_ = 4;
    std::string error_;
};

}  // namespace

bool ReadAsmChunk(std::string_view bytes, vcAsmChunk* chunk, std::string* error) {
    *chunk = vcAsmChunk();
    return ChunkReader(bytes).Read(chunk, error);
}
