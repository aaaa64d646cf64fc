// Table access, string interning and full collections of the script VM.
// Table set/get rounds start from an empty table, so they include growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/vm/api.h"
#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/table.h"

namespace {

// Each benchmark function makes its own VM, so no strings, tables or heap size carry over from
// another one. L is set by its member initializer before the constructor body lowers or raises the
// threshold on it.
struct VM {
    vcState* L = OpenVM();
    VM() { SetGCThreshold(L, 4194304); }  // collections only where measured
    ~VM() { CloseVM(L); }
};

void BM_TableArraySetGet(benchmark::State& state) {
    VM vm;
    const int n = int(state.range(0));
    for (auto _ : state) {
        vcTable* t = NewTableObject(vm.L, 0, 0);
        // The stack slot keeps t reachable while the sets below allocate. The pop after the sums
        // makes it garbage, which the untimed collection then frees.
        SetObject(vm.L->top++, t);
        for (int i = 1; i <= n; i++) SetNumber(TableSetInt(vm.L, t, i), i);
        double sum = 0;
        for (int i = 1; i <= n; i++) sum += TableGetInt(t, i)->v.n;
        benchmark::DoNotOptimize(sum);
        vm.L->top--;
        state.PauseTiming();
        FullCollect(vm.L);  // keep the heap from piling up garbage tables
        state.ResumeTiming();
    }
    // One set and one get for each key, so n = 1000 counts as 2000 items a round.
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_TableArraySetGet)->Arg(1000)->Arg(100000);

// The keys are interned before the loop, so a round times hashing into the table and its growth
// but no string creation.
void BM_TableHashSetGet(benchmark::State& state) {
    VM vm;
    const int n = int(state.range(0));
    std::vector<vcValue> keys(static_cast<size_t>(n));
    NewTable(vm.L);  // keeps the key strings alive
    for (int i = 0; i < n; i++) {
        std::string k = "key" + std::to_string(i);
        // The vector alone does not keep a string alive across the collections between rounds, so
        // each key is also stored in the table on the stack.
        SetString(&keys[size_t(i)], InternString(vm.L, k.data(), k.size()));
        *TableSet(vm.L, ToTable(vm.L->top - 1), &keys[size_t(i)]) = keys[size_t(i)];
    }
    for (auto _ : state) {
        vcTable* t = NewTableObject(vm.L, 0, 0);
        SetObject(vm.L->top++, t);
        for (int i = 0; i < n; i++) SetNumber(TableSet(vm.L, t, &keys[size_t(i)]), i);
        double sum = 0;
        for (int i = 0; i < n; i++) sum += TableGet(t, &keys[size_t(i)])->v.n;
        benchmark::DoNotOptimize(sum);
        // Pops t only; the table holding the keys stays below it for the next round.
        vm.L->top--;
        state.PauseTiming();
        FullCollect(vm.L);  // keep the heap from piling up garbage tables
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_TableHashSetGet)->Arg(1000)->Arg(100000);

// The texts are built beforehand as host strings, and nothing in the VM refers to the interned
// results.
void BM_StringIntern(benchmark::State& state) {
    VM vm;
    const int n = int(state.range(0));
    std::vector<std::string> texts;
    for (int i = 0; i < n; i++) texts.push_back("string number " + std::to_string(i));
    for (auto _ : state) {
        for (const std::string& s : texts) benchmark::DoNotOptimize(InternString(vm.L, s.data(), s.size()));
        state.PauseTiming();
        FullCollect(vm.L);  // the next round interns new strings again
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringIntern)->Arg(100000);

// The table at stack index 1 holds every string, so each timed call finds one that exists and no
// collection is needed between rounds.
void BM_StringInternExisting(benchmark::State& state) {
    VM vm;
    const int n = int(state.range(0));
    std::vector<std::string> texts;
    NewTable(vm.L);
    for (int i = 0; i < n; i++) {
        texts.push_back("string number " + std::to_string(i));
        PushString(vm.L, texts.back().c_str());
        SetTableIndexRaw(vm.L, 1, i + 1);
    }
    for (auto _ : state)
        for (const std::string& s : texts) benchmark::DoNotOptimize(InternString(vm.L, s.data(), s.size()));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringInternExisting)->Arg(100000);

// One million small tables {1, 2, x = 3}, reachable (mark) or garbage (sweep).
void FillSmallTables(vcState* L, int n) {
    // Sized for n entries at once, because the loop writes slots 0 to n - 1 directly without a set
    // that could grow the array.
    vcTable* holder = NewTableObject(L, n, 0);
    // The holder is still on the stack on return: the caller leaves it there for live tables or
    // pops it for dead ones.
    SetObject(L->top++, holder);
    vcValue x;
    SetString(&x, InternCString(L, "x"));
    for (int i = 0; i < n; i++) {
        // Room for two array entries and one hash entry, so the three sets need no growth. Until
        // it is stored in the holder nothing reaches t, so no collection may run in between.
        vcTable* t = NewTableObject(L, 2, 1);
        SetNumber(TableSetInt(L, t, 1), 1);
        SetNumber(TableSetInt(L, t, 2), 2);
        SetNumber(TableSet(L, t, &x), 3);
        SetObject(holder->array + i, t);
    }
}

// The holder stays on the stack, so every round marks the same tables and one fill serves them
// all.
void BM_FullCollectLiveTables(benchmark::State& state) {
    VM vm;
    FillSmallTables(vm.L, int(state.range(0)));
    for (auto _ : state) FullCollect(vm.L);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullCollectLiveTables)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A collection uses up its garbage, so each round fills again with the timer paused.
void BM_FullCollectDeadTables(benchmark::State& state) {
    VM vm;
    for (auto _ : state) {
        state.PauseTiming();
        FillSmallTables(vm.L, int(state.range(0)));
        vm.L->top--;  // drop the holder: all of them are garbage
        state.ResumeTiming();
        FullCollect(vm.L);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullCollectDeadTables)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
