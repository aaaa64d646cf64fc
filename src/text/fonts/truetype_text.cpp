// Glyphs of TrueType fonts (rendered, emboldened, slanted, cached) and the
// walk along a text that measuring, drawing and kerning share.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "text/fonts/truetype_font.h"
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/plane_blit.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/text_extent.h"

namespace {

// Synthetic bold: the outline or bitmap grows by a 24th of the em, and the
// metrics with it.
void EmboldenSlot(vcTrueTypeFont* tt, FT_GlyphSlot slot) {
    // units_per_EM times y_scale is the em height in 26.6 pixels, so the strength follows the
    // current size: an em of 24 pixels is 1536, and 1536 / 24 = 64 makes one pixel.
    const FT_Pos strength = FT_MulFix(tt->face->units_per_EM, tt->face->size->metrics.y_scale) / 24;
    FT_Pos dx, dy;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Embolden(&slot->outline, strength);
        dx = dy = 2 * strength;
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        // A bitmap can grow by whole pixels only, so the fraction is cut off. The width gains at
        // least one pixel, the height may gain none: a strength of 40 gives dx 64 and dy 0, a
        // strength of 100 gives 64 for both.
        dx = strength & ~FT_Pos(63);
        if (dx == 0) dx = 64;
        dy = strength & ~FT_Pos(63);
        // The slot must own its bitmap before the pixels are changed in place. When either call
        // fails the metrics are left as loaded, so they still match the glyph.
        if (FT_GlyphSlot_Own_Bitmap(slot) || FT_Bitmap_Embolden(GetFreeTypeLibrary(), &slot->bitmap, dx, dy)) return;
    } else {
        return;
    }
    // An axis with no advance stays at zero; growing it would make a horizontal text drift
    // vertically.
    if (slot->advance.x) slot->advance.x += dx;
    if (slot->advance.y) slot->advance.y += dy;
    FT_Glyph_Metrics& m = slot->metrics;
    m.width += dx;
    m.height += dy;
    m.horiBearingY += dy;
    m.horiAdvance += dx;
    // Half the growth goes to each side, which keeps the glyph centred on the vertical pen line.
    m.vertBearingX -= dx / 2;
    m.vertBearingY += dy;
    m.vertAdvance += dy;
    // dy is a multiple of 64 here, so the shift loses nothing. An outline gets its bitmap_top when
    // it is rendered, after this.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) slot->bitmap_top += FT_Int(dy >> 6);
}

// The text's character codes: decoded UTF-8, or one per byte.
struct vcCodes {
    // Room for short texts without an allocation. The object must not be copied, since the
    // destructor of each copy would free the same codes.
    uint32_t local[256];
    uint32_t* codes = nullptr;
    size_t count = 0;
    int allocated = 0;
    const uint8_t* bytes = nullptr;
    vcCodes(const char* text, size_t length, int32_t encoding) {
        // A nonzero result selects the byte path: the text itself is read, one code per byte, and
        // must outlive this object. A non-null bytes is what operator[] goes by.
        if (DecodeUtf8CodePoints(text, length, encoding == 1, local, sizeof local, &codes, &count, &allocated)) {
            bytes = reinterpret_cast<const uint8_t*>(text);
            count = length;
        }
    }
    ~vcCodes() {
        if (allocated) FreeCodePoints(codes);
    }
    uint32_t operator[](size_t i) const { return bytes ? bytes[i] : codes[i]; }
};

