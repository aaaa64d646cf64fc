// The cost of plugin VM-call hooks on native command calls: one million
// calls with no hook ever installed (the peer), with a hook list that was
// made and emptied again, and with one enabled hook that lists another
// function. "Seam kept" calls through the hook seam with an empty list for
// every function, to show what the call path pays when it asks at all.
#include <benchmark/benchmark.h>

#include "core/vm/interp.h"
#include "plugins/vm_call_hooks.h"
#include "vm_program.h"

namespace {

int OtherCommand(vcState*) { return 0; }

int32_t NeverCalled(vcVMCallHook*, vcState*, vcPluginCommandFn, void*) { return 0; }

int AskEmptyList(vcState* L, vcCommandFn fn, int* result) { return CallPluginVMHook(L, fn, result); }

enum class Hooks { None, Emptied, NonMatching, SeamKept };

void RunCalls(benchmark::State& state, Hooks hooks) {
    vcbench::Program program(vcbench::kNativeCalls);
    vcVMCallHook* hook = nullptr;
    if (hooks == Hooks::Emptied) FreeVMCallHook(CreateVMCallHook(0, 0, NeverCalled, nullptr, nullptr));
    if (hooks == Hooks::NonMatching) {
        hook = CreateVMCallHook(0, 0, NeverCalled, nullptr, nullptr);
        AddHookedFunction(hook, OtherCommand);
    }
    if (hooks == Hooks::SeamKept) {
        GetInterpState()->pluginVMHook = AskEmptyList;
        GetInterpState()->pluginHookedBits = ~uint64_t(0);
    }

    for (auto _ : state) {
        if (program.Run() != 1) {
            state.SkipWithError("the calls failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    FreeVMCallHooks();
    GetInterpState()->pluginVMHook = nullptr;
    GetInterpState()->pluginHookedBits = 0;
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
