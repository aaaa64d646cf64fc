#include "brush/draw/draw_style.h"
#include "brush/draw/shape_commands.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"

namespace {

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
    if (vcErrorCode err = InitDrawState()) return err;
    RegisterLibrary(L, "draw", kDrawCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kDrawCommands, "draw")) return err;
    RegisterConstants(L, kDrawConstants, 0);
    return 0;
}
