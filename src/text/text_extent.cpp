#include "text/text_extent.h"

#include <cstring>

#include "text/fonts/font_layer.h"
#include "text/text_style.h"

vcErrorCode MeasureStyledText(const char* text, size_t length, int32_t encoding, vcTextExtent* extent,
                              const vcTextStyle* style) {
    std::memset(extent, 0, sizeof *extent);
    vcFont* font = style->font ? style->font : GetFontLayerState()->defaultFont;
    if (!font) return 0;
    const uint32_t flags = style->flags;
    if (vcErrorCode err = MeasureFontText(font, text, length, flags, encoding, extent)) return err;
    extent->lineHeight = font->height;
    if ((flags & FONTSTYLE_BOLD) && !FontHasNativeStyle(font, FONTSTYLE_BOLD) && !(flags & FONTSTYLE_ANTIALIAS))
        extent->inkRight += 1;
    if ((flags & FONTSTYLE_ITALIC) && !FontHasNativeStyle(font, FONTSTYLE_ITALIC)) {
        extent->inkRight += font->baseline / 2;
        extent->inkLeft -= (font->height - font->baseline) / 2;
    }
    extent->boxWidth = extent->advance > extent->inkRight + 1 ? extent->advance : extent->inkRight + 1;
    if (flags & FONTSTYLE_EDGE) {
        extent->topExtension = extent->leftExtension = -style->borderSize;
        extent->bottomExtension = extent->rightExtension = style->borderSize;
    }
    if (flags & FONTSTYLE_SHADOW) {
        int32_t dx, dy;
        GetShadowOffset(style->shadowDirection, style->shadowSize, &dx, &dy);
        if (dx < 0) extent->leftExtension += dx;
        if (dx > 0) extent->rightExtension += dx;
        if (dy < 0) extent->topExtension += dy;
        if (dy > 0) extent->bottomExtension += dy;
    }
    return 0;
}
