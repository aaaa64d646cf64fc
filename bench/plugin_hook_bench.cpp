// The cost of plugin VM-call hooks on native command calls: one million
// calls with no hook ever installed (the peer), with a hook list that was
// made and emptied again, and with one enabled hook that lists another
// function. "Seam kept" calls through the hook seam with an empty list, to
// show what the call path pays when it asks at all.
#include <benchmark/benchmark.h>

#include <string>

#include "core/vm/api.h"
#include "core/vm/interp.h"
#include "plugins/vm_call_hooks.h"
#include "vcasm/vcasm.h"

namespace {

int NativeNop(vcState*) { return 0; }
int OtherCommand(vcState*) { return 0; }

int32_t NeverCalled(vcVMCallHook*, vcState*, vcPluginCommandFn, void*) { return 0; }

int AskEmptyList(vcState* L, vcCommandFn fn, int* result) { return CallPluginVMHook(L, fn, result); }

const char* kCalls = R"(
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

struct Reader {
    const std::string* bytes;
    bool done;
};

const char* ReadAll(vcState*, void* data, size_t* size) {
    auto* r = static_cast<Reader*>(data);
    *size = r->done ? 0 : r->bytes->size();
    r->done = true;
    return *size ? r->bytes->data() : nullptr;
}

enum class Hooks { None, Emptied, NonMatching, SeamKept };

void RunCalls(benchmark::State& state, Hooks hooks) {
    ResetInterpState();
    vcState* L = OpenVM();
    PushString(L, "nop");
    PushNativeClosure(L, NativeNop, 0);
    SetTable(L, VM_GLOBALSINDEX);
    vcAsmResult chunk = AssembleVcb(kCalls, "bench.vcs");
    Reader reader{&chunk.bytes, false};
    PushString(L, "main");
    if (!chunk.ok() || LoadChunk(L, ReadAll, &reader, "=bench") != 0) PushNil(L);
    SetTable(L, VM_GLOBALSINDEX);

    vcVMCallHook* hook = nullptr;
    if (hooks == Hooks::Emptied) FreeVMCallHook(CreateVMCallHook(0, 0, NeverCalled, nullptr, nullptr));
    if (hooks == Hooks::NonMatching) {
        hook = CreateVMCallHook(0, 0, NeverCalled, nullptr, nullptr);
        AddHookedFunction(hook, OtherCommand);
    }
    if (hooks == Hooks::SeamKept) GetInterpState()->pluginVMHook = AskEmptyList;

    for (auto _ : state) {
        PushString(L, "main");
        GetTable(L, VM_GLOBALSINDEX);
        if (ProtectedCall(L, 0, 1, 0) != 0 || GetNumber(L, -1) != 1) {
            state.SkipWithError("the calls failed");
            break;
        }
        SetStackTop(L, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    FreeVMCallHooks();
    GetInterpState()->pluginVMHook = nullptr;
    CloseVM(L);
}

void BM_NativeCallsNoHook(benchmark::State& state) { RunCalls(state, Hooks::None); }
void BM_NativeCallsEmptiedHookList(benchmark::State& state) { RunCalls(state, Hooks::Emptied); }
void BM_NativeCallsNonMatchingHook(benchmark::State& state) { RunCalls(state, Hooks::NonMatching); }
void BM_NativeCallsSeamKeptEmptyList(benchmark::State& state) { RunCalls(state, Hooks::SeamKept); }

BENCHMARK(BM_NativeCallsNoHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCallsEmptiedHookList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCallsNonMatchingHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCallsSeamKeptEmptyList)->Unit(benchmark::kMillisecond);

}  // namespace