// Pen steps of a font: the advance at the nominal size, less the kerning.
struct vcPenStep {
    int64_t xPpem, unitsPerEm, nominal;
    double scaleX;
    explicit vcPenStep(const vcFont* font) {
        const auto* tt = static_cast<const vcTrueTypeFont*>(font->engineData);
        xPpem = tt->face->size->metrics.x_ppem;
        unitsPerEm = tt->face->units_per_EM;
        // At 72 dpi this is the size itself; 12 points at 96 dpi give 16 pixels.
        nominal = int64_t(tt->xDpi) * tt->nominalSize / 72;
        scaleX = font->scaleX;
    }
    // kerning: font units; advance: 26.6.
    int64_t Pixels(int64_t advance, int64_t kerning) const {
        // Both terms become 16.16 fractions of the em, then pixels at the nominal size. An advance
        // of 640 (10 pixels) at 20 pixels per em is 640 * 1024 / 20 = 32768, half an em, and 32768
        // * 20 / 65536 = 10. A zero divisor gives a zero term.
        const int64_t a = xPpem ? advance * 1024 / xPpem : 0;
        // The sign is turned because k is subtracted below. A kerning of -100 in an em of 1000
        // units gives k = 6553, and (32768 - 6553) * 20 / 65536 = 8 pixels instead of 10.
        const int64_t k = unitsPerEm ? -kerning * 65536 / unitsPerEm : 0;
        // The integer division drops the fraction before the scale is applied, so each step is a
        // whole pixel count at scale 1.
        const double pixels = double((a - k) * nominal / 65536) * scaleX;
        // The conversion of an infinite, NaN or out-of-range double to int64_t is undefined, hence
        // the test and the clamp.
        return std::isfinite(pixels) ? int64_t(std::clamp(pixels, -9.0e15, 9.0e15)) : 0;
    }
};

// What a walk leaves for joining the text to more: the glyphs at both ends
// and whether the last one drew (its step is the one the next text's first
// glyph kerns).
struct vcWalkEnds {
    FT_UInt first = 0, last = 0;
    int32_t lastAdvance = 0;
    bool lastDrawn = false;
};

// Calls visit(code, pen, glyph) for every glyph that renders; the final pen.
// A glyph too large for FreeType to render sets *refused.
template <typename Visit>
int64_t WalkText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding, bool needPixels,
                 Visit visit, vcWalkEnds* ends = nullptr, bool* refused = nullptr) {
    auto* tt = static_cast<vcTrueTypeFont*>(font->engineData);
    FT_Face face = tt->face;
    const vcCodes codes(text, length, encoding);
    const vcPenStep step(font);
    const bool kerns = FT_HAS_KERNING(face);
    int64_t pen = 0;
    // The glyph index is looked up one character ahead: each step needs the following glyph for
    // its kerning, and so no code is looked up twice.
    FT_UInt next = codes.count ? FT_Get_Char_Index(face, codes[0]) : 0;
    if (ends) ends->first = next;
    for (size_t i = 0; i < codes.count; ++i) {
        const uint32_t c = codes[i];
        const FT_UInt index = next;
        next = i + 1 < codes.count ? FT_Get_Char_Index(face, codes[i + 1]) : 0;
        FT_Vector kerning{0, 0};
        // Index 0 is the face's missing glyph and does not kern. The kerning stays in font units
        // because vcPenStep scales it itself; a failed call counts as no kerning.
        if (kerns && index && next && FT_Get_Kerning(face, index, next, FT_KERNING_UNSCALED, &kerning))
            kerning.x = 0;
        vcGlyphImage glyph;
        const int got = GetTrueTypeGlyph(tt, c, index, style, &glyph, needPixels);
        // The flag is only ever set, so the caller must clear it first. The walk goes on with the
        // remaining glyphs.
        if (got == GLYPH_TOO_LARGE && refused) *refused = true;
        const bool drawn = got == 0;
        // The last character is recorded even when it does not draw, with an advance of 0, so that
        // a join knows there is no step to kern.
        if (ends && i + 1 == codes.count) *ends = {ends->first, index, drawn ? glyph.advance : 0, drawn};
        // A glyph that does not draw moves the pen by nothing, and its kerning towards the next
        // one is dropped with it.
        if (!drawn) continue;
        // The visitor gets the pen before the step and must use the image at once, as the next
        // load may overwrite the slot's bitmap.
        visit(c, pen, glyph);
        pen += step.Pixels(glyph.advance, kerning.x);
    }
    return pen;
}

