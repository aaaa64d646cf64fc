// Loading a VCB chunk into a tree of prototypes. Every count and size read
// from the chunk is checked against the input that is really there before
// anything is allocated for it, so a crafted chunk fails with its error code
// instead of asking for absurd amounts of memory.
#include <bit>
#include <cstring>
#include <initializer_list>

#include "core/vm/chunk.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/verify.h"

namespace {

// Smallest encodings, used to bound a count by the remaining input.
constexpr uint64_t MIN_CONSTANT_BYTES = 1;                 // type 0, no payload
constexpr uint64_t MIN_PROTO_FIXED_BYTES = 4 + 4 + 6 * 4;  // line, 4 bytes, 6 counts

struct Loader {
    vcState* L;
    vcInputStream* z;
    vcByteBuffer* buffer;
    bool swap = false;  // the chunk's byte order differs from the host's
    int sizeWidth = 4;

    [[noreturn]] void Fail(vcErrorCode code) { Throw(L, code); }

    const char* Take(uint64_t n) {
        if (!EnsureInputStream(L, z, buffer, n)) Fail(ERR_UNEXPECTEDEOF);
        const char* p = z->pos;
        z->pos += n;
        z->left -= n;
        return p;
    }

    uint8_t Byte() { return static_cast<uint8_t>(*Take(1)); }

    // A scalar of `width` bytes in the chunk's order.
    uint64_t Scalar(int width) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(Take(width));
        uint64_t v = 0;
        bool big = (std::endian::native == std::endian::big) != swap;
        for (int k = 0; k < width; k++) {
            int shift = big ? 8 * (width - 1 - k) : 8 * k;
            v |= uint64_t(p[k]) << shift;
        }
        return v;
    }

    int32_t Int() {
        int32_t v = int32_t(uint32_t(Scalar(4)));
        if (v < 0) Fail(ERR_BADINTEGER);
        return v;
    }

    // Only the low 32 bits of an 8-byte size count.
    uint32_t Size() { return uint32_t(Scalar(sizeWidth)); }

