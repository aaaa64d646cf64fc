/*
 * Script commands that change and report the global fill style, form style and line width. The
 * setters write straight into the style returned by GetDrawStyle and finish a successful call with
 * ValidateDrawStyle, which pulls sizes and directions into range. The getters push the style
 * number or flags first and add a table of parameters only when the current style calls for one.
 */
#include <cstdint>

#include "brush/draw/draw_style.h"
#include "brush/gradient_commands.h"
#include "core/applet/gradient_fields.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "scene/bgpic.h"

namespace {

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }
uint32_t ColorArg(vcState* L, int index) { return ToUInt32Saturated(CheckNumber(L, index)); }

// Expects the table on top of the stack: once key and value are pushed, the table sits at -3.
void SetNumberField(vcState* L, const char* key, double value) {
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

}  // namespace

int CmdSetFillStyle(vcState* L) {
    CheckArgCount(L, 1, 6, 0, 0);
    vcDrawStyle* s = GetDrawStyle();
    const int n = GetStackTop(L);
    const int32_t style = IntArg(L, 1);
    s->fillStyle = style;
    switch (style) {
    // The outline thickness shares lineWidth with SetLineWidth, so leaving it out resets the width
    // to 1. A thickness of 0 is raised to 1 by ValidateDrawStyle.
    case FILLNONE: s->lineWidth = n >= 2 ? IntArg(L, 2) : 1; break;
    case FILLCOLOR: break;
    case FILLGRADIENT: {
        // Read into a copy: a failed read must leave the style's gradient
        // as it was.
        vcGradient g = s->gradient;
        // Omitted type and colours become 0 instead of keeping the values of the previous
        // gradient.
        g.style = uint32_t(n >= 2 ? IntArg(L, 2) : 0);
        g.startColor = n >= 3 ? ColorArg(L, 3) : 0;
        g.endColor = n >= 4 ? ColorArg(L, 4) : 0;
        if (vcErrorCode err = ReadGradientArgs(L, 5, &g)) return err;
        s->gradient = g;
        break;
    }
    case FILLTEXTURE:
        s->textureBrush = n >= 2 ? CheckObjectId(L, 2) : vcObjectId{0, nullptr};
        s->textureKept = 0;
        s->textureX = n >= 3 ? IntArg(L, 3) : 0;
        s->textureY = n >= 4 ? IntArg(L, 4) : 0;
        break;
    default: return ERR_WRONGUSAGE;
    }
    ValidateDrawStyle(s);
    return 0;
}

int CmdGetFillStyle(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    const vcDrawStyle* s = GetDrawStyle();
    PushNumber(L, s->fillStyle);
    // A plain colour fill has no parameters, so the style number is the only result.
    if (s->fillStyle == FILLCOLOR) return 1;
    NewTable(L);
    switch (s->fillStyle) {
    case FILLGRADIENT:
        SetNumberField(L, "type", s->gradient.style);
        SetGradientFields(L, "", &s->gradient);
        break;
    case FILLTEXTURE:
        SetTableFieldObjectId(L, "brush", s->textureBrush);
        SetNumberField(L, "x", s->textureX);
        SetNumberField(L, "y", s->textureY);
        break;
    case FILLNONE: SetNumberField(L, "thickness", s->lineWidth); break;
    default: break;
    }
    return 2;
}

int CmdSetFormStyle(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    vcDrawStyle* s = GetDrawStyle();
    const int n = GetStackTop(L);
    const int32_t style = IntArg(L, 1);
    // The normal bit wins over whatever else is in the argument and replaces all flags set so far;
    // the other branches add theirs to the existing ones.
    if (style & FORMSTYLE_NORMAL) {
        s->formStyle = FORMSTYLE_NORMAL;
    } else if (style == int32_t(FORMSTYLE_SHADOW)) {
        // Omitted arguments keep the stored shadow settings, unlike the fill style, where they
        // reset.
        if (n >= 2) s->shadowColor = ColorArg(L, 2);
        if (n >= 3) s->shadowSize = IntArg(L, 3);
        if (n >= 4) s->shadowDir = IntArg(L, 4);
        s->formStyle |= FORMSTYLE_SHADOW;
    } else if (style == int32_t(FORMSTYLE_EDGE)) {
        // Four arguments read nothing: only the flag is set.
        if (n == 2 || n == 3) s->borderColor = ColorArg(L, 2);
        if (n == 3) s->borderSize = IntArg(L, 3);
        s->formStyle |= FORMSTYLE_EDGE;
    } else {
        // Other values, including shadow and edge combined, take no parameters; the stored sizes
        // and colours stay in use.
        if (n > 1) return ERR_TOOMANYARGS;
        s->formStyle |= uint32_t(style);
    }
    ValidateDrawStyle(s);
    return 0;
}

int CmdGetFormStyle(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    const vcDrawStyle* s = GetDrawStyle();
    PushNumber(L, s->formStyle);
    if (!(s->formStyle & (FORMSTYLE_SHADOW | FORMSTYLE_EDGE))) return 1;
    NewTable(L);
    if (s->formStyle & FORMSTYLE_SHADOW) {
        SetNumberField(L, "shadowcolor", s->shadowColor);
        SetNumberField(L, "shadowsize", s->shadowSize);
        SetNumberField(L, "shadowdir", s->shadowDir);
    }
    if (s->formStyle & FORMSTYLE_EDGE) {
        SetNumberField(L, "bordersize", s->borderSize);
        SetNumberField(L, "bordercolor", s->borderColor);
    }
    return 2;
}

int CmdSetLineWidth(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const int32_t width = IntArg(L, 1);
    // Rejected before the store, so a bad width leaves the style unchanged.
    if (width < 1) return ERR_WRONGUSAGE;
    GetDrawStyle()->lineWidth = width;
    ValidateDrawStyle(GetDrawStyle());
    return 0;
}

int CmdGetLineWidth(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetDrawStyle()->lineWidth);
    return 1;
}