// FreeType's kerning of the pair in font units, 0 when it has none.
int64_t JoinKerning(vcTrueTypeFont* tt, FT_UInt left, FT_UInt right) {
    // Unscaled kerning does not depend on size or transform, so the table stays valid when the
    // glyph caches are emptied.
    auto ask = [&]() -> FT_Pos {
        FT_Vector kerning{0, 0};
        return FT_Get_Kerning(tt->face, left, right, FT_KERNING_UNSCALED, &kerning) ? 0 : kerning.x;
    };
    // The key has 16 bits for each index; larger ones would run into each other and bypass the
    // table.
    if (left > 0xFFFF || right > 0xFFFF) return ask();
    const uint32_t pair = left << 16 | right;
    // The top eight bits of the product choose one of the 256 entries. Pairs that share an entry
    // replace each other, which costs another query but cannot give a wrong value, since the whole
    // pair is compared. The caller passes nonzero indices, so no real pair equals the empty key 0.
    vcKerningEntry& entry = tt->joinKerning[(pair * 2654435761u) >> 24];
    if (entry.pair != pair) entry = {pair, ask()};
    return entry.value;
}

// Saturates instead of wrapping, for pens and boxes that outgrow 32 bits.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// 64-bit edges, so that position plus size cannot overflow for 32-bit input.
struct vcRect {
    int64_t x0, y0, x1, y1;  // x1, y1 exclusive
};

// Rectangles that do not meet give x0 >= x1 or y0 >= y1; the caller has to test for that before
// using the result.
vcRect Intersect(vcRect a, vcRect b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A null bitmap has an empty rectangle, so everything aimed at it is clipped away.
vcRect BitMapRect(const vcBitMap* b) { return {0, 0, b ? b->width : 0, b ? b->height : 0}; }

// Coverage bytes stored where they raise what is there (mask mode): where
// glyphs overlap, a pixel keeps the larger coverage.
void StoreCoverage(const FT_Bitmap* bitmap, int32_t sx, int32_t sy, vcBitMap* alpha, int32_t dx, int32_t dy,
                   int32_t w, int32_t h) {
    // Expects one byte per pixel, a positive pitch and a rectangle already clipped to both
    // bitmaps; there is no bounds test here.
    auto* plane = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const intptr_t rowBytes = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    if (!plane) return;
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* src = bitmap->buffer + int64_t(sy + j) * bitmap->pitch + sx;
        uint8_t* out = plane + int64_t(dy + j) * rowBytes + dx;
        for (int32_t i = 0; i < w; ++i) out[i] = std::max(out[i], src[i]);
    }
}

// Sides FreeType's rasterisers refuse.
bool OutlineTooLarge(const FT_Outline* outline) {
    FT_BBox box;
    // The control box also covers off-curve points, so it is never smaller than the ink. It is in
    // 26.6 units, hence the division by 64.
    FT_Outline_Get_CBox(outline, &box);
    return (box.xMax - box.xMin) / 64 >= 0x7FFF || (box.yMax - box.yMin) / 64 >= 0x7FFF;
}

}  // namespace

// Frees the cached copies, so images handed out from the cache end here. The stored advances may
// stay: they are read only beside a non-null glyph.
void ClearTrueTypeGlyphCache(vcTrueTypeFont* tt) {
    for (vcCachedGlyph* cache : {tt->antiAliasCache, tt->monoCache})
        for (int i = 0; i < 256; ++i)
            if (cache[i].glyph) {
                FT_Done_Glyph(cache[i].glyph);
                cache[i].glyph = nullptr;
            }
}

