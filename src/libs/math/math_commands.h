// Handlers of the math library's commands.
#pragma once

// Each handler takes only the interpreter state and returns an int, which is the shape the command
// table in math_library.cpp stores beside a script name. Arguments and results therefore travel
// through the state and not through C++ parameters. A new handler needs a declaration here and a
// row in that table to be registered with the others, and its definition has to keep this
// signature.
struct vcState;

// Floating point (math_commands.cpp).
int CmdAbs(vcState* L);
int CmdAdd(vcState* L);
int CmdSub(vcState* L);
int CmdMul(vcState* L);
int CmdDiv(vcState* L);
int CmdMod(vcState* L);
int CmdPow(vcState* L);
int CmdRt(vcState* L);
int CmdSqrt(vcState* L);
int CmdExp(vcState* L);
int CmdLn(vcState* L);
int CmdLog(vcState* L);
int CmdLd(vcState* L);
int CmdSin(vcState* L);
int CmdCos(vcState* L);
int CmdTan(vcState* L);
int CmdASin(vcState* L);
int CmdACos(vcState* L);
int CmdATan(vcState* L);
int CmdATan2(vcState* L);
int CmdHypot(vcState* L);
int CmdRad(vcState* L);
int CmdDeg(vcState* L);
int CmdCeil(vcState* L);
int CmdFloor(vcState* L);
int CmdFrac(vcState* L);
int CmdInt(vcState* L);
int CmdRound(vcState* L);
int CmdSgn(vcState* L);
int CmdMin(vcState* L);
int CmdMax(vcState* L);
int CmdLimit(vcState* L);
int CmdWrap(vcState* L);
int CmdFrExp(vcState* L);
int CmdLdExp(vcState* L);

// Bits, casts and random numbers (bit_commands.cpp).
int CmdBitComplement(vcState* L);
int CmdBitXor(vcState* L);
int CmdBitSet(vcState* L);
int CmdBitClear(vcState* L);
int CmdBitTest(vcState* L);
int CmdShl(vcState* L);
int CmdShr(vcState* L);
int CmdSar(vcState* L);
int CmdRol(vcState* L);
int CmdRor(vcState* L);
int CmdCast(vcState* L);
int CmdEndianSwap(vcState* L);
int CmdRndF(vcState* L);
int CmdRnd(vcState* L);
int CmdRndStrong(vcState* L);
