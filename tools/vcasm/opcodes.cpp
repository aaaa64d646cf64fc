/*
 * Holds the name, operand format and mode flags of each opcode and turns a mnemonic into its
 * opcode number. The number is simply the row's index, so both the table and the search depend on
 * the order of vcAsmOp. The search keeps no state.
 */
#include "vcasm/opcodes.h"

#include <cctype>

namespace {
constexpr unsigned BREG = VCASM_BREG, BRK = VCASM_BRK, CRK = VCASM_CRK,
                   SETSA = VCASM_SETSA, KBX = VCASM_KBX, TEST = VCASM_TEST;
constexpr unsigned ARITH = BRK | CRK | SETSA;
}  // namespace

// Rows must stay in vcAsmOp order, since nothing here ties a row to its enumerator: ADD is row 11
// because VCASM_OP_ADD is 11. A new enumerator without a row would still compile, but leave a null
// name at the end that FindAsmOpcode cannot read.
const vcAsmOpcode VCASM_OPCODES[VCASM_NUM_OPCODES] = {
    {"MOVE", VCASM_ABC, BREG | SETSA},
    {"LOADK", VCASM_ABX, SETSA | KBX},
    {"LOADBOOL", VCASM_ABC, SETSA},
    {"LOADNIL", VCASM_ABC, BREG | SETSA},
    {"GETUPVAL", VCASM_ABC, SETSA},
    {"GETGLOBAL", VCASM_ABX, SETSA | KBX},
    {"GETTABLE", VCASM_ABC, BREG | CRK | SETSA},
    {"SETGLOBAL", VCASM_ABX, KBX},
    {"SETUPVAL", VCASM_ABC, 0},
    {"SETTABLE", VCASM_ABC, BRK | CRK},
    {"NEWTABLE", VCASM_ABC, SETSA},
    {"ADD", VCASM_ABC, ARITH},
    {"SUB", VCASM_ABC, ARITH},
    {"MUL", VCASM_ABC, ARITH},
    {"DIV", VCASM_ABC, ARITH},
    {"DIVINT", VCASM_ABC, ARITH},
    {"MOD", VCASM_ABC, ARITH},
    {"LSH", VCASM_ABC, ARITH},
    {"RSH", VCASM_ABC, ARITH},
    {"OR", VCASM_ABC, ARITH},
    {"AND", VCASM_ABC, ARITH},
    {"XOR", VCASM_ABC, ARITH},
    {"POW", VCASM_ABC, ARITH},
    {"UNM", VCASM_ABC, BREG | SETSA},
    {"NOT", VCASM_ABC, BREG | SETSA},
    {"BNOT", VCASM_ABC, BREG | SETSA},
    {"CONCAT", VCASM_ABC, BREG | CRK | SETSA},
    {"JMP", VCASM_J24, 0},
    {"EQ", VCASM_ABC, BRK | CRK | TEST},
    {"LT", VCASM_ABC, BRK | CRK | TEST},
    {"LE", VCASM_ABC, BRK | CRK | TEST},
    {"TEST", VCASM_ABC, BREG | SETSA | TEST},
    {"CALL", VCASM_ABC, 0},
    {"TAILCALL", VCASM_ABC, 0},
    {"RETURN", VCASM_ABC, 0},
    {"FORLOOP", VCASM_ASBX, 0},
    {"TFORLOOP", VCASM_ABC, TEST},
    {"TFORPREP", VCASM_ASBX, 0},
    {"SETLIST", VCASM_ABX, 0},
    {"SETLISTO", VCASM_ABX, 0},
    {"CLOSE", VCASM_ABC, 0},
    {"CLOSURE", VCASM_ABX, SETSA},
    {"SELF", VCASM_ABC, BREG | CRK | SETSA},
    {"CALLERR", VCASM_ABC, 0},
    {"TAILCALLERR", VCASM_ABC, 0},
};

int FindAsmOpcode(std::string_view name) {
    for (int op = 0; op < VCASM_NUM_OPCODES; ++op) {
        std::string_view known = VCASM_OPCODES[op].name;
        // Equal lengths keep name[i] in bounds below.
        if (known.size() != name.size()) continue;
        bool same = true;
        // Only the input is raised to upper case, so table names must be upper case: "add" gives
        // 11.
        for (size_t i = 0; i < known.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == known[i];
        if (same) return op;
    }
    return -1;
}
