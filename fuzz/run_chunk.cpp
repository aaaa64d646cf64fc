// Loaded chunks run in the interpreter: whatever passes the loader and the
// verifier either runs, ends early or fails with a code, within a bounded
// number of instructions and a bounded amount of memory. Each chunk runs
// three times, in a fresh VM each:
// under the general trace (count and line hook), under a line hook alone
// (the interpreter's own line bookkeeping), and behind the line-event gate
// with every event asking for the next one.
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

enum Mode { GENERAL, LINES, GATED };

int gBudget;
Mode gMode;
constexpr size_t kMemoryBudget = 64 << 20;

// Ends runaway programs: the hook fails after a fixed budget. Every loop
// jumps backwards and every call enters a function, so line events alone
// bound a run too.
int Budget(vcState*, vcDebugInfo*, vcErrorCode* error) {
    if (--gBudget <= 0) *error = ERR_USERABORT;
    if (gMode == GATED) RequestLineEvent();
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

void RunOnce(const uint8_t* data, size_t size, Mode mode) {
    ResetVMErrorState();
    ResetInterpState();
    ResetRuntimeAttrs();
    vcState* L = OpenVM();
    if (!L) return;
    Input in{reinterpret_cast<const char*>(data), size, false};
    if (LoadChunk(L, ReadInput, &in, "fuzz") == 0) {
        Register(L, "nop", Nop);
        Register(L, "fail", Fail);
        Register(L, "two", Two);
        SetGCThreshold(L, 64);  // collections while the program runs
        // String doubling and huge tables end the input, not the fuzzer.
        vcLimitAllocations(L, kMemoryBudget);
        gMode = mode;
        if (mode == GENERAL) {
            gBudget = 200;
            SetHook(L, Budget, MASK_COUNT | MASK_LINE, 1000);
        } else {
            gBudget = 2000;
            SetHook(L, Budget, MASK_LINE, 0);
            if (mode == GATED) {
                SetLineEventGate(L, 1);
                RequestLineEvent();
            }
        }
        PushValue(L, 1);
        ProtectedCall(L, 0, -1, 0);
        SetLineEventGate(L, 0);
        SetHook(L, nullptr, 0, 0);
        SetQuitRequested(0);
    }
    FullCollect(L);
    CloseVM(L);
    ResetInterpState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunOnce(data, size, GENERAL);
    RunOnce(data, size, LINES);
    RunOnce(data, size, GATED);
    return 0;
}
