// The drawing style every shape of the draw library reads (fill, form
// flags, border, shadow, line width, gradient and texture), the library's
// scratch point buffers and angle tables, and the style commands.
#pragma once

#include <cstdint>

#include "core/applet/gradient.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/shape_placement.h"

struct vcState;

// Points a scratch buffer holds.
constexpr int SHAPE_BUFFER_POINTS = 1001;

struct vcShapeIntPoint {
    int32_t x, y;
};
struct vcShapeDblPoint {
    double x, y;
};

struct vcDrawState {
    vcDrawStyle style;
    vcShapeIntPoint* shapeIntBuffers[3];
    vcShapeDblPoint* shapeDblBuffers[3];
    // Entry k: sin((360 - k) deg) and cos((360 - k) deg), so the sine table
    // holds -sin(k deg).
    double* shapeSinTable;
    double* shapeCosTable;
};
vcDrawState* GetDrawState();
// The global style (the layer style code re-renders shape layers with it).
vcDrawStyle* GetDrawStyle();

// The defaults: fill none, form normal, linear gradient 0x0000FF to 0,
// border 2 in 0x0093DD, shadow 4 south-east in black, line width 1.
void InitDrawStyle(vcDrawStyle* style);
// Clamps line width (>= 1), shadow and border sizes (1..64), the shadow
// direction (else 3) and the fill style (else FILLNONE).
void ValidateDrawStyle(vcDrawStyle* style);
// The style defaults, the six point buffers and the two angle tables.
// ERR_MEM at the first failed allocation (what was made stays for
// FreeDrawBuffers).
vcErrorCode InitDrawState();
// Shutdown: the buffers and tables.
void FreeDrawBuffers(vcState* L);

vcErrorCode OpenDrawLibrary(vcState* L);

int CmdSetFillStyle(vcState* L);
int CmdGetFillStyle(vcState* L);
int CmdSetFormStyle(vcState* L);
int CmdGetFormStyle(vcState* L);
int CmdSetLineWidth(vcState* L);
int CmdGetLineWidth(vcState* L);
