// Loaded chunks run in the interpreter: whatever passes the loader and the
// verifier either runs, ends early or fails with a code, within a bounded
// number of instructions and a bounded amount of memory.
#include <cstdint>
#include <cstdlib>

#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/debug.h"
#include "core/vm/errors.h"
#include "core/vm/gc.h"
#include "core/vm/interp.h"
#include "core/vm/state.h"
#include "core/vm/testing.h"

namespace {

struct Input {
    const char* bytes;
    size_t size;
    bool done;
};

const char* ReadInput(vcState*, void* data, size_t* size) {
    Input* in = static_cast<Input*>(data);
    if (in->done) return nullptr;
    in->done = true;
    *size = in->size;
    return in->bytes;
}

int gBudget;
constexpr size_t kMemoryBudget = 64 << 20;

// Ends runaway programs: the count hook fails after a fixed budget.
int Budget(vcState*, vcDebugInfo*, vcErrorCode* error) {
    if (--gBudget <= 0) *error = ERR_USERABORT;
    return 0;
}

int Nop(vcState*) { return 0; }
int Fail(vcState*) { return 1005; }
int Two(vcState* L) {
    PushNumber(L, 1);
    PushString(L, "two");
    return 2;
}

void Register(vcState* L, const char* name, vcCommandFn fn) {
    PushString(L, name);
    PushNativeClosure(L, fn, 0);
    SetTable(L, VM_GLOBALSINDEX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetVMErrorState();
    ResetInterpState();
    ResetRuntimeAttrs();
    vcState* L = OpenVM();
    if (!L) return 0;
    Input in{reinterpret_cast<const char*>(data), size, false};
    if (LoadChunk(L, ReadInput, &in, "fuzz") == 0) {
        Register(L, "nop", Nop);
        Register(L, "fail", Fail);
        Register(L, "two", Two);
        SetGCThreshold(L, 64);  // collections while the program runs
        // String doubling and huge tables end the input, not the fuzzer.
        vcLimitAllocations(L, kMemoryBudget);
        gBudget = 200;
        SetHook(L, Budget, MASK_COUNT | MASK_LINE, 1000);
        PushValue(L, 1);
        ProtectedCall(L, 0, -1, 0);
        SetHook(L, nullptr, 0, 0);
        SetQuitRequested(0);
    }
    FullCollect(L);
    CloseVM(L);
    ResetInterpState();
    return 0;
}
