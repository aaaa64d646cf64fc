// The VCB instruction set as the assembler sees it: opcode numbers, operand
// formats and mode flags, and the packing of the fields of an instruction word.
#pragma once

#include <cstdint>
#include <string_view>

enum vcAsmFormat { VCASM_ABC, VCASM_ABX, VCASM_ASBX, VCASM_J24 };

// Mode flags of an opcode.
enum : unsigned {
    VCASM_BREG = 1u << 0,   // B is a register
    VCASM_BRK = 1u << 1,    // B is a register or a constant
    VCASM_CRK = 1u << 2,    // C is a register or a constant
    VCASM_SETSA = 1u << 3,  // the instruction writes R(A)
    VCASM_KBX = 1u << 4,    // Bx indexes a constant
    VCASM_TEST = 1u << 5,   // the next instruction must be a jump
};

enum vcAsmOp {
    VCASM_OP_MOVE, VCASM_OP_LOADK, VCASM_OP_LOADBOOL, VCASM_OP_LOADNIL,
    VCASM_OP_GETUPVAL, VCASM_OP_GETGLOBAL, VCASM_OP_GETTABLE, VCASM_OP_SETGLOBAL,
    VCASM_OP_SETUPVAL, VCASM_OP_SETTABLE, VCASM_OP_NEWTABLE, VCASM_OP_ADD,
    VCASM_OP_SUB, VCASM_OP_MUL, VCASM_OP_DIV, VCASM_OP_DIVINT, VCASM_OP_MOD,
    VCASM_OP_LSH, VCASM_OP_RSH, VCASM_OP_OR, VCASM_OP_AND, VCASM_OP_XOR,
    VCASM_OP_POW, VCASM_OP_UNM, VCASM_OP_NOT, VCASM_OP_BNOT, VCASM_OP_CONCAT,
    VCASM_OP_JMP, VCASM_OP_EQ, VCASM_OP_LT, VCASM_OP_LE, VCASM_OP_TEST,
    VCASM_OP_CALL, VCASM_OP_TAILCALL, VCASM_OP_RETURN, VCASM_OP_FORLOOP,
    VCASM_OP_TFORLOOP, VCASM_OP_TFORPREP, VCASM_OP_SETLIST, VCASM_OP_SETLISTO,
    VCASM_OP_CLOSE, VCASM_OP_CLOSURE, VCASM_OP_SELF, VCASM_OP_CALLERR,
    VCASM_OP_TAILCALLERR,
    VCASM_NUM_OPCODES
};

struct vcAsmOpcode {
    const char* name;  // without the OP_ prefix
    vcAsmFormat format;
    unsigned flags;
};

extern const vcAsmOpcode VCASM_OPCODES[VCASM_NUM_OPCODES];

// Opcode number of a mnemonic in any case, or -1.
int FindAsmOpcode(std::string_view name);

// Field limits and biases of the instruction word.
constexpr int64_t VCASM_MAX_A = 0xFF;
constexpr int64_t VCASM_MAX_BC = 0x1FF;
constexpr int64_t VCASM_MAX_BX = 0x3FFFF;
constexpr int64_t VCASM_SBX_BIAS = 131071;
constexpr int64_t VCASM_MAX_SJ_FIELD = 0xFFFFFF;
constexpr int64_t VCASM_SJ_BIAS = 8388607;
constexpr int64_t VCASM_RK_CONSTANT = 250;  // RK values from here on name constants
constexpr uint32_t VCASM_G_GOSUB = 2;       // G field of the subroutine-call jump

inline uint32_t AsmOp(uint32_t w) { return w & 0x3F; }
inline uint32_t AsmA(uint32_t w) { return w >> 24; }
inline uint32_t AsmB(uint32_t w) { return (w >> 15) & 0x1FF; }
inline uint32_t AsmC(uint32_t w) { return (w >> 6) & 0x1FF; }
inline uint32_t AsmBx(uint32_t w) { return (w >> 6) & 0x3FFFF; }
inline int64_t AsmSBx(uint32_t w) { return int64_t(AsmBx(w)) - VCASM_SBX_BIAS; }
inline int64_t AsmSJ(uint32_t w) { return int64_t((w >> 6) & 0xFFFFFF) - VCASM_SJ_BIAS; }
inline uint32_t AsmG(uint32_t w) { return w >> 30; }

// Field values must already be in range.
inline uint32_t EncodeAsmABC(uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
    return op | (c << 6) | (b << 15) | (a << 24);
}
inline uint32_t EncodeAsmABx(uint32_t op, uint32_t a, uint32_t bx) {
    return op | (bx << 6) | (a << 24);
}
inline uint32_t EncodeAsmAsBx(uint32_t op, uint32_t a, int64_t sbx) {
    return EncodeAsmABx(op, a, uint32_t(sbx + VCASM_SBX_BIAS));
}
inline uint32_t EncodeAsmJ24(uint32_t op, int64_t sj, uint32_t g) {
    return op | (uint32_t(sj + VCASM_SJ_BIAS) << 6) | (g << 30);
}