// A cached copy is returned at once. Otherwise the glyph is loaded, emboldened, slanted, checked
// for size and rendered, in that order, because the outline is gone once it is rendered.
int GetTrueTypeGlyph(vcTrueTypeFont* tt, uint32_t code, FT_UInt index, uint32_t style, vcGlyphImage* out,
                     bool needPixels) {
    const bool antiAlias = (style & FONTSTYLE_ANTIALIAS) != 0;
    // Stays null for styled glyphs and for codes from 256 up; these are rendered anew on each
    // call. The cache goes by character code, not by glyph index.
    vcCachedGlyph* entry = nullptr;
    if (tt->cacheFlag && !(style & (FONTSTYLE_BOLD | FONTSTYLE_ITALIC)) && code < 256)
        entry = &(antiAlias ? tt->antiAliasCache : tt->monoCache)[code];
    if (entry && entry->glyph) {
        const auto* g = reinterpret_cast<FT_BitmapGlyph>(entry->glyph);
        *out = {g->left, g->top, entry->advance, &g->bitmap};
        return 0;
    }
    FT_Face face = tt->face;
    // Only the box wanted and nothing to keep: the box FreeType gives the
    // loaded outline is the rendered bitmap's (MONOCHROME changes the box's
    // rounding, not the outline), so the glyph is not rendered.
    const bool boxOnly = !needPixels && !entry && !(style & (FONTSTYLE_BOLD | FONTSTYLE_ITALIC));
    const FT_Int32 flags = FT_LOAD_NO_AUTOHINT | (boxOnly && !antiAlias ? FT_LOAD_MONOCHROME : 0);
    if (FT_Load_Glyph(face, index, flags)) return -1;
    FT_GlyphSlot slot = face->glyph;
    // A bitmap glyph goes on below even when only its box is wanted: it was loaded with its
    // pixels, and FT_Render_Glyph leaves a bitmap slot as it is.
    if (boxOnly && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // A box no picture can hold is refused as drawing it would be.
        if (OutlineTooLarge(&slot->outline)) return GLYPH_TOO_LARGE;
        *out = {slot->bitmap_left, slot->bitmap_top, int32_t(slot->metrics.horiAdvance), &slot->bitmap};
        return 0;
    }
    if (style & FONTSTYLE_BOLD) EmboldenSlot(tt, slot);
    if ((style & FONTSTYLE_ITALIC) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // x gains 0x6000 / 0x10000 = 0.375 of y: a point 16 pixels above the baseline moves 6 to
        // the right, one on the baseline stays. The advance is not changed.
        FT_Matrix slant{0x10000, 0x6000, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &slant);
    }
    // Sides FreeType's rasterisers refuse, or a bitmap it cannot allocate:
    // no picture of the glyph can be made.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && OutlineTooLarge(&slot->outline)) return GLYPH_TOO_LARGE;
    // The two failures differ for the caller: -1 merely skips the glyph, while GLYPH_TOO_LARGE
    // makes the whole measuring or drawing call return ERR_BITMAP.
    if (const FT_Error error = FT_Render_Glyph(slot, antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO))
        return error == FT_Err_Out_Of_Memory ? GLYPH_TOO_LARGE : -1;
    const int32_t advance = int32_t(slot->metrics.horiAdvance);
    // The copy outlives the next load, which the slot's bitmap does not. If copying fails, the
    // slot's bitmap is returned and nothing is cached.
    if (entry && FT_Get_Glyph(slot, &entry->glyph) == 0) {
        if (entry->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
            const auto* g = reinterpret_cast<FT_BitmapGlyph>(entry->glyph);
            entry->advance = advance;
            *out = {g->left, g->top, advance, &g->bitmap};
            return 0;
        }
        // The cache may hold bitmap glyphs only, because a hit is cast to FT_BitmapGlyph without a
        // test.
        FT_Done_Glyph(entry->glyph);
        entry->glyph = nullptr;
    }
    *out = {slot->bitmap_left, slot->bitmap_top, advance, &slot->bitmap};
    return 0;
}

