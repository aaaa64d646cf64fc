/*
 * Turns a list of placed text runs into one picture with either a mask or an alpha channel.
 * RenderTextRuns measures the block, aligns its lines, allocates the picture and then draws run by
 * run into scratch pictures one line high, from which the run is composed into the image with
 * shadow first, then border, then glyph. Colour fonts are copied, anti-aliased text is painted
 * through its coverage, and other text is stamped through a mask. The scratch pictures are shared
 * by the runs and have to be cleared before each is drawn. The x positions in the caller's runs
 * are changed in place.
 */
#include "text/text_render.h"

#include <algorithm>
#include <climits>

#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/plane_blit.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"
#include "text/text_render_glyphs.h"

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -3 gives -2 and not -1.
// This keeps the slant at two rows per pixel across the baseline as well.
int32_t FloorDiv2(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The top byte is a transparency, so zero means fully opaque.
bool Opaque(uint32_t colour) { return (colour >> 24) == 0; }

// The pictures one call makes; whatever is not handed out is freed.
struct Pictures {
    // The image has a mask or an alpha channel, never both.
    vcBitMap* image = nullptr;
    vcBitMap* imageMask = nullptr;
    vcBitMap* imageAlpha = nullptr;
    vcBitMap* scratchColour = nullptr;
    vcBitMap* scratchMask = nullptr;
    vcBitMap* scratchMask2 = nullptr;
    vcBitMap* scratchAlpha = nullptr;
    // One table serves the bordered runs in turn; width and height are set anew for each of them.
    vcAlphaSums sums{nullptr, 0, 0};
    // This lets RenderTextRuns return at any failed step without freeing by hand. What it hands
    // out it must first set to null here.
    ~Pictures() {
        if (image) FreeColorBitMap(image);
        if (imageMask) FreeMask(imageMask);
        if (imageAlpha) FreeAlphaChannel(imageAlpha);
        if (scratchColour) FreeColorBitMap(scratchColour);
        if (scratchMask) FreeMask(scratchMask);
        if (scratchMask2) FreeMask(scratchMask2);
        if (scratchAlpha) FreeAlphaChannel(scratchAlpha);
        if (sums.entries) FreeHostMem(sums.entries);
    }
};

// left and top are zero or negative, inkRight is an exclusive edge, and last is the y of the
// lowest line. blockWidth is the full width, imageWidth the same after the wrap limit has cut it.
struct Geometry {
    int32_t left = 0, top = 0, bottom = 0, right = 0, inkRight = 0, last = 0;
    int32_t blockWidth = 0, imageWidth = 0, imageHeight = 0;
};

// The extremes start from zero, so the origin is always inside the block and an empty list gives
// width 0 and a height of one line plus one. Sums are kept in 64 bits until they are clamped.
Geometry MeasureBlock(const vcTextRun* runs, int32_t wrapLimit, int32_t fontHeight) {
    Geometry g;
    int64_t left = 0, top = 0, bottom = 0, right = 0, ink = 0, last = 0;
    for (const vcTextRun* r = runs; r; r = r->next) {
        const vcTextExtent& e = r->extent;
        // A run at x 0 with inkLeft -2 and a left extension of -3 puts the block's left edge at
        // -5.
        left = std::min<int64_t>(left, int64_t(r->x) + std::min(e.inkLeft, 0) + e.leftExtension);
        top = std::min<int64_t>(top, e.topExtension);
        bottom = std::max<int64_t>(bottom, e.bottomExtension);
        right = std::max<int64_t>(right, int64_t(r->x) + e.boxWidth + e.rightExtension);
        ink = std::max<int64_t>(ink, int64_t(r->x) + e.inkRight);
        last = std::max<int64_t>(last, r->y);
    }
    // Half the int range, so that two of these values can be added or subtracted later without
    // overflow.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    g.left = clamp(left), g.top = clamp(top), g.bottom = clamp(bottom), g.right = clamp(right);
    g.last = clamp(last);
    g.blockWidth = clamp(right - left);
    g.imageWidth = g.blockWidth;
    // The limit counts from the origin, not from the left edge. With a limit of 100 and a left of
    // -5 the image may be 105 wide.
    if (wrapLimit > 0 && int64_t(wrapLimit) - left < g.imageWidth) g.imageWidth = clamp(int64_t(wrapLimit) - left);
    // With a font height of 16, top -1, bottom 2 and a last line at 16 this makes 16 + 1 + 1 + 2 +
    // 16 = 36 rows.
    g.imageHeight = clamp(int64_t(fontHeight) + 1 - top + bottom + last);
    // R is an exclusive edge: capped at the image's width, not one less,
    // or the widest line would move left out of the image.
    g.inkRight = clamp(ink + 1);
    if (g.inkRight > g.imageWidth) g.inkRight = g.imageWidth;
    return g;
}

// The end is exclusive, and null means up to the end of the list.
void ShiftRuns(vcTextRun* from, vcTextRun* end, int32_t by) {
    for (vcTextRun* r = from; r != end; r = r->next) r->x += by;
}

// Moves the runs of each line as the alignment asks, against the block's
// ink right edge R (not the wrap limit).
void AlignLines(vcTextRun* runs, int32_t alignment, int32_t inkRight, int32_t fontHeight, int32_t blankWidth) {
    if (alignment != TEXTALIGN_CENTER && alignment != TEXTALIGN_RIGHT && alignment != TEXTALIGN_JUSTIFIED) return;
    // A line is a stretch of neighbouring runs with the same y, so the list has to be in line
    // order.
    for (vcTextRun* first = runs; first;) {
        vcTextRun* end = first;
        vcTextRun* lastRun = first;
        while (end && end->y == first->y) lastRun = end, end = end->next;
        // The room between the line's last ink column and the block's. With an inkRight of 101 and
        // ink ending at 80 it is 20: centring moves the line by 10, right alignment by 20. It can
        // be negative where the wrap limit cut the image.
        const int32_t e = inkRight - 1 - (lastRun->x + lastRun->extent.inkRight);
        if (alignment == TEXTALIGN_CENTER) {
            ShiftRuns(first, end, e / 2);
        } else if (alignment == TEXTALIGN_RIGHT) {
            ShiftRuns(first, end, e);
        } else if (e > 0) {
            int32_t words = 0;
            bool laterWord = false;
            for (vcTextRun* r = first; r != end; r = r->next) {
                // The first run counts as a word even when it is not marked as one, so the
                // division below never meets zero.
                if (r->wordStart || r == first) ++words;
                if (r != first && r->wordStart) laterWord = true;
            }
            bool nextLineHasText = false;
            for (vcTextRun* r = runs; r; r = r->next)
                if (r->y == first->y + fontHeight) nextLineHasText = true;
            // A line with no text on the next one is stretched only if the gaps stay small: 30
            // pixels over 4 words give 7, which passes with blanks 4 wide. laterWord is also what
            // lets the loop below end, as only a later word start uses up the spare pixels.
            if (laterWord && (nextLineHasText || e / words <= 2 * blankWidth)) {
                // Pixels are dealt out one per gap, round after round, and a shift carries the
                // rest of the line along. Seven spare pixels over three gaps become 3, 2 and 2.
                for (int32_t left = e; left > 0;)
                    for (vcTextRun* r = first->next; r != end && left > 0; r = r->next)
                        if (r->wordStart) {
                            ShiftRuns(r, end, 1);
                            --left;
                        }
            }
        }
        first = end;
    }
}

vcFont* FontOf(const vcTextRecord* record) {
    return StyleFont(&record->style);
}

// In these masks 1 is background and 0 is ink, hence the 1 here and the 0 in DrawUnderline.
void ClearMask(vcBitMap* mask) { FillMaskRect(mask, 0, 0, mask->width, mask->height, 1); }

// Copies the glyph mask into the second scratch with the algorithmic
// bold smear and italic slant; rows above the baseline lean right.
void SmearAndSlant(vcBitMap* src, vcBitMap* dst, int32_t w, int32_t h, bool bold, bool italic, int32_t baseline) {
    ClearMask(dst);
    for (int32_t k = 0; k < h; ++k) {
        // With a baseline of 12, row 0 moves right by 5, row 11 stays, and row 12 moves left by 1.
        // Each row has its own shift, so the copy goes row by row, and source and target must be
        // different masks.
        const int32_t shift = italic ? FloorDiv2(baseline - 1 - k) : 0;
        BltGlyphMaskClipped(src, 0, k, dst, shift, k, w, 1);
        if (bold) BltGlyphMaskClipped(src, 0, k, dst, shift + 1, k, w, 1);
    }
}

// The run's top left corner in the image and the size of the scratch area to copy.
struct RunPlace {
    int32_t px, py, w, h;
};

bool Negative(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0) return false;
    PrintErrorToConsole("ERROR! EDGEDRAW CALLED WITH NEGATIVE X/Y!\n");
    return true;
}

