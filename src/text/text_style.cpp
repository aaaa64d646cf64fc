/*
 * Keeps the one shared text style and works out from it the shadow offset and the font to draw
 * with.
 */
#include "text/text_style.h"

#include <algorithm>

#include "text/fonts/font_layer.h"

namespace {

vcTextStyle& Style() {
    static vcTextStyle style = {FONTSTYLE_NORMAL, 0xFFFFFF, 0, 0x0093DD, 4, 3, 2, nullptr};
    return style;
}

}  // namespace

vcTextStyle* GetTextStyle() { return &Style(); }

// Overwrites the record in place, so pointers from GetTextStyle stay valid.
void ResetTextStyle() { Style() = {FONTSTYLE_NORMAL, 0xFFFFFF, 0, 0x0093DD, 4, 3, 2, nullptr}; }

void ValidateFontStyle(vcTextStyle* style) {
    style->shadowSize = std::clamp(style->shadowSize, 1, 64);
    style->borderSize = std::clamp(style->borderSize, 1, 64);
    if (style->shadowDirection >= 8) style->shadowDirection = 3;
}

// y grows downwards, and diagonals move the full size on both axes: direction 1 with size 5 gives
// (5, -5).
void GetShadowOffset(uint32_t direction, int32_t size, int32_t* dx, int32_t* dy) {
    static const int8_t kX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int8_t kY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    if (direction >= 8) direction = 3;
    *dx = kX[direction] * size;
    *dy = kY[direction] * size;
}

vcFont* StyleFont(const vcTextStyle* style) { return style->font ? style->font : GetFontLayerState()->defaultFont; }