void MeasureTrueTypePiece(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                          vcTextPiece* piece, bool* refused) {
    // An inverted box stands for no ink; JoinTrueTypePieces and TrueTypePieceExtent both rely on
    // these start values.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    vcWalkEnds ends;
    const int64_t pen = WalkText(
        font, text, length, style, encoding, false,
        [&](uint32_t c, int64_t at, const vcGlyphImage& g) {
            // A blank moves the pen but adds no ink.
            if (c == 32) return;
            // FreeType counts top upwards from the baseline, the box counts down: a top of 12 with
            // 15 rows spans -12 to 3.
            const int64_t x0 = at + g.left, y0 = -int64_t(g.top);
            left = std::min(left, x0);
            right = std::max(right, x0 + int64_t(g.bitmap->width));
            top = std::min(top, y0);
            bottom = std::max(bottom, y0 + int64_t(g.bitmap->rows));
        },
        &ends, refused);
    *piece = {pen, left, top, right, bottom, ends.first, ends.last, ends.lastAdvance, ends.lastDrawn, length == 0};
}

void JoinTrueTypePieces(vcFont* font, vcTextPiece* into, const vcTextPiece& next) {
    if (next.empty) return;
    if (into->empty) {
        *into = next;
        return;
    }
    // The walk over both would have kerned the last glyph's step towards
    // the next text's first glyph; everything else adds up.
    int64_t shift = into->pen;
    auto* tt = static_cast<vcTrueTypeFont*>(font->engineData);
    if (into->lastDrawn && FT_HAS_KERNING(tt->face) && into->last && next.first) {
        if (const int64_t kerning = JoinKerning(tt, into->last, next.first)) {
            const vcPenStep step(font);
            // Only the difference that the kerning makes is added, computed with the same rounding
            // as in the walk: steps of 8 with and 10 without kerning shift the next piece by -2.
            shift += step.Pixels(into->lastAdvance, kerning) - step.Pixels(into->lastAdvance, 0);
        }
    }
    // A piece without ink is left out; adding the shift to INT64_MAX would overflow.
    if (next.left != INT64_MAX) {
        into->left = std::min(into->left, shift + next.left);
        into->right = std::max(into->right, shift + next.right);
        // Both pieces share a baseline, so only x is shifted.
        into->top = std::min(into->top, next.top);
        into->bottom = std::max(into->bottom, next.bottom);
    }
    into->pen = shift + next.pen;
    // The right end now comes from the next piece, while the first glyph of `into` stays for a
    // join on its left.
    into->last = next.last;
    into->lastAdvance = next.lastAdvance;
    into->lastDrawn = next.lastDrawn;
}

void TrueTypePieceExtent(const vcFont* font, const vcTextPiece& piece, vcTextExtent* extent) {
    // The ink box starts as 10000, 10000 to 0, 0.
    const int64_t left = std::min<int64_t>(piece.left, 10000), top = std::min<int64_t>(piece.top, 10000);
    extent->advance = Clamp32(piece.pen);
    extent->lineHeight = font->height;
    extent->inkLeft = left == 10000 ? 0 : Clamp32(left);
    extent->inkTop = top == 10000 ? 0 : Clamp32(top);
    // Right and bottom do not go below 0: a dash from -8 to -6 above the baseline has an inkBottom
    // of 0. Text without ink gets 0 on all four sides.
    extent->inkRight = Clamp32(std::max<int64_t>(piece.right, 0));
    extent->inkBottom = Clamp32(std::max<int64_t>(piece.bottom, 0));
}

// On ERR_BITMAP the extent is not written.
vcErrorCode MeasureTrueTypeText(vcFont* font, const char* text, size_t length, uint32_t style, int32_t encoding,
                                vcTextExtent* extent) {
    vcTextPiece piece;
    bool refused = false;
    MeasureTrueTypePiece(font, text, length, style, encoding, &piece, &refused);
    // What cannot be drawn has no size either: refused as TextOut is.
    if (refused) return ERR_BITMAP;
    TrueTypePieceExtent(font, piece, extent);
    return 0;
}

