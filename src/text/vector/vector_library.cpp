/*
 * Makes the "vectorgraphics" library available to scripts: it binds command names to their
 * handlers, publishes the constants for joins, caps and fill rules, and puts the settings into
 * their start state. OpenVectorLibrary runs these steps in order and finally registers the list
 * that holds the paths. The two tables are constant data, and the handlers live with the path and
 * vector commands.
 */
#include "text/vector/vector_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "text/vector/path_commands.h"
#include "text/vector/vector_commands.h"
#include "text/vector/vector_paths.h"

namespace {

// A row holds the script name, the handler, the argument list, the results, a list of numbers as
// text and the option names or null. The texts do not enforce anything here: the handlers check
// their own arguments, so both must change together. Square brackets mark optional arguments:
// DrawPath's "id, x, y[, colour = 0[, options]]" matches the 3 to 5 arguments that CmdDrawPath
// accepts. The table is handed over without a count, so the row of nulls must stay last.
const vcCommandRow kVectorCommands[] = {
    {"StartPath", CmdStartPath, "id or Nil", "automatic id when id is Nil", "1393, 1000", nullptr},
    {"MoveTo", CmdMoveTo, "id, x, y", "", "1393", nullptr},
    {"RelMoveTo", CmdRelMoveTo, "id, dx, dy", "", "1393", nullptr},
    {"LineTo", CmdLineTo, "id, x, y", "", "1393", nullptr},
    {"RelLineTo", CmdRelLineTo, "id, dx, dy", "", "1393", nullptr},
    {"CurveTo", CmdCurveTo, "id, x1, y1, x2, y2, x3, y3", "", "1393", nullptr},
    {"RelCurveTo", CmdRelCurveTo, "id, x1, y1, x2, y2, x3, y3", "", "1393", nullptr},
    {"StartSubPath", CmdStartSubPath, "id", "", "1393", nullptr},
    {"ClosePath", CmdClosePath, "id", "", "1393", nullptr},
    {"AddArcToPath", CmdAddArcToPath, "id, xc, yc, ra, rb, start, end [, clockwise = 1]", "", "1393", nullptr},
    {"AddCircleToPath", CmdAddCircleToPath, "id, x, y, r", "", "1393", nullptr},
    {"AddEllipseToPath", CmdAddEllipseToPath, "id, x, y, ra, rb", "", "1393", nullptr},
    {"AddBoxToPath", CmdAddBoxToPath, "id, x, y, width, height[, options]", "", "1393", "roundlevel, cornera, cornerb, cornerc, cornerd"},
    {"AddTextToPath", CmdAddTextToPath, "id, text[, options]", "", "1055, 1393, 1395", "encoding"},
    {"ClearPath", CmdClearPath, "id", "", "1393", nullptr},
    {"FreePath", CmdFreePath, "id", "", "1393", nullptr},
    {"IsPathEmpty", CmdIsPathEmpty, "id", "1 when the path has no item buffer, else 0", "1393", nullptr},
    {"CopyPath", CmdCopyPath, "source id, destination id or Nil", "automatic id when id is Nil", "1393", nullptr},
    {"AppendPath", CmdAppendPath, "destination id, source id", "", "1393", nullptr},
    {"PathItems", CmdPathItems, "id", "an iterator function", "1393", nullptr},
    {"GetCurrentPoint", CmdGetCurrentPoint, "id", "x, y", "1393", nullptr},
    {"GetPathExtents", CmdGetPathExtents, "id", "x1, y1, x2, y2", "1393", nullptr},
    {"TranslatePath", CmdTranslatePath, "id, dx, dy", "", "1393", nullptr},
    {"NormalizePath", CmdNormalizePath, "id", "", "1393", nullptr},
    {"SetLineJoin", CmdSetLineJoin, "join", "", "", nullptr},
    {"SetLineCap", CmdSetLineCap, "cap", "", "", nullptr},
    {"SetFillRule", CmdSetFillRule, "rule", "", "", nullptr},
    {"SetMiterLimit", CmdSetMiterLimit, "limit", "", "", nullptr},
    {"GetLineJoin", CmdGetLineJoin, "", "the line join", "", nullptr},
    {"GetLineCap", CmdGetLineCap, "", "the line cap", "", nullptr},
    {"GetFillRule", CmdGetFillRule, "", "the fill rule", "", nullptr},
    {"GetMiterLimit", CmdGetMiterLimit, "", "the miter limit", "", nullptr},
    {"SetDash", CmdSetDash, "offset, d1 [, d2, ...]", "", "1000", nullptr},
    {"GetDash", CmdGetDash, "", "-1 without dashes, else the offset and a table of the dash lengths", "", nullptr},
    {"ForcePathUse", CmdForcePathUse, "flag", "", "", nullptr},
    {"SetVectorEngine", CmdSetVectorEngine, "name", "", "1531", nullptr},
    {"DrawPath", CmdDrawPath, "id, x, y[, colour = 0[, options]]", "", "1393, 1394, 1470", "display options"},
    {"PathToBrush", CmdPathToBrush, "brush id or Nil, table of path ids", "automatic id when id is Nil", "1393", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The values come from the same names that the C++ code uses, so scripts can pass them to
// SetLineJoin, SetLineCap and SetFillRule, which store the number as it is. JOINMITER, CAPBUTT and
// FILLRULEWINDING are also the start values in ResetVectorSettings. The null row must stay last
// here too.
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
    // A failure here returns before the constants, settings or path list are touched.
    if (vcErrorCode err = OpenCommandTable(L, "vectorgraphics", kVectorCommands)) return err;
    RegisterConstants(L, kVectorConstants, 0);
    // Frees a dash array left in the settings, so opening starts from the same values whatever was
    // set before.
    ResetVectorSettings();
    // The list is part of a static object, so its address stays valid for the whole run. An error
    // from the registration becomes the result of opening.
    return RegisterObjectList(&GetVectorPathState()->vectorPathList);
}
