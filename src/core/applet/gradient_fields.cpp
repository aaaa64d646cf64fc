/*
 * Copies a gradient record into the options table on the stack top: numeric fields under prefixed
 * names, then the stops as one flat list. The table must be on top at the call and is there again
 * on return.
 */
#include "core/applet/gradient_fields.h"

#include <cstdio>

#include "core/applet/gradient.h"
#include "core/vm/api.h"

namespace {

void SetField(vcState* L, const char* prefix, const char* name, double value) {
    char key[256];
    // A key longer than 255 characters is cut.
    std::snprintf(key, sizeof key, "%s%s", prefix, name);
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

}  // namespace

void SetGradientFields(vcState* L, const char* prefix, const vcGradient* g) {
    SetField(L, prefix, "style", g->style);
    SetField(L, prefix, "startcolor", g->startColor);
    SetField(L, prefix, "endcolor", g->endColor);
    SetField(L, prefix, "angle", g->angle);
    SetField(L, prefix, "centerx", g->centerX);
    SetField(L, prefix, "centery", g->centerY);
    SetField(L, prefix, "balance", g->balance);
    SetField(L, prefix, "border", g->border);
    if (g->stopCount == 0) return;
    char key[256];
    std::snprintf(key, sizeof key, "%scolors", prefix);
    PushString(L, key);
    NewTable(L);
    // Bounds the loop by the array even if the record states more stops.
    uint32_t n = g->stopCount < GRADIENT_MAX_STOPS ? g->stopCount : GRADIENT_MAX_STOPS;
    for (uint32_t i = 0; i < n; ++i) {
        PushNumber(L, g->stops[i].color);
        // Stop i fills slots 2i and 2i + 1, so stop 3 has its colour at 6 and its position at 7.
        SetTableIndexRaw(L, -2, static_cast<int>(2 * i));
        PushNumber(L, g->stops[i].position);
        SetTableIndexRaw(L, -2, static_cast<int>(2 * i + 1));
    }
    SetTableRaw(L, -3);
}