vcErrorCode RenderTrueTypeText(vcFont* font, vcBitMap* dst, vcBitMap* dstMask, int32_t x, int32_t y,
                               const char* text, size_t length, uint32_t style, int32_t encoding,
                               const int32_t clip[4], int64_t colour) {
    const bool maskMode = colour == -1;
    vcRect clipRect{INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};
    if (clip) clipRect = {clip[0], clip[1], int64_t(clip[0]) + clip[2], int64_t(clip[1]) + clip[3]};
    // Two limits, because 1-bit glyphs in mask mode go to dstMask and everything else to dst, and
    // the two may differ in size or be null.
    const vcRect limit = Intersect(BitMapRect(dst), clipRect), maskLimit = Intersect(BitMapRect(dstMask), clipRect);
    const int64_t baseline = int64_t(y) + font->baseline;
    bool refused = false;
    // A refused glyph does not stop the line: the others are still drawn before ERR_BITMAP is
    // returned.
    WalkText(font, text, length, style, encoding, true, [&](uint32_t, int64_t at, const vcGlyphImage& g) {
        const FT_Bitmap* b = g.bitmap;
        const bool mono = b->pixel_mode == FT_PIXEL_MODE_MONO;
        // Other pixel formats and glyphs without pixels, such as blanks, are passed over; the pen
        // still moves past them.
        if ((!mono && b->pixel_mode != FT_PIXEL_MODE_GRAY) || b->pitch <= 0 || !b->buffer) return;
        const int64_t gx = int64_t(x) + at + g.left, gy = baseline - g.top;
        const vcRect r = Intersect({gx, gy, gx + b->width, gy + b->rows}, maskMode && mono ? maskLimit : limit);
        if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
        // What clipping cut off at the left and top is skipped in the glyph: with gx = -3 and r.x0
        // = 0 the copy starts at glyph column 3.
        const auto sx = int32_t(r.x0 - gx), sy = int32_t(r.y0 - gy);
        const auto dx = int32_t(r.x0), dy = int32_t(r.y0), w = int32_t(r.x1 - r.x0), h = int32_t(r.y1 - r.y0);
        if (mono && maskMode)
            BltMaskBits(nullptr, sx, sy, dstMask, dx, dy, w, h, 0, b->buffer, b->pitch);
        else if (mono)
            FillThroughMask(nullptr, sx, sy, dst, dx, dy, w, h, uint32_t(colour), b->buffer, b->pitch);
        else if (maskMode)
            StoreCoverage(b, sx, sy, dst, dx, dy, w, h);
        else
            BltAlphaChannel(nullptr, sx, sy, dst, dx, dy, w, h, uint32_t(colour), 1, nullptr, 255, nullptr, 0,
                            nullptr, b->buffer, b->pitch);
    }, nullptr, &refused);
    return refused ? ERR_BITMAP : 0;
}

int32_t GetTrueTypeKerning(vcFont* font, const char* pair, uint32_t, int32_t encoding) {
    auto* tt = static_cast<vcTrueTypeFont*>(font->engineData);
    FT_Face face = tt->face;
    const vcCodes codes(pair, std::strlen(pair), encoding);
    // Counts characters, not bytes, so a UTF-8 pair may be longer than two bytes.
    if (!FT_HAS_KERNING(face) || codes.count != 2) return 0;
    const FT_UInt first = FT_Get_Char_Index(face, codes[0]), second = FT_Get_Char_Index(face, codes[1]);
    FT_Vector kerning;
    if (!first || !second || FT_Get_Kerning(face, first, second, FT_KERNING_UNSCALED, &kerning)) return 0;
    // The kerning term of the pen step alone, as pixels to add.
    const vcPenStep step(font);
    // With a kerning of -100, an em of 1000 and 20 nominal pixels, k is 6553, and 6553 * 20 /
    // 65536 drops its fraction to 1, so the result is -1.
    const int64_t k = step.unitsPerEm ? -int64_t(kerning.x) * 65536 / step.unitsPerEm : 0;
    return Clamp32(-(k * step.nominal / 65536));
}
