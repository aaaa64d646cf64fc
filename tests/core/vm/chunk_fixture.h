// Chunks for the loader tests: assembled with vcasm, fed through a reader
// that hands them out in blocks of a chosen size, and dumped back to bytes.
#pragma once

#include <string>
#include <string_view>

#include "core/vm/api.h"
#include "core/vm/object.h"
#include "vcasm/vcasm.h"
#include "vm_fixture.h"

// Hands out `bytes` in blocks of blockSize (0: all at once), then the end.
struct ChunkReader {
    std::string_view bytes;
    size_t blockSize = 0;
    size_t pos = 0;
    int calls = 0;
    int callsAfterEnd = 0;

    static const char* Read(vcState* L, void* data, size_t* size) {
        ChunkReader* r = static_cast<ChunkReader*>(data);
        EXPECT_EQ(L, nullptr);
        r->calls++;
        if (r->pos >= r->bytes.size()) {
            r->callsAfterEnd++;
            *size = 0;
            return nullptr;
        }
        size_t n = r->bytes.size() - r->pos;
        if (r->blockSize != 0 && n > r->blockSize) n = r->blockSize;
        const char* p = r->bytes.data() + r->pos;
        r->pos += n;
        *size = n;
        return p;
    }
};

inline std::string AssembleOrFail(std::string_view text) {
    vcAsmResult r = AssembleVcb(text, "test.vcs");
    EXPECT_TRUE(r.ok()) << r.ErrorText() << "\n" << text;
    return r.bytes;
}

inline vcErrorCode LoadBytes(vcState* L, std::string_view bytes, size_t blockSize = 0) {
    ChunkReader reader{bytes, blockSize};
    return LoadChunk(L, ChunkReader::Read, &reader, "test");
}

inline int AppendBytes(vcState*, const void* p, size_t n, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(p), n);
    return 0;
}

// The chunk DumpFunction writes for the value at index.
inline std::string DumpBytes(vcState* L, int index) {
    std::string out;
    EXPECT_EQ(DumpFunction(L, index, AppendBytes, &out), 0);
    return out;
}

// The main prototype of the loaded function on top of the stack.
inline vcProto* TopProto(vcState* L) {
    const vcValue* o = L->top - 1;
    if (o->type != VMT_FUNCTION) return nullptr;
    return ToClosure(o)->proto;
}

inline std::string ProtoSource(const vcProto* p) {
    return p->source ? std::string(StringData(p->source), p->source->length) : "<none>";
}