// Mask drawing of shadow, border and glyph (later stamps cover earlier).
void StampRun(const vcTextRun* run, vcBitMap* glyph, const RunPlace& at, Pictures& p) {
    const vcTextStyle& s = run->style;
    const uint32_t flags = s.flags;
    const int32_t b = s.borderSize;
    // Stamps the glyph at the (2b + 1) squared positions of a square, 9 for a border of 1,
    // starting b up and left so that the middle stamp falls on the glyph's own place. Positions
    // with a negative coordinate are reported and skipped.
    auto square = [&](int32_t x0, int32_t y0, uint32_t colour) {
        for (int32_t j = 0; j <= 2 * b; ++j)
            for (int32_t i = 0; i <= 2 * b; ++i) {
                if (Negative(x0 + i, y0 + j)) continue;
                StampGlyph(glyph, 0, 0, p.image, p.imageMask, p.imageAlpha, x0 + i, y0 + j, at.w, at.h, colour);
            }
    };
    if (flags & FONTSTYLE_SHADOW) {
        int32_t dx, dy;
        GetShadowOffset(s.shadowDirection, s.shadowSize, &dx, &dy);
        // Bordered text casts the shadow of its whole outline, so the square is stamped here too.
        if (flags & FONTSTYLE_EDGE) square(at.px + dx - b, at.py + dy - b, s.shadowColour);
        else if (!Negative(at.px + dx, at.py + dy))
            StampGlyph(glyph, 0, 0, p.image, p.imageMask, p.imageAlpha, at.px + dx, at.py + dy, at.w, at.h,
                       s.shadowColour);
    }
    if (flags & FONTSTYLE_EDGE) square(at.px - b, at.py - b, s.borderColour);
    StampGlyph(glyph, 0, 0, p.image, p.imageMask, p.imageAlpha, at.px, at.py, at.w, at.h, s.colour);
}

