// What measuring a piece of text gives: the advance and line height, the
// ink box relative to the pen at the baseline's left end (y down), and the
// room that a border and a shadow need around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcTextPiece;
struct vcTextStyle;

struct vcTextExtent {
    int32_t advance;
    int32_t lineHeight;
    int32_t inkLeft, inkTop, inkRight, inkBottom;  // right and bottom inclusive for bitmap fonts
    int32_t boxWidth;  // the larger of the advance and ink right + 1
    int32_t topExtension, bottomExtension, leftExtension, rightExtension;
};

// Measures the bytes with the style's font and flags: the ink widened for
// bold and italic that the font cannot draw itself, and the extensions of
// EDGE and SHADOW. 0 or the font layer's error.
vcErrorCode MeasureStyledText(const char* text, size_t length, int32_t encoding, vcTextExtent* extent,
                              const vcTextStyle* style);

// The same in pieces (font_layer.h), when StyleMeasuresInPieces: pieces of
// a text measured and joined in order with one style give the extent
// MeasureStyledText gives for the whole text.
bool StyleMeasuresInPieces(const vcTextStyle* style);
void MeasureStyledPiece(const char* text, size_t length, int32_t encoding, vcTextPiece* piece,
                        const vcTextStyle* style);
void JoinStyledPieces(vcTextPiece* into, const vcTextPiece& next, const vcTextStyle* style);
void StyledPieceExtent(const vcTextPiece& piece, vcTextExtent* extent, const vcTextStyle* style);
