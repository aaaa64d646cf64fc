/*
 * Applies image effects to an existing brush, one command per effect. A command reads its
 * arguments into locals, then hands OnBrush a lambda that passes the brush's planes and size to an
 * effect driver, whose result becomes the command's own. Colour-only effects get just the bitmap,
 * while those that displace pixels also get the mask and alpha channel. No state is kept here
 * between calls, and the drivers work directly on the planes the brush owns. Four convolution
 * commands share one body and differ in kernel letter, sigma and argument limit.
 */
#include "brush/brush_effect_commands.h"

#include <algorithm>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "surface/effects/color_bitmap.h"
#include "surface/effects/filter_bitmap.h"
#include "surface/effects/quantize_bitmap.h"
#include "surface/effects/transform_bitmap.h"

namespace {

// The brush frame after the argument checks: the active-brush test, the
// lookup, then the effect on the brush.
template <typename Effect>
int OnBrush(vcState* L, vcObjectId id, Effect effect) {
    vcBrush* b = nullptr;
    // A failed lookup returns before the effect runs, so an effect can use the brush pointer
    // without testing it. The lambdas capture locals by reference, which holds because the effect
    // is called before this function returns.
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    return effect(b);
}

// A level: a number or "N%" of 255, truncated.
int32_t CheckLevel(vcState* L, int index) { return ToInt32Saturated(CheckPercentArg(L, index, 255, 0, nullptr)); }

// CheckLevel does not limit its result: "200%" gives 510. Tint and mix pass it through here and
// get 255, while sepia and solarize hand the unclamped level to their drivers.
int32_t ClampLevel(int32_t level) { return std::clamp(level, 0, 255); }

// SharpenBrush, EdgeBrush, EmbossBrush and BlurBrush.
int Convolve(vcState* L, int32_t kernel, double sigma, int maxArgs) {
    CheckArgCount(L, 1, maxArgs, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double radius = OptNumber(L, 2, 0);
    // Only the command that allows three arguments replaces the sigma it was given, so the 0.0
    // BlurBrush passes in is never used. A missing third argument makes it a third of the radius:
    // radius 6 gives sigma 2.
    if (maxArgs == 3) sigma = OptNumber(L, 3, radius / 3);
    if (radius < 0) return ERR_WRONGUSAGE;
    return OnBrush(L, id, [&](vcBrush* b) {
        return ConvolveBitMap(kernel, b->bitmap, b->alpha, b->width, b->height, nullptr, radius, sigma);
    });
}

}  // namespace

int CmdQuantizeBrush(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t colours = OptInteger(L, 2, 256), dither = OptInteger(L, 3, 1);
    return OnBrush(L, id, [&](vcBrush* b) {
        // Tested inside the effect, so a bad brush id is reported before a bad colour count. The
        // radius tests of other commands run ahead of OnBrush and therefore win over a lookup
        // error.
        if (colours < 1 || colours > 256) return ERR_WRONGUSAGE;
        return QuantizeBitMap(b->bitmap, b->width, b->height, colours, dither);
    });
}

int CmdOilPaintBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double radius = CheckNumber(L, 2);
    // Zero is accepted and goes to the driver; only a negative radius is refused, before the brush
    // is looked up.
    if (radius < 0) return ERR_WRONGUSAGE;
    return OnBrush(L, id, [&](vcBrush* b) { return OilPaintBitMap(b->bitmap, b->width, b->height, radius); });
}

int CmdWaterRippleBrush(vcState* L) {
    CheckArgCount(L, 1, 6, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t waves = OptInteger(L, 2, 32), amplitude = OptInteger(L, 3, 1), phase = OptInteger(L, 4, 0);
    const double cx = OptNumber(L, 5, 0.5), cy = OptNumber(L, 6, 0.5);
    return OnBrush(L, id, [&](vcBrush* b) {
        // The driver holds the wave length at 1 or more and the centre inside.
        return WaterRippleBitMap(b->bitmap, b->mask, b->alpha, b->width, b->height, waves, amplitude, phase, cx, cy);
    });
}

int CmdBrushToMonochrome(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t dither = OptInteger(L, 2, 1);
    return OnBrush(L, id, [&](vcBrush* b) { return MonochromeBitMap(b->bitmap, b->width, b->height, dither); });
}

int CmdPixelateBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t size = ToInt32Saturated(CheckNumber(L, 2));
    return OnBrush(L, id, [&](vcBrush* b) {
        // The limit depends on the brush, so it can only be tested after the lookup. A brush of
        // 100 by 40 takes sizes 1 to 40; 41 would fit the width but is refused for the height.
        if (size < 1 || size > b->width || size > b->height) return ERR_WRONGUSAGE;
        return PixelateBitMap(b->bitmap, b->mask, b->alpha, b->width, b->height, size);
    });
}

int CmdSwirlBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    // The angle becomes a whole number before the driver sees it, so any fraction is lost.
    const int32_t angle = ToInt32Saturated(CheckNumber(L, 2));
    return OnBrush(L, id,
                   [&](vcBrush* b) { return SwirlBitMap(b->bitmap, b->mask, b->alpha, b->width, b->height, angle); });
}

int CmdCharcoalBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double radius = CheckNumber(L, 2);
    if (radius < 0) return ERR_WRONGUSAGE;
    return OnBrush(L, id,
                   [&](vcBrush* b) { return CharcoalBitMap(b->bitmap, b->alpha, b->width, b->height, radius, 1.0); });
}

int CmdSepiaToneBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t level = CheckLevel(L, 2);
    return OnBrush(L, id, [&](vcBrush* b) { return SepiaBitMap(b->bitmap, b->width, b->height, level); });
}

int CmdModulateBrush(vcState* L) {
    CheckArgCount(L, 4, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double brightness = CheckNumber(L, 2), saturation = CheckNumber(L, 3), hue = CheckNumber(L, 4);
    // None of the three factors has an upper limit here, and one negative value is enough to
    // refuse the call.
    if (brightness < 0 || saturation < 0 || hue < 0) return ERR_WRONGUSAGE;
    return OnBrush(L, id, [&](vcBrush* b) {
        return ModulateBitMap(b->bitmap, b->width, b->height, brightness, saturation, hue);
    });
}

int CmdContrastBrush(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    // The argument is cut to a whole number before it is compared with zero, so 0.5 counts as 0
    // and does not raise the contrast, while -1 does.
    const int32_t raise = ToInt32Saturated(CheckNumber(L, 2)), repeat = OptInteger(L, 3, 1);
    if (repeat < 1) return ERR_WRONGUSAGE;
    return OnBrush(L, id, [&](vcBrush* b) {
        return ContrastBitMap(b->bitmap, b->width, b->height, raise != 0, repeat, nullptr);
    });
}

int CmdGammaBrush(vcState* L) {
    CheckArgCount(L, 4, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double red = CheckNumber(L, 2), green = CheckNumber(L, 3), blue = CheckNumber(L, 4);
    return OnBrush(L, id, [&](vcBrush* b) { return GammaBitMap(b->bitmap, b->width, b->height, red, green, blue); });
}

int CmdSolarizeBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t level = CheckLevel(L, 2);
    return OnBrush(L, id, [&](vcBrush* b) { return SolarizeBitMap(b->bitmap, b->width, b->height, level); });
}

// The letter picks the kernel in ConvolveBitMap. Emboss has 'e', so edge detection goes by 'g';
// swapping them would swap the two commands.
int CmdSharpenBrush(vcState* L) { return Convolve(L, 's', 1.0, 2); }
int CmdEdgeBrush(vcState* L) { return Convolve(L, 'g', 0.0, 2); }
int CmdEmbossBrush(vcState* L) { return Convolve(L, 'e', 1.0, 2); }
int CmdBlurBrush(vcState* L) { return Convolve(L, 'b', 0.0, 3); }

int CmdBrushToGray(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return OnBrush(L, CheckObjectId(L, 1),
                   [&](vcBrush* b) { return GrayBitMap(b->bitmap, b->width, b->height, 0, nullptr); });
}

int CmdInvertBrush(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return OnBrush(L, CheckObjectId(L, 1),
                   [&](vcBrush* b) { return InvertBitMap(b->bitmap, b->width, b->height, nullptr); });
}

int CmdTintBrush(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const uint32_t colour = ToUInt32Saturated(CheckNumber(L, 2));
    const int32_t level = ClampLevel(CheckLevel(L, 3));
    return OnBrush(L, id, [&](vcBrush* b) {
        // The mask drops the top byte, so 0xFF112233 tints with 0x112233 and bits above the colour
        // never reach the driver.
        return TintBitMap(b->bitmap, 0, 0, b->width, b->height, colour & 0xFFFFFF, level);
    });
}

int CmdMixBrush(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1), secondId = CheckObjectId(L, 2);
    const int32_t level = ClampLevel(CheckLevel(L, 3));
    return OnBrush(L, id, [&](vcBrush* b) {
        vcBrush* second = nullptr;
        // Looked up after the first brush, so an error about the first id comes first. The second
        // brush is only a source for the blend and uses the plain lookup, not the one for brushes
        // about to change.
        if (vcErrorCode err = FindBrushById(L, secondId, &second, 0)) return err;
        // Both brushes are blended from their top left corners over the area they share. A 100 by
        // 50 brush mixed with one of 80 by 60 changes in 80 by 50 pixels, and the rest keeps its
        // colours.
        const int32_t w = std::min(b->width, second->width), h = std::min(b->height, second->height);
        return MixBitMaps(b->bitmap, second->bitmap, second->mask, 0, 0, 0, 0, w, h, level, second->alpha,
                          second->width, second->height);
    });
}

int CmdFlipBrush(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t direction = ToInt32Saturated(CheckNumber(L, 2));
    return OnBrush(L, id, [&](vcBrush* b) {
        return FlipBitMap(b->bitmap, b->mask, b->alpha, b->width, b->height, direction);
    });
}
