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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kVectorCommandDocs[] = {
    {"StartPath", "id or Nil", "automatic id when id is Nil", "1393, 1000", nullptr},
    {"MoveTo", "id, x, y", "", "1393", nullptr},
    {"RelMoveTo", "id, dx, dy", "", "1393", nullptr},
    {"LineTo", "id, x, y", "", "1393", nullptr},
    {"RelLineTo", "id, dx, dy", "", "1393", nullptr},
    {"CurveTo", "id, x1, y1, x2, y2, x3, y3", "", "1393", nullptr},
    {"RelCurveTo", "id, x1, y1, x2, y2, x3, y3", "", "1393", nullptr},
    {"StartSubPath", "id", "", "1393", nullptr},
    {"ClosePath", "id", "", "1393", nullptr},
    {"AddArcToPath", "id, xc, yc, ra, rb, start, end [, clockwise = 1]", "", "1393", nullptr},
    {"AddCircleToPath", "id, x, y, r", "", "1393", nullptr},
    {"AddEllipseToPath", "id, x, y, ra, rb", "", "1393", nullptr},
    {"AddBoxToPath", "id, x, y, width, height[, options]", "", "1393", "roundlevel, cornera, cornerb, cornerc, cornerd"},
    {"AddTextToPath", "id, text[, options]", "", "1055, 1393, 1395", "encoding"},
    {"ClearPath", "id", "", "1393", nullptr},
    {"FreePath", "id", "", "1393", nullptr},
    {"IsPathEmpty", "id", "1 when the path has no item buffer, else 0", "1393", nullptr},
    {"CopyPath", "source id, destination id or Nil", "automatic id when id is Nil", "1393", nullptr},
    {"AppendPath", "destination id, source id", "", "1393", nullptr},
    {"PathItems", "id", "an iterator function", "1393", nullptr},
    {"GetCurrentPoint", "id", "x, y", "1393", nullptr},
    {"GetPathExtents", "id", "x1, y1, x2, y2", "1393", nullptr},
    {"TranslatePath", "id, dx, dy", "", "1393", nullptr},
    {"NormalizePath", "id", "", "1393", nullptr},
    {"SetLineJoin", "join", "", "", nullptr},
    {"SetLineCap", "cap", "", "", nullptr},
    {"SetFillRule", "rule", "", "", nullptr},
    {"SetMiterLimit", "limit", "", "", nullptr},
    {"GetLineJoin", "", "the line join", "", nullptr},
    {"GetLineCap", "", "the line cap", "", nullptr},
    {"GetFillRule", "", "the fill rule", "", nullptr},
    {"GetMiterLimit", "", "the miter limit", "", nullptr},
    {"SetDash", "offset, d1 [, d2, ...]", "", "1000", nullptr},
    {"GetDash", "", "-1 without dashes, else the offset and a table of the dash lengths", "", nullptr},
    {"ForcePathUse", "flag", "", "", nullptr},
    {"SetVectorEngine", "name", "", "1531", nullptr},
    {"DrawPath", "id, x, y[, colour = 0[, options]]", "", "1393", "display options"},
    {"PathToBrush", "brush id or Nil, table of path ids", "automatic id when id is Nil", "1393", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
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
    if (vcErrorCode err = AddLibraryEntry(kVectorCommands, "vectorgraphics", kVectorCommandDocs)) return err;
    RegisterConstants(L, kVectorConstants, 0);
    ResetVectorSettings();
    return RegisterObjectList(&GetVectorPathState()->vectorPathList);
}
