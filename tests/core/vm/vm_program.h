// Assembled test programs: text through the assembler, the chunk into
// prototypes, the main function pushed as a closure over the globals.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/vm/api.h"
#include "core/vm/state.h"
#include "core/vm/string.h"
#include "vcasm/chunk.h"
#include "vcasm/vcasm.h"

namespace vmtest {

template <typename T>
inline T* AllocArray(vcState* L, size_t n) {
    if (n == 0) return nullptr;
    T* a = static_cast<T*>(ReallocVM(L, nullptr, 0, n * sizeof(T)));
    std::memset(static_cast<void*>(a), 0, n * sizeof(T));
    return a;
}

inline vcProto* BuildProto(vcState* L, const vcAsmProto& a, vcString* parentSource) {
    vcProto* p = NewProto(L);
    p->source = a.hasSource ? InternString(L, a.source.data(), a.source.size()) : parentSource;
    p->lineDefined = a.lineDefined;
    p->upvalueCount = a.numUpvalues;
    p->paramCount = a.numParams;
    p->isVararg = a.varargFlag;
    p->maxStackSize = a.maxStack;
    p->code = AllocArray<uint32_t>(L, a.code.size());
    p->codeCount = int32_t(a.code.size());
    if (!a.code.empty()) std::memcpy(p->code, a.code.data(), a.code.size() * 4);
    p->constants = AllocArray<vcValue>(L, a.constants.size());
    p->constantCount = int32_t(a.constants.size());
    for (size_t i = 0; i < a.constants.size(); i++) {
        const vcAsmConstant& c = a.constants[i];
        if (c.type == VCASM_CONST_NUMBER) {
            double d;
            std::memcpy(&d, &c.numberBits, 8);
            SetNumber(p->constants + i, d);
        } else if (c.type == VCASM_CONST_STRING) {
            SetString(p->constants + i, InternString(L, c.text.data(), c.text.size()));
        }
    }
    p->lineInfo = AllocArray<int32_t>(L, a.lineInfo.size());
    p->lineInfoCount = int32_t(a.lineInfo.size());
    if (!a.lineInfo.empty()) std::memcpy(p->lineInfo, a.lineInfo.data(), a.lineInfo.size() * 4);
    p->locVars = AllocArray<vcLocVar>(L, a.locals.size());
    p->locVarCount = int32_t(a.locals.size());
    for (size_t i = 0; i < a.locals.size(); i++)
        p->locVars[i] = {InternString(L, a.locals[i].name.data(), a.locals[i].name.size()), a.locals[i].startPc,
                         a.locals[i].endPc};
    p->upvalueNames = AllocArray<vcString*>(L, a.upvalueNames.size());
    p->upvalueNameCount = int32_t(a.upvalueNames.size());
    for (size_t i = 0; i < a.upvalueNames.size(); i++)
        p->upvalueNames[i] = InternString(L, a.upvalueNames[i].data(), a.upvalueNames[i].size());
    p->protos = AllocArray<vcProto*>(L, a.protos.size());
    p->protoCount = int32_t(a.protos.size());
    for (size_t i = 0; i < a.protos.size(); i++) p->protos[i] = BuildProto(L, a.protos[i], p->source);
    return p;
}

// Pushes the main function of the assembled text; false (with a test
// failure) when it does not assemble.
inline bool PushProgram(vcState* L, std::string_view text) {
    vcAsmResult r = AssembleVcb(text, "test.vcs");
    if (!r.ok()) {
        ADD_FAILURE() << r.ErrorText();
        return false;
    }
    vcAsmChunk chunk;
    std::string error;
    if (!ReadAsmChunk(r.bytes, &chunk, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // No collection may see a half-built prototype.
    size_t threshold = L->g->gcThreshold;
    L->g->gcThreshold = SIZE_MAX;
    vcProto* p = BuildProto(L, chunk.main, nullptr);
    vcClosure* c = NewScriptClosure(L, 0, &L->globals);
    c->proto = p;
    EnsureStack(L, 1);
    SetObject(L->top++, c);
    L->g->gcThreshold = threshold;
    return true;
}

}  // namespace vmtest
