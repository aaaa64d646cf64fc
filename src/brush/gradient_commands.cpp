/*
 * Draws a gradient into a fresh bitmap and stores it as a background picture or a brush. The two
 * commands only check the argument count and pass their own argument positions to one shared
 * routine. That routine reads the colours and the size, has the angle and option table read into
 * the same gradient, deletes an old object of the id and hands the bitmap over together with a
 * fill record of the gradient.
 */
#include "brush/gradient_commands.h"

#include "brush/bgpic_commands.h"
#include "brush/brush.h"
#include "brush/gradient_options.h"
#include "brush/object_args.h"
#include "core/applet/gradient.h"
#include "core/runtime/object_ids.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/tile_gradient.h"
#include "scene/bgpic.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

enum : uint32_t { GRADIENT_LINEAR = 2, GRADIENT_RADIAL = 3, GRADIENT_CONICAL = 4 };

// The style is saved around InitGradientOptions so that the caller's choice survives the defaults.
vcErrorCode ReadGradientArgs(vcState* L, int index, vcGradient* g) {
    const uint32_t style = g->style;
    InitGradientOptions(g, 0);
    g->style = style;
    switch (style) {
    case 0: g->style = GRADIENT_LINEAR; break;
    case 1:
        g->style = GRADIENT_LINEAR;
        g->angle = 90;
        break;
    case GRADIENT_LINEAR:
    case GRADIENT_CONICAL:
        if (GetStackTop(L) >= index) g->angle = ToInt32Saturated(CheckNumber(L, index));
        break;
    default: break;
    }
    // The table has a fixed place after the angle: with index 7 it is argument 8, so a radial
    // gradient needs some value at 7 although that value is not read.
    if (GetStackTop(L) < index + 1) return 0;
    if (GetValueType(L, index + 1) != VMT_TABLE) return ERR_TABEXPECTED;
    return ReadGradientColors(L, index + 1, g, "centerx", "centery", "balance", "border", "colors", nullptr);
}

namespace {

// The one routine of the three commands; the arguments are already in
// bgpic order at their positions: id, style, start, end, width, height.
int MakeGradient(vcState* L, bool brushResult, int styleIndex, int sizeIndex) {
    vcObjectId id = CheckNewObjectId(L, 1);
    vcGradient g{};
    g.style = uint32_t(ToInt32Saturated(CheckNumber(L, styleIndex)));
    g.startColor = ToUInt32Saturated(CheckNumber(L, styleIndex + 1));
    g.endColor = ToUInt32Saturated(CheckNumber(L, styleIndex + 2));
    const vcBGPic* target = GetBGPicState()->currentTarget;
    const int top = GetStackTop(L);
    // Without size arguments the picture takes the scaled size of the current target; with no
    // target either, the 0 ends in ERR_BADDIMENSIONS.
    const int32_t width =
        top >= sizeIndex ? ToInt32Saturated(CheckNumber(L, sizeIndex)) : (target ? target->scaledWidth : 0);
    const int32_t height =
        top >= sizeIndex + 1 ? ToInt32Saturated(CheckNumber(L, sizeIndex + 1)) : (target ? target->scaledHeight : 0);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    if (vcErrorCode err = ReadGradientArgs(L, 7, &g)) return err;
    // The old object goes only after the arguments have passed, so a bad argument leaves it in
    // place.
    if (!id.pointer)
        if (vcErrorCode err = brushResult ? DeleteBrush(L, id, 0) : DeleteBGPic(L, id, 0)) return err;
    vcBitMap* bitmap = AllocColorBitMap(width, height, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    DrawGradient(bitmap, 0, 0, width, height, &g);
    vcBGPicFill fill{};
    fill.type = FILLGRADIENT;
    fill.gradient = g;
    return AddFillPicture(L, id, brushResult, width, height, bitmap, &fill);
}

}  // namespace

int CmdCreateGradientBGPic(vcState* L) {
    CheckArgCount(L, 4, 8, 0, 0);
    return MakeGradient(L, false, 2, 5);
}

int CmdCreateGradientBrush(vcState* L) {
    CheckArgCount(L, 6, 8, 0, 0);
    return MakeGradient(L, true, 4, 2);
}
