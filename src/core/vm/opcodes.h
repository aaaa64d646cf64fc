// The VCB instruction word: opcode numbers and operand fields.
#pragma once

#include <cstdint>

enum vcOpCode : uint32_t {
    OP_MOVE, OP_LOADK, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETGLOBAL,
    OP_GETTABLE, OP_SETGLOBAL, OP_SETUPVAL, OP_SETTABLE, OP_NEWTABLE, OP_ADD,
    OP_SUB, OP_MUL, OP_DIV, OP_DIVINT, OP_MOD, OP_LSH, OP_RSH, OP_OR, OP_AND,
    OP_XOR, OP_POW, OP_UNM, OP_NOT, OP_BNOT, OP_CONCAT, OP_JMP, OP_EQ, OP_LT,
    OP_LE, OP_TEST, OP_CALL, OP_TAILCALL, OP_RETURN, OP_FORLOOP, OP_TFORLOOP,
    OP_TFORPREP, OP_SETLIST, OP_SETLISTO, OP_CLOSE, OP_CLOSURE, OP_SELF,
    OP_CALLERR, OP_TAILCALLERR,
    NUM_OPCODES
};

constexpr int VM_RK_CONSTANT = 250;  // RK operands from here on name constants
constexpr int32_t VM_SBX_BIAS = 131071;
constexpr int32_t VM_SJ_BIAS = 8388607;
constexpr uint32_t VM_G_GOSUB = 2;   // G field of the subroutine-call jump

inline uint32_t GetOpCode(uint32_t i) { return i & 0x3F; }
inline uint32_t GetArgA(uint32_t i) { return i >> 24; }
inline uint32_t GetArgB(uint32_t i) { return (i >> 15) & 0x1FF; }
inline uint32_t GetArgC(uint32_t i) { return (i >> 6) & 0x1FF; }
inline uint32_t GetArgBx(uint32_t i) { return (i >> 6) & 0x3FFFF; }
inline int32_t GetArgSBx(uint32_t i) { return int32_t(GetArgBx(i)) - VM_SBX_BIAS; }
inline int32_t GetArgSJ(uint32_t i) { return int32_t((i >> 6) & 0xFFFFFF) - VM_SJ_BIAS; }
inline uint32_t GetArgG(uint32_t i) { return i >> 30; }
