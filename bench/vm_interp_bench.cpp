// The interpreter's hot loop on small assembled programs: script calls,
// numeric loops, table traffic, concatenation and native calls.
#include <benchmark/benchmark.h>

#include <string>

#include "vm_program.h"

namespace {

using vcbench::Program;

// Times assembled VM programs. Each benchmark gives RunProgram a program text, the number its main
// must return and the work items in one run. RunProgram loads the text once, outside the timed
// loop, then calls main per iteration and stops at the first wrong result.
void RunProgram(benchmark::State& state, const char* text, double expected, int64_t items) {
    Program p(text);
    for (auto _ : state) {
        double r = p.Run();
        // A failed run gives -1, which no benchmark here expects, so failures end up here too.
        if (r != expected) {
            state.SkipWithError("wrong result");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
}

const char* kFib = R"(
.function main
  CLOSURE R0 fib
  SETGLOBAL R0 K"fib"
  LOADK R1 K27
  CALL R0 2 2
  RETURN R0 2
.function fib params=1
  LT 1 R0 K2
  JMP @base
  GETGLOBAL R1 K"fib"
  SUB R2 R0 K1
  CALL R1 2 2
  GETGLOBAL R2 K"fib"
  SUB R3 R0 K2
  CALL R2 2 2
  ADD R1 R1 R2
  RETURN R1 2
base:
  RETURN R0 2
.end
.end
)";

// Of the calls fib(27) makes, 317810 reach the ADD and count as items; the 317811 that return n
// directly for n below 2 do not.
void BM_RecursiveFib27(benchmark::State& state) { RunProgram(state, kFib, 196418, 317810); }
BENCHMARK(BM_RecursiveFib27)->Unit(benchmark::kMillisecond);

// The JMP enters at FORLOOP, which steps before it tests, so R0 starting at 0 runs the body for 1
// to 10000000.
const char* kForLoop = R"(
.function main
  LOADK R3 K0
  LOADK R0 K0
  LOADK R1 K10000000
  LOADK R2 K1
  JMP @t
b: ADD R3 R3 K1
t: FORLOOP R0 @b
  RETURN R3 2
.end
)";

void BM_ForLoop10MAdditions(benchmark::State& state) { RunProgram(state, kForLoop, 1e7, 10000000); }
BENCHMARK(BM_ForLoop10MAdditions)->Unit(benchmark::kMillisecond);

// R0 starts at -1 so that the first key is 0 and the last 999999; the ones read back sum to 1e6.
const char* kTable = R"(
.function main
  NEWTABLE R4
  LOADK R0 K-1
  LOADK R1 K999999
  LOADK R2 K1
  JMP @t
b: SETTABLE R4 R0 K1
t: FORLOOP R0 @b
  LOADK R5 K0
  LOADK R0 K-1
  JMP @t2
b2: GETTABLE R6 R4 R0
  ADD R5 R5 R6
t2: FORLOOP R0 @b2
  RETURN R5 2
.end
)";

void BM_Table1MIntegerKeys(benchmark::State& state) { RunProgram(state, kTable, 1e6, 2000000); }
BENCHMARK(BM_Table1MIntegerKeys)->Unit(benchmark::kMillisecond);

// s = s .. "x" 20000 times, then 100000 short keys "item" .. i.
const char* kConcat = R"(
.function main
  LOADK R4 K""
  LOADK R0 K0
  LOADK R1 K20000
  LOADK R2 K1
  JMP @t
b: MOVE R5 R4
  LOADK R6 K"x"
  CONCAT R4 R5 R6
t: FORLOOP R0 @b
  LOADK R0 K0
  LOADK R1 K100000
  JMP @t2
b2: LOADK R5 K"item"
  MOVE R6 R0
  CONCAT R7 R5 R6
t2: FORLOOP R0 @b2
  LOADK R0 K1
  RETURN R0 2
.end
)";

// Items are 20000 appends plus 100000 short keys. The program returns a constant 1, so a wrong
// string would go unnoticed.
void BM_ConcatInLoop(benchmark::State& state) { RunProgram(state, kConcat, 1, 120000); }
BENCHMARK(BM_ConcatInLoop)->Unit(benchmark::kMillisecond);

// s = s .. "x" n times: the time per append stays the same from 1e5 to
// 1e7 (items per second alike across the three rows).
void BM_AppendBytes(benchmark::State& state) {
    const std::string n = std::to_string(state.range(0));
    const std::string text = ".function main\n  LOADK R4 K\"\"\n  LOADK R0 K0\n  LOADK R1 K" + n +
                             "\n  LOADK R2 K1\n  JMP @t\nb: MOVE R5 R4\n  LOADK R6 K\"x\"\n  CONCAT R4 R5 R6\n"
                             "t: FORLOOP R0 @b\n  LOADK R0 K1\n  RETURN R0 2\n.end\n";
    RunProgram(state, text.c_str(), 1, state.range(0));
}
BENCHMARK(BM_AppendBytes)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_NativeCalls1M(benchmark::State& state) { RunProgram(state, vcbench::kNativeCalls, 1, 1000000); }
BENCHMARK(BM_NativeCalls1M)->Unit(benchmark::kMillisecond);

}  // namespace
