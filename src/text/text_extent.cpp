/*
 * Turns the font layer's measurement into the extent of styled text. Whole text goes through
 * MeasureStyledText; the piece functions measure, join and then convert. Both routes end in
 * ApplyStyle, so the style's additions are made once, after joining, and not per piece.
 */
#include "text/text_extent.h"

#include <cstring>

#include "text/fonts/font_layer.h"
#include "text/text_style.h"

namespace {

// The style's part of an extent the font measured.
void ApplyStyle(vcTextExtent* extent, const vcFont* font, const vcTextStyle* style) {
    const uint32_t flags = style->flags;
    extent->lineHeight = font->height;
    // Bold that the font lacks takes one more column, except with antialiasing.
    if ((flags & FONTSTYLE_BOLD) && !FontHasNativeStyle(font, FONTSTYLE_BOLD) && !(flags & FONTSTYLE_ANTIALIAS))
        extent->inkRight += 1;
    // A slant moves ink right above the baseline and left below it: height 20 and baseline 16 add
    // 8 on the right and 2 on the left.
    if ((flags & FONTSTYLE_ITALIC) && !FontHasNativeStyle(font, FONTSTYLE_ITALIC)) {
        extent->inkRight += font->baseline / 2;
        extent->inkLeft -= (font->height - font->baseline) / 2;
    }
    // inkRight is inclusive, hence the + 1: advance 10 with inkRight 11 gives 12.
    extent->boxWidth = extent->advance > extent->inkRight + 1 ? extent->advance : extent->inkRight + 1;
    if (flags & FONTSTYLE_EDGE) {
        // The border assigns and the shadow adds, so the border must come first: border 2 and dx 3
        // give left -2 and right 5.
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
}

}  // namespace

vcErrorCode MeasureStyledText(const char* text, size_t length, int32_t encoding, vcTextExtent* extent,
                              const vcTextStyle* style) {
    std::memset(extent, 0, sizeof *extent);
    vcFont* font = StyleFont(style);
    // Without a font the result is a zeroed extent and no error.
    if (!font) return 0;
    if (vcErrorCode err = MeasureFontText(font, text, length, style->flags, encoding, extent)) return err;
    ApplyStyle(extent, font, style);
    return 0;
}

bool StyleMeasuresInPieces(const vcTextStyle* style) { return FontMeasuresInPieces(StyleFont(style)); }

void MeasureStyledPiece(const char* text, size_t length, int32_t encoding, vcTextPiece* piece,
                        const vcTextStyle* style) {
    MeasureFontPiece(StyleFont(style), text, length, style->flags, encoding, piece);
}

void JoinStyledPieces(vcTextPiece* into, const vcTextPiece& next, const vcTextStyle* style) {
    JoinFontPieces(StyleFont(style), into, next);
}

void StyledPieceExtent(const vcTextPiece& piece, vcTextExtent* extent, const vcTextStyle* style) {
    std::memset(extent, 0, sizeof *extent);
    const vcFont* font = StyleFont(style);
    FontPieceExtent(font, piece, extent);
    ApplyStyle(extent, font, style);
}
