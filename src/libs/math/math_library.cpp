#include "libs/math/math_library.h"

#include <cstdlib>
#include <ctime>

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "libs/math/math_commands.h"

namespace {

const vcCommandEntry kMathCommands[] = {
    {"Abs", CmdAbs},
    {"Add", CmdAdd},
    {"Sub", CmdSub},
    {"Mul", CmdMul},
    {"Div", CmdDiv},
    {"Mod", CmdMod},
    {"Pow", CmdPow},
    {"Rt", CmdRt},
    {"Sqrt", CmdSqrt},
    {"Exp", CmdExp},
    {"Ln", CmdLn},
    {"Log", CmdLog},
    {"Ld", CmdLd},
    {"Sin", CmdSin},
    {"Cos", CmdCos},
    {"Tan", CmdTan},
    {"ASin", CmdASin},
    {"ACos", CmdACos},
    {"ATan", CmdATan},
    {"ATan2", CmdATan2},
    {"Hypot", CmdHypot},
    {"Rad", CmdRad},
    {"Deg", CmdDeg},
    {"Ceil", CmdCeil},
    {"Floor", CmdFloor},
    {"Frac", CmdFrac},
    {"Int", CmdInt},
    {"Round", CmdRound},
    {"Sgn", CmdSgn},
    {"Min", CmdMin},
    {"Max", CmdMax},
    {"Limit", CmdLimit},
    {"Wrap", CmdWrap},
    {"FrExp", CmdFrExp},
    {"LdExp", CmdLdExp},
    {"BitComplement", CmdBitComplement},
    {"BitXor", CmdBitXor},
    {"BitSet", CmdBitSet},
    {"BitClear", CmdBitClear},
    {"BitTest", CmdBitTest},
    {"Shl", CmdShl},
    {"Shr", CmdShr},
    {"Sar", CmdSar},
    {"Rol", CmdRol},
    {"Ror", CmdRor},
    {"Cast", CmdCast},
    {"EndianSwap", CmdEndianSwap},
    {"RndF", CmdRndF},
    {"Rnd", CmdRnd},
    {"RndStrong", CmdRndStrong},
    {nullptr, nullptr},
};

const vcConstantEntry kMathConstants[] = {
    {"PI", nullptr, 3.141592653589793},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenMathLibrary(vcState* L) {
    RegisterLibrary(L, "math", kMathCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kMathCommands, "math")) return err;
    RegisterConstants(L, kMathConstants, 0);
    long seed = static_cast<long>(std::time(nullptr));
    srand48(seed);
    std::srand(static_cast<unsigned>(seed));
    return 0;
}
