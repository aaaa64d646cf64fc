// The VCB instruction set: opcode numbers, the mode table the verifier, the
// debug interface and the interpreter share, and the fields of an
// instruction word (bit 0 = least significant):
//   OP 0-5 | C 6-14 | B 15-23 | A 24-31;  Bx = bits 6-23;  sJ = bits 6-29;
//   G = bits 30-31 (on OP_JMP only; 2 marks the subroutine call).
#pragma once

#include <cstdint>

enum vcOpCode : int {
    OP_MOVE, OP_LOADK, OP_LOADBOOL, OP_LOADNIL, OP_GETUPVAL, OP_GETGLOBAL,
    OP_GETTABLE, OP_SETGLOBAL, OP_SETUPVAL, OP_SETTABLE, OP_NEWTABLE, OP_ADD,
    OP_SUB, OP_MUL, OP_DIV, OP_DIVINT, OP_MOD, OP_LSH, OP_RSH, OP_OR, OP_AND,
    OP_XOR, OP_POW, OP_UNM, OP_NOT, OP_BNOT, OP_CONCAT, OP_JMP, OP_EQ, OP_LT,
    OP_LE, OP_TEST, OP_CALL, OP_TAILCALL, OP_RETURN, OP_FORLOOP, OP_TFORLOOP,
    OP_TFORPREP, OP_SETLIST, OP_SETLISTO, OP_CLOSE, OP_CLOSURE, OP_SELF,
    OP_CALLERR, OP_TAILCALLERR,
    NUM_OPCODES  // opcodes from here up to 63 do nothing
};

enum vcOpFormat : uint8_t { OPFMT_ABC, OPFMT_ABX, OPFMT_ASBX, OPFMT_J24 };

// Mode flags.
constexpr uint8_t OPMODE_BREG = 1u << 0;   // B is a register
constexpr uint8_t OPMODE_BRK = 1u << 1;    // B is a register or a constant
constexpr uint8_t OPMODE_CRK = 1u << 2;    // C is a register or a constant
constexpr uint8_t OPMODE_SETSA = 1u << 3;  // writes R(A)
constexpr uint8_t OPMODE_KBX = 1u << 4;    // Bx indexes a constant
constexpr uint8_t OPMODE_TEST = 1u << 5;   // the next instruction must be OP_JMP

struct vcOpMode {
    const char* name;  // "MOVE", without the OP_ prefix
    vcOpFormat format;
    uint8_t flags;
};

// Indexed by opcode, 0 .. NUM_OPCODES - 1.
extern const vcOpMode OPCODE_MODES[NUM_OPCODES];

// Operand limits.
constexpr int VM_MAXSTACK = 250;       // registers of a function
constexpr int VM_RK_CONSTANT = 250;    // an RK operand from here on is K(x - 250)
constexpr uint32_t VM_MAXARG_A = 0xFF;
constexpr uint32_t VM_MAXARG_BC = 0x1FF;
constexpr uint32_t VM_MAXARG_BX = 0x3FFFF;
constexpr int32_t VM_SBX_BIAS = 131071;
constexpr int32_t VM_SJ_BIAS = 8388607;
constexpr uint32_t VM_JMP_GOSUB = 2;   // G field of the subroutine-call jump
constexpr uint32_t VM_G_GOSUB = VM_JMP_GOSUB;
constexpr int VM_SETLIST_BLOCK = 32;   // items per OP_SETLIST block

inline int GetOpCode(uint32_t i) { return int(i & 0x3F); }
inline int GetArgA(uint32_t i) { return int(i >> 24); }
inline int GetArgB(uint32_t i) { return int((i >> 15) & 0x1FF); }
inline int GetArgC(uint32_t i) { return int((i >> 6) & 0x1FF); }
inline int GetArgBx(uint32_t i) { return int((i >> 6) & 0x3FFFF); }
inline int GetArgSBx(uint32_t i) { return GetArgBx(i) - VM_SBX_BIAS; }
inline int GetArgSJ(uint32_t i) { return int((i >> 6) & 0xFFFFFF) - VM_SJ_BIAS; }
inline int GetArgG(uint32_t i) { return int(i >> 30); }
inline bool IsConstantRK(int x) { return x >= VM_RK_CONSTANT; }

// Field values must be in range.
inline uint32_t CreateABC(int op, int a, int b, int c) {
    return uint32_t(op) | uint32_t(c) << 6 | uint32_t(b) << 15 | uint32_t(a) << 24;
}
inline uint32_t CreateABx(int op, int a, int bx) {
    return uint32_t(op) | uint32_t(bx) << 6 | uint32_t(a) << 24;
}
inline uint32_t CreateAsBx(int op, int a, int sbx) { return CreateABx(op, a, sbx + VM_SBX_BIAS); }
inline uint32_t CreateJ24(int sj, int g) {
    return uint32_t(OP_JMP) | uint32_t(sj + VM_SJ_BIAS) << 6 | uint32_t(g) << 30;
}