// Paints a colour through the glyph coverage and merges the coverage into
// the image alpha (plainly, or scaled by the opacity).
void PaintCoverage(vcBitMap* glyph, const RunPlace& at, int32_t x, int32_t y, uint32_t colour, Pictures& p) {
    const int32_t gw = glyph->width, gh = glyph->height, iw = p.image->width, ih = p.image->height;
    BltAlphaChannelToBitMapClipped(glyph, 0, 0, p.image, x, y, at.w, at.h, gw, gh, iw, ih, colour & 0xFFFFFF, 0,
                                   nullptr, 255, nullptr, 0, nullptr);
    // A transparency of 64 merges the coverage at an opacity of 191.
    const uint32_t t = colour >> 24;
    BltAlphaChannelClipped(glyph, 0, 0, p.imageAlpha, x, y, at.w, at.h, gw, gh, iw, ih, t ? 4 : 1, int32_t(255 - t));
}

void PaintRun(const vcTextRun* run, vcBitMap* glyph, const RunPlace& at, Pictures& p) {
    const vcTextStyle& s = run->style;
    const uint32_t flags = s.flags;
    const int32_t b = s.borderSize;
    const int32_t iw = p.image->width, ih = p.image->height;
    if (flags & FONTSTYLE_EDGE) {
        // Must stay within the table that RenderTextRuns allocates for the widest border. It does,
        // because at.w is capped at the block's width and at.h is the scratch height, the font
        // height plus one.
        p.sums.width = at.w + 2 * b + 1;
        p.sums.height = at.h + 2 * b + 1;
    }
    if (flags & FONTSTYLE_SHADOW) {
        int32_t dx, dy;
        GetShadowOffset(s.shadowDirection, s.shadowSize, &dx, &dy);
        if (flags & FONTSTYLE_EDGE)
            DrawEdgeAlpha(glyph, at.w, at.h, b, p.image, p.imageAlpha, at.px + dx - b, at.py + dy - b, s.shadowColour,
                          &p.sums);
        else
            PaintCoverage(glyph, at, at.px + dx, at.py + dy, s.shadowColour, p);
    }
    if (flags & FONTSTYLE_EDGE) {
        if (flags & FONTSTYLE_SHADOW)
            // The shadow's sums are the border's shape already.
            BltAlphaChannelToBitMapClipped(nullptr, 0, 0, p.image, at.px - b, at.py - b, p.sums.width,
                                           p.sums.height, p.sums.width, p.sums.height, iw, ih,
                                           s.borderColour & 0xFFFFFF, 3, p.imageAlpha,
                                           int32_t(255 - (s.borderColour >> 24)), p.sums.entries, p.sums.width,
                                           nullptr);
        else
            DrawEdgeAlpha(glyph, at.w, at.h, b, p.image, p.imageAlpha, at.px - b, at.py - b, s.borderColour, &p.sums);
    }
    // Over a shadow or border the glyph meets pixels already painted, so the image's alpha takes
    // part in the blend. A bare glyph needs only its coverage.
    if (flags & (FONTSTYLE_SHADOW | FONTSTYLE_EDGE))
        BltAlphaChannelToBitMapClipped(glyph, 0, 0, p.image, at.px, at.py, at.w, at.h, glyph->width, glyph->height, iw,
                                       ih, s.colour & 0xFFFFFF, 2, p.imageAlpha, int32_t(255 - (s.colour >> 24)),
                                       nullptr, 0, nullptr);
    else
        PaintCoverage(glyph, at, at.px, at.py, s.colour, p);
}

