// The checks a player makes when it loads a function, written from the VCB
// format: the assembler refuses what the player would refuse ("Bad
// bytecode!") and says which instruction and what to write instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcasm/chunk.h"

constexpr int64_t VCASM_MAX_REGISTERS = 250;  // R0 ... R249 in every function

struct vcAsmCodeProblem {
    // The instruction; -1 for the function's record (its .function line),
    // the number of instructions for its end.
    int64_t pc;
    std::string message;
};

// Registers the instruction touches: its highest register + 1 (0 for none).
int64_t AsmRegistersUsed(uint32_t word);

// The problems of one function's record and code, in instruction order. Its
// nested functions are checked on their own; only their upvalue counts count
// here (for CLOSURE). The main function may have no upvalues.
std::vector<vcAsmCodeProblem> CheckAsmProto(const vcAsmProto& p, bool isMain);

// True when every function of the chunk passes.
bool AsmChunkPasses(const vcAsmChunk& chunk);
