/*
 * Owns the single global drawing state: the current style plus the point buffers and angle tables
 * that shapes work with. InitDrawState has to succeed before the buffers or tables are used, and
 * FreeDrawBuffers sets each pointer back to null so that a later InitDrawState allocates again.
 */
#include "brush/draw/draw_style.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/runtime/memory.h"
#include "scene/bgpic.h"

namespace {

vcDrawState drawState;

}  // namespace

vcDrawState* GetDrawState() { return &drawState; }
vcDrawStyle* GetDrawStyle() { return &drawState.style; }

void InitDrawStyle(vcDrawStyle* s) {
    std::memset(s, 0, sizeof *s);
    s->shadowDir = 3;
    s->shadowColor = 0;
    s->lineWidth = 1;
    s->formStyle = FORMSTYLE_NORMAL;
    s->borderColor = 0x0093DD;
    s->borderSize = 2;
    s->shadowSize = 4;
    s->gradient.startColor = 0x0000FF;
    s->gradient.style = 2;
    s->gradient.endColor = 0;
    s->fillStyle = FILLNONE;
}

void ValidateDrawStyle(vcDrawStyle* s) {
    if (s->lineWidth < 1) s->lineWidth = 1;
    if (s->shadowSize < 1) s->shadowSize = 1;
    if (s->shadowSize > 64) s->shadowSize = 64;
    if (s->borderSize < 1) s->borderSize = 1;
    if (s->borderSize > 64) s->borderSize = 64;
    // The cast turns negative values into huge ones, so one comparison covers both ends: -1
    // becomes 4294967295, which is above 7, and the direction falls back to 3.
    if (uint32_t(s->shadowDir) > 7) s->shadowDir = 3;
    if (uint32_t(s->fillStyle) > FILLTEXTURE) s->fillStyle = FILLNONE;
}

vcErrorCode InitDrawState() {
    vcDrawState* d = &drawState;
    InitDrawStyle(&d->style);
    // Only null pointers are allocated, so a call after a partial failure keeps what exists and
    // fills in the rest.
    for (auto& b : d->shapeIntBuffers)
        if (!b && !(b = static_cast<vcShapeIntPoint*>(AllocHostMem(SHAPE_BUFFER_POINTS * sizeof *b, 0))))
            return ERR_MEM;
    for (auto& b : d->shapeDblBuffers)
        if (!b && !(b = static_cast<vcShapeDblPoint*>(AllocHostMem(SHAPE_BUFFER_POINTS * sizeof *b, 0))))
            return ERR_MEM;
    for (double** t : {&d->shapeSinTable, &d->shapeCosTable})
        if (!*t && !(*t = static_cast<double*>(AllocHostMem(361 * sizeof(double), 0)))) return ERR_MEM;
    // Both 0 and 360 degrees are stored, hence 361 entries. For a = 270 the index is 90 and the
    // sine is -1.
    for (int a = 360; a >= 0; --a) {
        const double r = a * M_PI / 180.0;
        d->shapeSinTable[360 - a] = std::sin(r);
        d->shapeCosTable[360 - a] = std::cos(r);
    }
    return 0;
}

void FreeDrawBuffers(vcState*) {
    vcDrawState* d = &drawState;
    for (auto& b : d->shapeIntBuffers) {
        FreeHostMem(b);
        b = nullptr;
    }
    for (auto& b : d->shapeDblBuffers) {
        FreeHostMem(b);
        b = nullptr;
    }
    FreeHostMem(d->shapeSinTable);
    FreeHostMem(d->shapeCosTable);
    d->shapeSinTable = d->shapeCosTable = nullptr;
}
