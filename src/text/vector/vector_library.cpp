#include "text/vector/vector_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "text/vector/path_commands.h"
#include "text/vector/vector_commands.h"
#include "text/vector/vector_paths.h"

namespace {

const vcCommandEntry kVectorCommands[] = {
    {"StartPath", CmdStartPath},
    {"MoveTo", CmdMoveTo},
    {"RelMoveTo", CmdRelMoveTo},
    {"LineTo", CmdLineTo},
    {"RelLineTo", CmdRelLineTo},
    {"CurveTo", CmdCurveTo},
    {"RelCurveTo", CmdRelCurveTo},
    {"StartSubPath", CmdStartSubPath},
    {"ClosePath", CmdClosePath},
    {"AddArcToPath", CmdAddArcToPath},
    {"AddCircleToPath", CmdAddCircleToPath},
    {"AddEllipseToPath", CmdAddEllipseToPath},
    {"AddBoxToPath", CmdAddBoxToPath},
    {"AddTextToPath", CmdAddTextToPath},
    {"ClearPath", CmdClearPath},
    {"FreePath", CmdFreePath},
    {"IsPathEmpty", CmdIsPathEmpty},
    {"CopyPath", CmdCopyPath},
    {"AppendPath", CmdAppendPath},
    {"PathItems", CmdPathItems},
    {"GetCurrentPoint", CmdGetCurrentPoint},
    {"GetPathExtents", CmdGetPathExtents},
    {"TranslatePath", CmdTranslatePath},
    {"NormalizePath", CmdNormalizePath},
    {"SetLineJoin", CmdSetLineJoin},
    {"SetLineCap", CmdSetLineCap},
    {"SetFillRule", CmdSetFillRule},
    {"SetMiterLimit", CmdSetMiterLimit},
    {"GetLineJoin", CmdGetLineJoin},
    {"GetLineCap", CmdGetLineCap},
    {"GetFillRule", CmdGetFillRule},
    {"GetMiterLimit", CmdGetMiterLimit},
    {"SetDash", CmdSetDash},
    {"GetDash", CmdGetDash},
    {"ForcePathUse", CmdForcePathUse},
    {"SetVectorEngine", CmdSetVectorEngine},
    {"DrawPath", CmdDrawPath},
    {"PathToBrush", CmdPathToBrush},
    {nullptr, nullptr},
};

const vcConstantEntry kVectorConstants[] = {
    {"JOINMITER", nullptr, JOINMITER},
    {"JOINROUND", nullptr, JOINROUND},
    {"JOINBEVEL", nullptr, JOINBEVEL},
    {"CAPBUTT", nullptr, CAPBUTT},
    {"CAPROUND", nullptr, CAPROUND},
    {"CAPSQUARE", nullptr, CAPSQUARE},
    {"FILLRULEWINDING", nullptr, FILLRULEWINDING},
    {"FILLRULEEVENODD", nullptr, FILLRULEEVENODD},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenVectorLibrary(vcState* L) {
    RegisterLibrary(L, "vectorgraphics", kVectorCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kVectorCommands, "vectorgraphics")) return err;
    RegisterConstants(L, kVectorConstants, 0);
    ResetVectorSettings();
    return RegisterObjectList(&GetVectorPathState()->vectorPathList);
}
