// Assembled benchmark programs: a fresh VM with a native "nop" and the
// program's main function in the global "main"; and the program that calls
// "nop" one million times.
#pragma once

#include <string>

#include "core/vm/api.h"
#include "core/vm/interp.h"
#include "vcasm/vcasm.h"

namespace vcbench {

inline int NativeNop(vcState*) { return 0; }

struct Program {
    vcState* L;
    explicit Program(const char* text) {
        ResetInterpState();
        L = OpenVM();
        PushString(L, "nop");
        PushNativeClosure(L, NativeNop, 0);
        SetTable(L, VM_GLOBALSINDEX);
        vcAsmResult r = AssembleVcb(text, "bench.vcs");
        Reader reader{&r.bytes, false};
        PushString(L, "main");
        if (!r.ok() || LoadChunk(L, ReadAll, &reader, "=bench") != 0) PushNil(L);
        SetTable(L, VM_GLOBALSINDEX);
    }
    ~Program() { CloseVM(L); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // The main function's first result, or -1 when it failed.
    double Run() {
        PushString(L, "main");
        GetTable(L, VM_GLOBALSINDEX);
        if (ProtectedCall(L, 0, 1, 0) != 0) return -1;
        double result = GetNumber(L, -1);
        SetStackTop(L, 0);
        return result;
    }

private:
    struct Reader {
        const std::string* bytes;
        bool done;
    };
    static const char* ReadAll(vcState*, void* data, size_t* size) {
        auto* r = static_cast<Reader*>(data);
        *size = r->done ? 0 : r->bytes->size();
        r->done = true;
        return *size ? r->bytes->data() : nullptr;
    }
};

// Calls "nop" with one argument a million times; returns 1.
inline const char* const kNativeCalls = R"(
.function main
  LOADK R0 K0
  LOADK R1 K1000000
  LOADK R2 K1
  JMP @t
b: GETGLOBAL R3 K"nop"
  LOADK R4 K1
  CALL R3 2 1
t: FORLOOP R0 @b
  LOADK R0 K1
  RETURN R0 2
.end
)";

}  // namespace vcbench