// The underline goes into the glyph source after the smear and slant, so
// that it is neither.
void DrawUnderline(const vcTextRun* run, const vcFont* font, int32_t x, int32_t length, Pictures& p, vcBitMap* glyph,
                   int colourFont) {
    // The thickness is a third of the space below the baseline, at least 1. A height of 20 with
    // the baseline at 14 gives two rows starting at row 16. Without any space below, the line
    // takes the baseline row, which exists because the scratch is one row higher than the font.
    const int32_t d = font->height - font->baseline;
    const int32_t t = std::max(d / 3, 1);
    int32_t y = d == 0 ? font->baseline : font->baseline + t;
    int32_t rows = t;
    const int32_t h = glyph->height;
    // Cuts the bar to the scratch picture: what lies above or left of it shortens the bar and does
    // not move it.
    if (y < 0) rows += y, y = 0;
    if (y + rows > h) rows = h - y;
    if (x < 0) length += x, x = 0;
    if (x + length > glyph->width) length = glyph->width - x;
    if (rows <= 0 || length <= 0) return;
    // A colour font needs the bar in both pictures, since the colour alone would stay hidden
    // behind the mask.
    if (colourFont) {
        RectFillBitMap(p.scratchColour, x, y, length, rows, run->style.colour & 0xFFFFFF);
        FillMaskRect(p.scratchMask, x, y, length, rows, 0);
    } else if (glyph->kind == BITMAPKIND_ALPHA) {
        FillAlphaRect(glyph, x, y, length, rows, 255);
    } else {
        FillMaskRect(glyph, x, y, length, rows, 0);
    }
}

}  // namespace

// The fields are cleared, so a second call on the same result does nothing.
void FreeTextRenderResult(vcTextRenderResult* result) {
    if (result->bitmap) FreeColorBitMap(result->bitmap);
    if (result->mask) FreeMask(result->mask);
    if (result->alpha) FreeAlphaChannel(result->alpha);
    result->bitmap = result->mask = result->alpha = nullptr;
}

