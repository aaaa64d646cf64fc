/*
 * Publishes the drawing commands, their reference lines and their named constants to the script
 * runtime. OpenDrawLibrary prepares the shared drawing state first, then registers the command
 * table, pairs it with its documentation and finally adds the constants. The tables are constant
 * data, each closed by an empty row that marks its end.
 */
#include "brush/draw/draw_style.h"
#include "brush/draw/shape_commands.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"

namespace {

// Row order matters here: kDrawCommandDocs describes the commands by position, so a command added,
// removed or moved here needs the same change there. New rows go before the empty closing row.
const vcCommandEntry kDrawCommands[] = {
    {"Box", CmdBox},
    {"Plot", CmdPlot},
    {"Ellipse", CmdEllipse},
    {"Line", CmdLine},
    {"Circle", CmdCircle},
    {"Polygon", CmdPolygon},
    {"SetFillStyle", CmdSetFillStyle},
    {"ReadPixel", CmdReadPixel},
    {"Cls", CmdCls},
    {"Arc", CmdArc},
    {"SetFormStyle", CmdSetFormStyle},
    {"SetLineWidth", CmdSetLineWidth},
    {"GetFillStyle", CmdGetFillStyle},
    {"GetFormStyle", CmdGetFormStyle},
    {"GetLineWidth", CmdGetLineWidth},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kDrawCommandDocs[] = {
    {"Box", "x, y, width, height[, colour][, options or roundlevel[, angle]]", "none; draws an outline until SetFillStyle(#FILLCOLOR) (or another fill style) is set", "", "shape options"},
    {"Plot", "x, y[, colour]", "", "", nullptr},
    {"Ellipse", "x, y, radius x, radius y[, colour][, options or angle]", "none; an outline until SetFillStyle(#FILLCOLOR) (or another fill style) is set", "", "shape options"},
    {"Line", "x1, y1, x2, y2[, colour][, options or thickness[, angle]]", "", "", "shape options"},
    {"Circle", "x, y, radius[, colour][, options or angle]", "none; an outline until SetFillStyle(#FILLCOLOR) (or another fill style) is set", "", "shape options"},
    {"Polygon", "x, y, vertices, count[, colour][, options or angle]", "none; an outline until SetFillStyle(#FILLCOLOR) (or another fill style) is set", "1189", "shape options"},
    {"SetFillStyle", "style[, ...] (#FILLNONE, #FILLCOLOR; #FILLGRADIENT, type, start, end, angle; #FILLTEXTURE, brush, x, y)", "", "1055", nullptr},
    {"ReadPixel", "x, y", "colour", "", nullptr},
    {"Cls", "[colour]", "", "", nullptr},
    {"Arc", "x, y, radius x, radius y, start, end[, colour][, options or clockwise[, angle]]", "", "", "shape options"},
    {"SetFormStyle", "style[, ...] (#ANTIALIAS, #NORMAL; #SHADOW, colour, size, direction; #EDGE, colour, size)", "", "1055", nullptr},
    {"SetLineWidth", "width", "", "1055", nullptr},
    {"GetFillStyle", "", "style[, table]", "", nullptr},
    {"GetFormStyle", "", "flags[, table]", "", nullptr},
    {"GetLineWidth", "", "width", "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Colours are written as 0xRRGGBB, so RED is 0xFF0000; LIME is full green, while GREEN is the
// half-bright 0x008000. Scripts hand the FILL values to SetFillStyle, which compares them with the
// FILL constants of the C++ code, so both sets must keep the same numbers.
const vcConstantEntry kDrawConstants[] = {
    {"BLACK", nullptr, 0x000000},   {"RED", nullptr, 0xFF0000},     {"MAROON", nullptr, 0x800000},
    {"LIME", nullptr, 0x00FF00},    {"GREEN", nullptr, 0x008000},   {"YELLOW", nullptr, 0xFFFF00},
    {"OLIVE", nullptr, 0x808000},   {"BLUE", nullptr, 0x0000FF},    {"NAVY", nullptr, 0x000080},
    {"FUCHSIA", nullptr, 0xFF00FF}, {"PURPLE", nullptr, 0x800080},  {"AQUA", nullptr, 0x00FFFF},
    {"TEAL", nullptr, 0x008080},    {"WHITE", nullptr, 0xFFFFFF},   {"GRAY", nullptr, 0x808080},
    {"SILVER", nullptr, 0xC0C0C0},  {"FILLNONE", nullptr, 0},       {"FILLCOLOR", nullptr, 1},
    {"FILLGRADIENT", nullptr, 2},   {"FILLTEXTURE", nullptr, 3},    {"BOX", nullptr, 14},
    {"CIRCLE", nullptr, 15},        {"ELLIPSE", nullptr, 16},       {"LINE", nullptr, 17},
    {"PLOT", nullptr, 18},          {"POLYGON", nullptr, 27},       {"ARC", nullptr, 31},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenDrawLibrary(vcState* L) {
    // Comes before any registration: when a buffer or angle table can't be allocated, the error
    // leaves here and no command has been registered that could run without them.
    if (vcErrorCode err = InitDrawState()) return err;
    RegisterLibrary(L, "draw", kDrawCommands, 0);
    // Takes the same command table and library name as the registration above. An error here
    // returns before the constants are registered.
    if (vcErrorCode err = AddLibraryEntry(kDrawCommands, "draw", kDrawCommandDocs)) return err;
    RegisterConstants(L, kDrawConstants, 0);
    return 0;
}