    double Number() {
        uint64_t bits = Scalar(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // A count whose elements take at least minBytes each.
    int32_t Count(uint64_t minBytes) {
        int32_t n = Int();
        if (!EnsureInputStream(L, z, buffer, uint64_t(n) * minBytes)) Fail(ERR_UNEXPECTEDEOF);
        return n;
    }

    // Null for "no string". The debug interface hands out the names of a
    // function as C strings, so they stay terminated (StringText).
    vcString* String() {
        uint32_t n = Size();
        if (n == 0) return nullptr;
        const char* bytes = Take(n);
        vcString* s = InternString(L, bytes, n - 1);  // the last byte is the NUL
        StringText(L, s);
        return s;
    }

    template <class T>
    T* NewArray(int32_t n) {
        if (n == 0) return nullptr;
        size_t bytes = CheckedVMSize(L, size_t(n), sizeof(T));
        T* a = static_cast<T*>(ReallocVM(L, nullptr, 0, bytes));
        std::memset(static_cast<void*>(a), 0, bytes);
        return a;
    }

    void Header();
    vcProto* Proto(vcString* enclosingSource, int depth);
    void Ints(int32_t* out, int32_t n);
};

void Loader::Header() {
    if (std::memcmp(Take(4), VCB_SIGNATURE, 4) != 0) Fail(ERR_BADSIGNATURE);
    bool chunkBig = Byte() == 0;
    swap = chunkBig != (std::endian::native == std::endian::big);
    if (Byte() != 4) Fail(ERR_VMMISMATCH);
    sizeWidth = Byte();
    if (sizeWidth != 4 && sizeWidth != 8) Fail(ERR_VMMISMATCH);
    for (int expected : {4, 6, 8, 9, 9, 8})
        if (Byte() != expected) Fail(ERR_VMMISMATCH);
    // Compared as a range: truncating a NaN or a huge value is undefined.
    double x = Number();
    if (!(x >= 31415926.0 && x < 31415927.0)) Fail(ERR_UNKNUMFMT);
}

void Loader::Ints(int32_t* out, int32_t n) {
    for (int32_t k = 0; k < n; k++) out[k] = Int();
}

vcProto* Loader::Proto(vcString* enclosingSource, int depth) {
    if (depth > VM_MAX_PROTO_DEPTH) Fail(ERR_BADBYTECODE);
    // Created first: when loading fails the partly filled record is garbage.
    // Each count is stored only together with its array, and arrays start
    // zeroed (nil constants, null names), so the collector can walk or free
    // the record at any point.
    vcProto* p = NewProto(L);
    vcString* source = String();
    p->source = source ? source : enclosingSource;
    p->lineDefined = Int();
    p->upvalueCount = Byte();
    p->paramCount = Byte();
    p->isVararg = Byte();
    p->maxStackSize = Byte();

    int32_t n = Count(4);
    p->lineInfo = NewArray<int32_t>(n);
    p->lineInfoCount = n;
    Ints(p->lineInfo, n);

    n = Count(uint64_t(sizeWidth) + 8);
    p->locVars = NewArray<vcLocVar>(n);
    p->locVarCount = n;
    for (int32_t k = 0; k < n; k++) {
        p->locVars[k].name = String();
        p->locVars[k].startPc = Int();
        p->locVars[k].endPc = Int();
    }

    n = Int();
    if (n != 0 && n != p->upvalueCount) Fail(ERR_BADUPVALUES);
    if (!EnsureInputStream(L, z, buffer, uint64_t(n) * sizeWidth)) Fail(ERR_UNEXPECTEDEOF);
    p->upvalueNames = NewArray<vcString*>(n);
    p->upvalueNameCount = n;
    for (int32_t k = 0; k < n; k++) p->upvalueNames[k] = String();

    n = Count(MIN_CONSTANT_BYTES);
    p->constants = NewArray<vcValue>(n);
    for (int32_t k = 0; k < n; k++) SetNil(&p->constants[k]);
    p->constantCount = n;
    for (int32_t k = 0; k < n; k++) {
        vcValue* o = &p->constants[k];
        switch (Byte()) {
            case VMT_NIL: break;
            case VMT_NUMBER: SetNumber(o, Number()); break;
            case VMT_STRING: {
                vcString* s = String();
                if (s) SetString(o, s);  // a missing string stays nil
                break;
            }
            default: Fail(ERR_BADCONSTANT);
        }
    }

    n = Count(uint64_t(sizeWidth) + MIN_PROTO_FIXED_BYTES);
    p->protos = NewArray<vcProto*>(n);
    p->protoCount = n;
    for (int32_t k = 0; k < n; k++) p->protos[k] = Proto(p->source, depth + 1);

    n = Count(4);
    p->code = NewArray<uint32_t>(n);
    p->codeCount = n;
    for (int32_t k = 0; k < n; k++) p->code[k] = uint32_t(Scalar(4));

    if (!CheckCode(p)) Fail(ERR_BADBYTECODE);
    return p;
}

struct LoadJob {
    vcInputStream* z;
    vcByteBuffer* buffer;
};

void LoadChunkBody(vcState* L, void* data) {
    LoadJob* job = static_cast<LoadJob*>(data);
    CheckGC(L);
    vcProto* main = UndumpChunk(L, job->z, job->buffer);
    vcClosure* c = NewScriptClosure(L, 0, &L->globals);
    c->proto = main;
    PushNil(L);
    SetObject(L->top - 1, c);
}

}  // namespace

vcProto* UndumpChunk(vcState* L, vcInputStream* z, vcByteBuffer* buffer) {
    Loader loader{L, z, buffer};
    loader.Header();
    vcProto* main = loader.Proto(nullptr, 0);
    // The main closure is made without upvalues: a main function that
    // declares some would read past its closure.
    if (main->upvalueCount != 0) Throw(L, ERR_BADBYTECODE);
    return main;
}

vcErrorCode LoadChunk(vcState* L, vcReaderFn reader, void* data, const char* chunkName) {
    vcInputStream z;
    InitInputStream(&z, reader, data, chunkName);
    vcByteBuffer buffer{nullptr, 0};
    ptrdiff_t top = L->top - L->stack;
    vcCallInfo* ci = L->ci;
    PeekInputStream(&z);
    LoadJob job{&z, &buffer};
    vcErrorCode code = RunProtected(L, LoadChunkBody, &job);
    ReallocVM(L, buffer.data, buffer.size, 0);
    if (code != 0) {
        L->ci = ci;
        L->base = ci->base;
        L->top = L->stack + top;
    }
    return code;
}