// Result geometry is filled in before any allocation, so it also holds after a measuring call,
// without a font or after an error; the pictures are then null. They are set only once the last
// run has been drawn.
vcErrorCode RenderTextRuns(const vcTextRecord* record, int32_t startOffset, int32_t wrapLimit, int antiAlias,
                           int32_t alignment, int measureOnly, vcTextRun* runs, vcTextRenderResult* result,
                           int32_t blankWidth, uint32_t) {
    vcFont* font = FontOf(record);
    const int32_t fontHeight = font ? font->height : 0;

    // An empty list counts as one line as well.
    bool oneLine = true;
    for (const vcTextRun* r = runs; r; r = r->next)
        if (r->y != 0) oneLine = false;
    if (oneLine) {
        // Takes the indent out of a single line so that the image starts at its text; the result
        // carries the offset for the caller to add back. Several lines keep the indent in the
        // picture, as the later ones start further left.
        for (vcTextRun* r = runs; r; r = r->next) r->x -= startOffset;
    } else {
        startOffset = 0;
    }
    // Measured before the alignment, which needs the block's ink edge. The image's size is
    // therefore that of the unaligned lines.
    const Geometry g = MeasureBlock(runs, wrapLimit, fontHeight);
    *result = {nullptr, nullptr, nullptr, g.left, g.top, g.imageWidth, g.imageWidth, g.imageHeight, startOffset};
    AlignLines(runs, alignment, g.inkRight, fontHeight, blankWidth);
    if (measureOnly || !font) return 0;

    const bool colourFont = font->kind == FONTKIND_COLORBITMAP;
    // A single transparent colour in any run forces an alpha channel on the whole image, because a
    // mask can only show or hide a pixel.
    bool needAlpha = antiAlias != 0, styled = false;
    // -1 means that no run has a border; a border of size 0 still counts as one and needs the
    // table.
    int32_t maxBorder = -1;
    for (const vcTextRun* r = runs; r; r = r->next) {
        const vcTextStyle& s = r->style;
        if (!Opaque(s.colour) || ((s.flags & FONTSTYLE_SHADOW) && !Opaque(s.shadowColour)) ||
            ((s.flags & FONTSTYLE_EDGE) && !Opaque(s.borderColour)))
            needAlpha = true;
        if ((s.flags & FONTSTYLE_BOLD) && !FontHasNativeStyle(font, FONTSTYLE_BOLD)) styled = true;
        if ((s.flags & FONTSTYLE_ITALIC) && !FontHasNativeStyle(font, FONTSTYLE_ITALIC)) styled = true;
        if (s.flags & FONTSTYLE_EDGE) maxBorder = std::max(maxBorder, s.borderSize);
    }

    Pictures p;
    // At least one pixel each way, so empty text still gets a picture.
    const int32_t iw = std::max(g.imageWidth, 1), ih = std::max(g.imageHeight, 1);
    if (!(p.image = AllocColorBitMap(iw, ih, 0, nullptr))) return ERR_BITMAP;
    RectFillBitMap(p.image, 0, 0, iw, ih, 0);
    if (needAlpha ? !(p.imageAlpha = AllocAlphaChannel(iw, ih, 1, nullptr, 0))
                  : !(p.imageMask = AllocMask(p.image, iw, ih, 1, nullptr, 0)))
        return ERR_MEM;
    // As wide as the uncut block, since a run may reach past the wrap limit that narrowed the
    // image.
    const int32_t sw = std::max(g.blockWidth, 1), sh = fontHeight + 1;
    if (colourFont) {
        if (!(p.scratchColour = AllocColorBitMap(sw, sh, 0, nullptr))) return ERR_MEM;
        if (!(p.scratchMask = AllocMask(p.scratchColour, sw, sh, 1, nullptr, 0))) return ERR_MEM;
    } else if (!antiAlias) {
        if (!(p.scratchMask = AllocMask(nullptr, sw, sh, 1, nullptr, 0))) return ERR_MEM;
        if (styled && !(p.scratchMask2 = AllocMask(nullptr, sw, sh, 1, nullptr, 0))) return ERR_MEM;
    } else {
        if (!(p.scratchAlpha = AllocAlphaChannel(sw, sh, 1, nullptr, 0))) return ERR_MEM;
        if (maxBorder >= 0) {
            // Worked out in 64 bits and bounded so that the byte count, two per entry, stays in
            // the int range. A width of 100, a font height of 16 and a border of 2 need 105 * 22 =
            // 2310 entries.
            const int64_t n = (int64_t(sw) + 2 * maxBorder + 1) * (int64_t(fontHeight) + 2 + 2 * maxBorder);
            if (n > INT32_MAX / 2 || !(p.sums.entries = static_cast<uint16_t*>(AllocHostMem(size_t(n) * 2, 1))))
                return ERR_MEM;
        }
    }

    for (vcTextRun* run = runs; run; run = run->next) {
        if (run->length == 0) continue;
        const vcTextExtent& e = run->extent;
        const vcTextStyle& s = run->style;
        // Ink left of the pen would be cut off by the scratch's edge, so the pen is moved right by
        // that much and the place in the image left by the same amount. With inkLeft -2 the pen
        // stands at column 2.
        const int32_t inkLeft = std::min(e.inkLeft, 0);
        RunPlace at{run->x + inkLeft - g.left, run->y - g.top, std::min(e.boxWidth - inkLeft, g.blockWidth), sh};
        vcBitMap* glyph = colourFont ? p.scratchMask : antiAlias ? p.scratchAlpha : p.scratchMask;
        if (colourFont) {
            RectFillBitMap(p.scratchColour, 0, 0, sw, sh, 0);
            ClearMask(p.scratchMask);
        } else if (antiAlias) {
            FillAlphaRect(p.scratchAlpha, 0, 0, sw, sh, 0);
        } else {
            ClearMask(p.scratchMask);
        }
        vcErrorCode err = colourFont ? RenderFontText(font, p.scratchColour, p.scratchMask, -inkLeft, 0, run->text,
                                                      run->length, s.flags, record->encoding, nullptr, -1)
                          : antiAlias ? RenderFontText(font, p.scratchAlpha, nullptr, -inkLeft, 0, run->text,
                                                       run->length, s.flags, record->encoding, nullptr, -1)
                                      : RenderFontText(font, nullptr, p.scratchMask, -inkLeft, 0, run->text,
                                                       run->length, s.flags, record->encoding, nullptr, -1);
        // A run that cannot be drawn is not passed off as drawn.
        if (err) return err;
        const bool bold = (s.flags & FONTSTYLE_BOLD) && !FontHasNativeStyle(font, FONTSTYLE_BOLD);
        const bool italic = (s.flags & FONTSTYLE_ITALIC) && !FontHasNativeStyle(font, FONTSTYLE_ITALIC);
        // Smear and slant are done here for mask text only. A colour font is slanted while it is
        // copied into the image below.
        if (!antiAlias && !colourFont && (bold || italic)) {
            SmearAndSlant(p.scratchMask, p.scratchMask2, sw, sh, bold, italic, font->baseline);
            glyph = p.scratchMask2;
        }
        if (s.flags & FONTSTYLE_UNDERLINED) {
            int32_t length = e.advance;
            const vcTextRun* next = run->next;
            // Justifying widens the gaps between words, so the underline is carried on to the next
            // underlined run of the line to stay unbroken.
            if (record->alignment == TEXTALIGN_JUSTIFIED && next && next->y == run->y &&
                (next->style.flags & FONTSTYLE_UNDERLINED)) {
                const int32_t nextStart = next->x + std::min(next->extent.inkLeft, 0) - g.left;
                // The bar starts at column -inkLeft of the scratch, so this length ends it where
                // the next run begins. With px 10, the next start at 60 and inkLeft -2 it covers
                // columns 2 to 49. The copied width has to grow with it or the extension would be
                // left behind.
                length = nextStart - at.px + inkLeft;
                at.w = std::min(std::max(at.w, nextStart - at.px), g.blockWidth);
            }
            DrawUnderline(run, font, -inkLeft, length, p, glyph, colourFont);
        }
        if (colourFont) {
            // The same slant as in SmearAndSlant, row by row, but applied on the way into the
            // image, so no second scratch is needed.
            if (italic) {
                for (int32_t k = 0; k < sh; ++k)
                    BltGlyphColorClipped(p.scratchColour, p.scratchMask, 0, k, p.image, p.imageMask, p.imageAlpha,
                                         at.px + FloorDiv2(font->baseline - 1 - k), at.py + k, at.w, 1, s.colour);
            } else {
                BltGlyphColorClipped(p.scratchColour, p.scratchMask, 0, 0, p.image, p.imageMask, p.imageAlpha, at.px,
                                     at.py, at.w, at.h, s.colour);
            }
        } else if (antiAlias) {
            PaintRun(run, glyph, at, p);
        } else {
            StampRun(run, glyph, at, p);
        }
    }
    result->bitmap = p.image;
    result->mask = p.imageMask;
    result->alpha = p.imageAlpha;
    // Ownership has passed to the result. Without the clearing, the destructor of p would free the
    // pictures just handed out.
    p.image = p.imageMask = p.imageAlpha = nullptr;
    return 0;
}
