/*
 * Reads and writes the shared style that GetTextStyle returns, as script commands. Setters check
 * their arguments and change the style in place; getters push values and return how many they
 * pushed. Shadow and border details live beside the flags, so they stay when the flags are reset.
 */
#include "text/style_commands.h"

#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "text/fonts/font_layer.h"
#include "text/text_style.h"

namespace {

// Tells an argument left out from one given, so omitted details keep their earlier values.
bool Present(vcState* L, int index) { return GetStackTop(L) >= index; }

int32_t SizeArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

}  // namespace

int CmdSetFontStyle(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    vcTextStyle* style = GetTextStyle();
    const uint32_t bits = CheckInteger(L, 1);
    // NORMAL wins over other bits in the same call, and arguments after it are ignored.
    if (bits & FONTSTYLE_NORMAL) {
        style->flags = FONTSTYLE_NORMAL;
        return 0;
    }
    // Equality, not a bit test: details go with a single style, so SHADOW and EDGE combined with a
    // second argument end in ERR_TOOMANYARGS before the flags change.
    if (bits == FONTSTYLE_SHADOW) {
        if (Present(L, 2)) style->shadowColour = CheckInteger(L, 2);
        if (Present(L, 3)) style->shadowSize = SizeArg(L, 3);
        if (Present(L, 4)) style->shadowDirection = uint32_t(SizeArg(L, 4));
    } else if (bits == FONTSTYLE_EDGE) {
        if (Present(L, 2)) style->borderColour = CheckInteger(L, 2);
        if (Present(L, 3)) style->borderSize = SizeArg(L, 3);
    } else if (Present(L, 2)) {
        return ERR_TOOMANYARGS;
    }
    // Styles add up until NORMAL is set again; a repeat changes nothing.
    style->flags |= bits;
    ValidateFontStyle(style);
    return 0;
}

int CmdGetFontStyle(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    const vcTextStyle* style = GetTextStyle();
    PushNumber(L, style->flags);
    // Without a shadow or border the flags are the sole result; otherwise a table follows.
    if (!(style->flags & (FONTSTYLE_SHADOW | FONTSTYLE_EDGE))) return 1;
    NewTable(L);
    if (style->flags & FONTSTYLE_SHADOW) {
        SetTableFieldInt(L, "shadowcolor", int32_t(style->shadowColour));
        SetTableFieldInt(L, "shadowsize", style->shadowSize);
        SetTableFieldInt(L, "shadowdir", int32_t(style->shadowDirection));
    }
    if (style->flags & FONTSTYLE_EDGE) {
        SetTableFieldInt(L, "bordersize", style->borderSize);
        SetTableFieldInt(L, "bordercolor", int32_t(style->borderColour));
    }
    return 2;
}

int CmdSetFontColor(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    GetTextStyle()->colour = CheckInteger(L, 1);
    return 0;
}

int CmdGetFontColor(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetTextStyle()->colour);
    return 1;
}
