/*
 * Pins the opcode table and the bit layout of instruction words to literal values, so that a
 * change to either shows up here.
 */
#include <gtest/gtest.h>

#include "core/vm/opcodes.h"

namespace {

TEST(OpcodeTable, ModesMatchTheInstructionSet) {
    EXPECT_EQ(NUM_OPCODES, 45);
    EXPECT_STREQ(OPCODE_MODES[OP_TAILCALLERR].name, "TAILCALLERR");
    EXPECT_EQ(OPCODE_MODES[OP_JMP].format, OPFMT_J24);
    EXPECT_EQ(OPCODE_MODES[OP_FORLOOP].format, OPFMT_ASBX);
    EXPECT_EQ(OPCODE_MODES[OP_SELF].flags, OPMODE_BREG | OPMODE_CRK | OPMODE_SETSA);
    int tests = 0;
    for (const vcOpMode& m : OPCODE_MODES) tests += (m.flags & OPMODE_TEST) != 0;
    EXPECT_EQ(tests, 5);
    // Encodings of the instruction-word examples.
    EXPECT_EQ(CreateABC(OP_RETURN, 0, 1, 0), 0x00008022u);
    EXPECT_EQ(CreateABx(OP_LOADK, 1, 0), 0x01000001u);
    EXPECT_EQ(CreateABC(OP_ADD, 2, 0, 250), 0x02003E8Bu);
    EXPECT_EQ(CreateJ24(0, 0), 0x1FFFFFDBu);
    // The offset is stored with a bias from bit 6 up, so one step back lowers the word by 0x40.
    // The GOSUB flag, 2, sits in the top two bits and adds 0x80000000.
    EXPECT_EQ(CreateJ24(-1, 0), 0x1FFFFF9Bu);
    EXPECT_EQ(CreateJ24(0, VM_JMP_GOSUB), 0x9FFFFFDBu);
    EXPECT_EQ(GetArgSJ(0x1FFFFF9Bu), -1);
    EXPECT_EQ(GetArgG(0x9FFFFFDBu), 2);
    EXPECT_EQ(GetArgSBx(CreateAsBx(OP_FORLOOP, 0, -5)), -5);
}

}  // namespace
