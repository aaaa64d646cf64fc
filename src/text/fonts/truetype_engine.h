// The TrueType engine of the font layer: TrueType and OpenType faces
// through FreeType, as fonts of kind 4. Faces come from the built-in data,
// from files by path, from the list of installed fonts by name (also faces
// of collections) and from fonts linked into the applet; they are read
// through the program's file streams. Glyphs are rendered with synthetic
// bold and italic and kept in a per-font cache. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcFont;
struct vcTextExtent;
struct vcTextPiece;

// 0, or ERR_FT2 when FreeType cannot start.
vcErrorCode InitTrueTypeEngine();
void ShutdownTrueTypeEngine();
// 1 with `font` filled as kind 4, 0 when no face of that name opens at
// that size. With the font's use-points flag the size is in points.
int OpenTrueTypeFont(const char* name, int32_t size, int32_t cacheFlag, vcFont* font);
void CloseTrueTypeFont(vcFont* font);
vcErrorCode MeasureTrueTypeText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                                vcTextExtent* extent);
// The pieces of font_layer.h. A glyph too large to render sets *refused
// (when given) and counts as one that does not draw.
void MeasureTrueTypePiece(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                          vcTextPiece* piece, bool* refused = nullptr);
void JoinTrueTypePieces(vcFont* font, vcTextPiece* into, const vcTextPiece& next);
void TrueTypePieceExtent(const vcFont* font, const vcTextPiece& piece, vcTextExtent* extent);
// The glyphs of a line whose top left is (x, y), clipped to clip (x, y,
// width, height) and the bitmaps: in `colour` (RGB), or with colour -1 the
// glyph shapes: 1-bit glyphs into dstMask, anti-aliased ones as coverage
// into the alpha plane of dst.
vcErrorCode RenderTrueTypeText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y,
                               const char* text, size_t length, uint32_t style, int32_t encoding,
                               const int32_t clip[4], int64_t colour);
// Pixels to add between the two characters of `pair` (0 unless the face
// kerns and the text is exactly two characters that have glyphs).
int32_t GetTrueTypeKerning(vcFont* font, const char* pair, uint32_t style, int32_t encoding);
// After the font layer stored the scale and the scaled height: FreeType's
// transform, empty glyph caches and the baseline measured anew.
void SetTrueTypeScale(vcFont* font);
void FlushTrueTypeGlyphCache(vcFont* font);
// Nonzero when the glyphs come out with the style already applied: every
// glyph is emboldened, and outline glyphs are slanted (a face of bitmaps
// alone cannot slant).
int TrueTypeStylesItself(const vcFont* font, uint32_t styleBit);
// The face (for outlines of the vector engine); null for other kinds.
FT_Face GetTrueTypeFace(const vcFont* font);
