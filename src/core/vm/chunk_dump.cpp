// DumpFunction: writes a loaded script function as a VCB chunk in the host's
// byte order with 4-byte sizes.
#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/vm/chunk.h"

namespace {

// Each field passes through Block, so the writer receives the chunk as many small pieces, in
// exactly the order of the calls.
struct Dumper {
    vcState* L;
    vcWriterFn writer;
    void* data;

    void Block(const void* p, size_t n) { writer(L, p, n, data); }
    void Byte(int b) {
        unsigned char c = static_cast<unsigned char>(b);
        Block(&c, 1);
    }
    void Int(int32_t v) { Block(&v, sizeof v); }
    void Size(uint32_t v) { Block(&v, sizeof v); }
    void Number(double d) { Block(&d, sizeof d); }

    void String(const vcString* s) {
        if (!s) {
            Size(0);
            return;
        }
        // The stored size counts the NUL: an empty string is written as size 1, which keeps it
        // apart from the 0 of a missing string.
        Size(s->length + 1);
        // The bytes and their NUL in one piece.
        if (StringTerminated(s)) {
            Block(StringData(s), s->length + 1);
        } else {
            // The copy supplies the closing NUL that the string's own bytes lack here; Block must
            // finish with it before the copy goes away.
            std::string text(StringData(s), s->length);
            Block(text.c_str(), s->length + 1);
        }
    }

    void Proto(const vcProto* p, const vcString* enclosingSource);
};

// Writes one function and, by recursion, its nested ones. The order of fields is the format
// itself: Loader::Proto reads them back in the same sequence, so a change here needs the same
// change there.
void Dumper::Proto(const vcProto* p, const vcString* enclosingSource) {
    // A source shared with the enclosing function is written as "no string", and the loader then
    // fills in the enclosing one.
    String(p->source == enclosingSource ? nullptr : p->source);
    Int(p->lineDefined);
    Byte(p->upvalueCount);
    Byte(p->paramCount);
    Byte(p->isVararg);
    Byte(p->maxStackSize);
    Int(p->lineInfoCount);
    if (p->lineInfoCount > 0) Block(p->lineInfo, size_t(p->lineInfoCount) * sizeof(int32_t));
    Int(p->locVarCount);
    for (int32_t k = 0; k < p->locVarCount; k++) {
        String(p->locVars[k].name);
        Int(p->locVars[k].startPc);
        Int(p->locVars[k].endPc);
    }
    Int(p->upvalueNameCount);
    for (int32_t k = 0; k < p->upvalueNameCount; k++) String(p->upvalueNames[k]);
    Int(p->constantCount);
    for (int32_t k = 0; k < p->constantCount; k++) {
        const vcValue* o = &p->constants[k];
        Byte(o->type);
        if (o->type == VMT_NUMBER) Number(o->v.n);
        else if (o->type == VMT_STRING) String(ToString(o));
    }
    Int(p->protoCount);
    for (int32_t k = 0; k < p->protoCount; k++) Proto(p->protos[k], p->source);
    Int(p->codeCount);
    if (p->codeCount > 0) Block(p->code, size_t(p->codeCount) * sizeof(uint32_t));
}

}  // namespace

vcErrorCode DumpFunction(vcState* L, int index, vcWriterFn writer, void* data) {
    const vcValue* o = IndexToSlot(L, index);
    if (!o || o->type != VMT_FUNCTION || ToClosure(o)->isNative) return ERR_NOVCFUNC;
    Dumper d{L, writer, data};
    d.Block(VCB_SIGNATURE, 4);
    d.Byte(std::endian::native == std::endian::big ? 0 : 1);
    // The second 4 is the width in which the loader reads sizes, so it must agree with Size(). The
    // loader compares the other seven with fixed values.
    for (int b : {4, 4, 4, 6, 8, 9, 9, 8}) d.Byte(b);
    d.Number(VCB_TEST_NUMBER);
    d.Proto(ToClosure(o)->proto, nullptr);
    return 0;
}
