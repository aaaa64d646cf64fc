/*
 * Brings text to the current display, either line by line without a layout, or as a finished image
 * with work done before and after the layout. DrawTextDirect declines with false while nothing has
 * been drawn yet, so that a caller can still take the longer way. There PrepareTextOutput comes
 * first and fills a vcTextOutput with the font scale and any residual transform, and
 * PlaceTextImage later reads both, so the same object has to live through the layout in between.
 * PlaceTextImage passes the pictures to a layer, to a text object's result or through
 * BlitTextImage into the output, and clears the image's fields whenever their ownership moves.
 */
#include "text/text_place.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "brush/brush_transform.h"
#include "brush/option_effects.h"
#include "core/runtime/object_registry.h"
#include "core/vm/args.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "scene/anchored_place.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/scale_rotate_matrix.h"
#include "text/fonts/font_layer.h"
#include "text/text_extent.h"
#include "text/text_layout.h"
#include "text/text_render.h"

namespace {

constexpr uint32_t kTextBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;

// The result can be null, and the users of this lookup test for that before they read the font.
vcFont* FontOf(const vcTextRecord* record) {
    return StyleFont(&record->style);
}

// Three bands around -100000, -90000 and -80000, each reaching 4999 to either side. -100050 is
// special, while -95000 and -85000 lie between two bands and count as ordinary positions.
bool IsSpecialX(int32_t x) {
    return (x >= -104999 && x <= -95001) || (x >= -94999 && x <= -85001) || (x >= -84999 && x <= -75001);
}

// A missing transform counts as identity, so once this returns false the transform may be
// dereferenced without a further null test.
bool IsIdentity(const vcDisplayTransform* t) { return !t || IsIdentityMatrix(t->matrix); }

bool ShownScaled(const vcDisplay* d) { return d->scaleWidth || d->scaleHeight || d->autoScale; }

// Where the text goes: the display's picture (shown at once) or a colour
// bitmap of a selection or the double buffer; null when the direct path
// cannot draw there.
vcBitMap* DirectTarget(const vcDisplay* d) {
    // Null is the answer for anything the caller must draw another way. The background buffer
    // returned for a display may be null itself and then declines in the same manner.
    if (HasDisplayAdapter()) return nullptr;
    if (d->outputKind == OUTPUTKIND_DISPLAY)
        return d->layersOn || ShownScaled(d) || d->outputIsVideo ? nullptr : d->backgroundBuffer;
    // A selection with a mask or an alpha channel is turned down because the direct path writes
    // colour only and passes no mask to RenderFontText.
    if (d->outputKind == OUTPUTKIND_BRUSH && d->outputBitMap && !d->outputMask && !d->outputAlpha &&
        !d->outputBitMap->video)
        return d->outputBitMap;
    return nullptr;
}

// A side of an image drawn at a font scale, at the font's own size.
int32_t UnscaledSide(int32_t side, double scale) {
    // A side of 150 at scale 1.5 gives 100. The result is at least 1, and a scale that is zero,
    // negative or not finite leaves the side as it is.
    return scale > 0 && std::isfinite(scale) ? int32_t(std::clamp(std::lround(side / scale), 1L, long(INT32_MAX))) : side;
}

// The text of one line with "[[" and "]]" as one bracket, '\r' dropped.
std::string PlainLine(const char* from, const char* to) {
    std::string line;
    line.reserve(size_t(to - from));
    for (const char* p = from; p < to; ++p) {
        if (*p == '\r') continue;
        line.push_back(*p);
        // The look-ahead stops at the end of the line. "a[[b]]" becomes "a[b]", three brackets in
        // a row become two, and a single bracket stays.
        if ((*p == '[' || *p == ']') && p + 1 < to && p[1] == *p) ++p;
    }
    return line;
}

}  // namespace

// Runs on whatever path the layout is left, errors included. Without it the font would keep the
// scale and later text in the same font would come out at the wrong size.
vcTextOutput::~vcTextOutput() {
    if (scaledFont) SetFontScale(scaledFont, 1.0, 1.0);
}

// The refusals stand before the output is readied, so false means that record, cursor and output
// are untouched. From PrepareOutputForDrawing on the answer is true even on failure, because the
// text must not be drawn a second time by the longer way.
bool DrawTextDirect(vcState* L, vcTextRecord* record, int32_t objectType, int tagsOff, const vcTextPrescan& scan,
                    const vcDisplayTransform* transform, uint32_t flags, vcErrorCode* err) {
    *err = 0;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    vcFont* font = FontOf(record);
    const bool print = objectType == OBJTYPE_PRINT;
    if (!d || !target || !font || (objectType != OBJTYPE_TEXTOUT && !print) || (flags & (LAYOUT_REPLACE | LAYOUT_RELAYOUT)))
        return false;
    // Other style flags, or a colour with a non-zero top byte, need the image that the layout
    // composes.
    if ((record->style.flags & ~uint32_t(FONTSTYLE_NORMAL | FONTSTYLE_ANTIALIAS)) || (record->style.colour >> 24))
        return false;
    // Print starts at the cursor and ignores record->x, so only the other kind of text has to be
    // tested for a special position.
    if (!print && IsSpecialX(record->x)) return false;
    // With tags switched off a single '[' is plain text, but a lone ']' or a tab declines in
    // either case.
    if ((scan.hasTags && !tagsOff) || scan.hasLoneClose || scan.hasTabs) return false;
    const double anchorX = transform ? transform->anchorX : 0, anchorY = transform ? transform->anchorY : 0;
    // The loop below shifts a line by its own width. That equals the shift of the block only while
    // there is a single line or no anchor.
    if (scan.lineCount > 1 && (anchorX != 0 || anchorY != 0)) return false;
    if (!IsIdentity(transform) || record->wordWrapTable || record->alignment != TEXTALIGN_LEFT) return false;
    // RenderFontText takes its clip as four numbers, which cannot describe a region with a shape.
    if (target->clipRegion && target->clipRegion->shape) return false;
    // The whole target is tested, not the text's area, which has not been measured at this point.
    if (IsRectUnderSprite(target, 0, 0, target->width, target->height)) return false;
    vcBitMap* out = DirectTarget(d);
    if (!out) return false;
    const char* text = record->text ? record->text : "";
    const uint32_t style = record->style.flags;
    // With a wrap limit only one line that surely needs no wrapping may pass. Print's ink starts
    // at the cursor: with the cursor at 50 and a limit of 110, an inkRight of 59 passes and 60 is
    // refused.
    if (record->wrapLimit > 0) {
        if (scan.hasSecondLine) return false;
        vcTextExtent e;
        const size_t n = std::strcspn(text, "\n");
        // A failed measurement only declines here and leaves *err at 0.
        if (MeasureFontText(font, text, n, style, record->encoding, &e)) return false;
        const int64_t inkRight = print ? int64_t(record->cursorX) + e.inkRight : e.inkRight;
        if (inkRight >= record->wrapLimit) return false;
    }

    // A selected object is readied before it is drawn into.
    if ((*err = PrepareOutputForDrawing(L))) return true;
    // The order is x, y, width, height. The whole bitmap is the default, and a clip region
    // replaces all four numbers.
    int32_t clip[4] = {0, 0, out->width, out->height};
    if (target->clipRegion) {
        const vcClipRegion* r = target->clipRegion;
        clip[0] = r->x, clip[1] = r->y, clip[2] = r->width, clip[3] = r->height;
    }
    int32_t x = print ? record->cursorX : record->x;
    // A special y is resolved against the height of all the lines together, so three lines of a
    // font 20 high count as a box of 60.
    int32_t y = print ? record->cursorY : ResolveSpecialY(record->y, scan.lineCount * font->height, 0, anchorY);
    // The union starts inside out, so the first line with text sets it. If no line has any, it
    // stays that way and the emptiness test near the end returns before anything is shown.
    int64_t ux0 = INT64_MAX, uy0 = INT64_MAX, ux1 = INT64_MIN, uy1 = INT64_MIN;
    const char* p = text;
    for (;;) {
        const char* end = p + std::strcspn(p, "\n");
        const std::string line = PlainLine(p, end);
        // Zeroed so that an empty line, which is not measured, advances the pen by nothing.
        vcTextExtent e{};
        if (!line.empty()) {
            if ((*err = MeasureFontText(font, line.data(), line.size(), style, record->encoding, &e))) return true;
            // inkRight is the last ink column, hence the + 1. With ink from 0 to 99 and an anchor
            // of 0.5 the line moves 50 to the left.
            const int32_t lx = ToInt32Saturated(x - std::trunc(anchorX * (e.inkRight + 1 - e.inkLeft)));
            const int32_t ly = ToInt32Saturated(y - std::trunc(anchorY * font->height));
            if ((*err = RenderFontText(font, out, nullptr, lx, ly, line.data(), line.size(), style, record->encoding,
                                       clip, record->style.colour & 0xFFFFFF)))
                return true;
            // The area takes in ink left of the pen and the wider of ink and advance. At lx 10
            // with inkLeft -2, inkRight 40 and advance 39 it runs from 8 up to but not including
            // 51.
            ux0 = std::min<int64_t>(ux0, int64_t(lx) + std::min(e.inkLeft, 0));
            ux1 = std::max<int64_t>(ux1, int64_t(lx) + std::max(e.inkRight + 1, e.advance));
            uy0 = std::min<int64_t>(uy0, ly);
            uy1 = std::max<int64_t>(uy1, int64_t(ly) + font->height);
        }
        // The cursor may stand at the end of the range (Locate, SetMargins).
        x = ToInt32Saturated(double(x) + e.advance);
        // Text that ends in a newline goes round once more with an empty line, which leaves the
        // Print cursor at the start of the next line.
        if (!*end) break;
        // Later Print lines begin at the display's stored left edge, not at the column where the
        // first one started.
        x = print ? d->drawLimits[2] : record->x;
        y = ToInt32Saturated(double(y) + font->height);
        p = end + 1;
    }
    if (print) {
        d->drawLimits[0] = x;
        d->drawLimits[1] = y;
    }
    // The union of the lines, inside the clip rectangle.
    ux0 = std::max<int64_t>(ux0, clip[0]);
    uy0 = std::max<int64_t>(uy0, clip[1]);
    ux1 = std::min<int64_t>(ux1, int64_t(clip[0]) + clip[2]);
    uy1 = std::min<int64_t>(uy1, int64_t(clip[1]) + clip[3]);
    // Text wholly outside the clip rectangle ends here. The Print cursor has moved by then, since
    // it follows the text and not what is visible.
    if (ux0 >= ux1 || uy0 >= uy1) return true;
    const auto rx = int32_t(ux0), ry = int32_t(uy0), rw = int32_t(ux1 - ux0), rh = int32_t(uy1 - uy0);
    // The background buffer of a display is shown at once, whereas for a selection only the
    // touched area is noted.
    if (d->outputKind == OUTPUTKIND_DISPLAY) PresentBitMap(out, rx, ry, d, rx, ry, rw, rh, 0);
    else AddDoubleBufferRect(d, rx, ry, rw, rh);
    return true;
}

// The order of the steps counts: fitting a replacing transform writes the matrix that the font
// scaling then reads. On success *layerOptions is never null, and the record may have been changed
// in its style, margins and cursor.
vcErrorCode PrepareTextOutput(vcState* L, vcTextRecord* record, int32_t objectType, vcDisplayTransform* transform,
                              vcLayerOptions** layerOptions, uint32_t flags, int32_t* layerArg, vcTextOutput* output) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    const bool layers = d && d->layersOn;
    const bool output910 = objectType == OBJTYPE_TEXTOUT || objectType == OBJTYPE_PRINT;
    if (!*layerOptions) {
        // Cleared only when the caller brought no options, which is the only case where the local
        // ones come into use.
        std::memset(&output->localOptions, 0, sizeof output->localOptions);
    }
    // Text that becomes a layer leaves its border, shadow and transparency
    // to the layer, which draws them at any size.
    if (layers && output910 && !(flags & (LAYOUT_REPLACE | LAYOUT_RELAYOUT))) {
        if (!*layerOptions) *layerOptions = &output->localOptions;
        vcLayerOptions* o = *layerOptions;
        vcTextStyle& style = record->style;
        // The flag is cleared as the settings move over; otherwise the effect would be drawn into
        // the image and then once more by the layer.
        if (style.flags & FONTSTYLE_EDGE) {
            style.flags &= ~uint32_t(FONTSTYLE_EDGE);
            o->border.enabled = 1;
            o->border.color = style.borderColour;
            o->border.size = style.borderSize;
        }
        if (style.flags & FONTSTYLE_SHADOW) {
            style.flags &= ~uint32_t(FONTSTYLE_SHADOW);
            o->shadow.enabled = 1;
            o->shadow.color = style.shadowColour;
            o->shadow.size = style.shadowSize;
            o->shadow.direction = int32_t(style.shadowDirection);
        }
        // The top byte is the transparency and zero means opaque. 0x80112233 becomes transparency
        // 128 and colour 0x112233.
        if (style.colour >> 24) {
            o->transparency = int32_t(style.colour >> 24);
            style.colour &= 0xFFFFFF;
        }
    }
    // A replaced layer's size is what the transform fits.
    if ((flags & LAYOUT_REPLACE) && transform) {
        // A missing index and an index without a layer give the same error. Without a transform
        // nothing needs fitting and the layer is not looked up here.
        const vcLayer* old = layerArg ? GetLayerByIndex(GetBGPicState()->currentTarget, *layerArg) : nullptr;
        if (!old) return ERR_LAYERRANGE;
        ComputeTransformMatrix(transform, transform->width, transform->height, old->basePlacement->width,
                               old->basePlacement->height);
    }

    vcFont* font = FontOf(record);
    // Text that is about to become a layer keeps the font's own size, because the layer scales its
    // record later. A relayout is that later pass and does scale the font.
    if (font && font->scalable && !IsIdentity(transform) && !(layers && !(flags & LAYOUT_RELAYOUT))) {
        const double* m = transform->matrix;
        const bool turned = m[1] != 0 || m[2] != 0;
        double sx = m[0], sy = m[3];
        bool scaleFont = true;
        if (turned) {
            // No separate scales are taken from a general matrix. The font then keeps its size, no
            // residual is set, and PlaceTextImage applies the whole transform to the image.
            if (transform->generalMatrix) scaleFont = false;
            else sx = transform->rotationScaleX, sy = transform->rotationScaleY;
        }
        // Zero and non-finite scales are left out because the residual divides by them and the
        // font would have no usable size.
        if (scaleFont && sx != 0 && sy != 0 && std::isfinite(sx) && std::isfinite(sy)) {
            if (turned || sx < 0 || sy < 0) {
                // What the font's size cannot do (a turn, a mirror) is done to
                // the finished image.
                // The transform less the font's scale: the turn and the signs.
                output->hasResidual = true;
                InitDisplayTransform(&output->residual);
                const double ax = std::fabs(sx), ay = std::fabs(sy);
                double* r = output->residual.matrix;
                // A matrix of -2, 0, 0, 3 scales the font by 2 and 3 and leaves -1, 0, 0, 1, the
                // mirror alone. Keeping the scale in here as well would apply it twice.
                r[0] = m[0] / ax, r[1] = m[1] / ax, r[2] = m[2] / ay, r[3] = m[3] / ay;
                output->residual.smoothScale = transform->smoothScale;
                output->residual.anchorX = transform->anchorX;
                output->residual.anchorY = transform->anchorY;
            }
            const double ax = std::fabs(sx), ay = std::fabs(sy);
            SetFontScale(font, ax, ay);
            output->scaledFont = font;
            output->scaleX = ax;
            output->scaleY = ay;
            // Halves go to the even neighbour in the default rounding mode: at 1.5, 5 becomes 8
            // and 3 becomes 4. The clamp comes before the cast because converting a double outside
            // the int range is undefined.
            auto scaled = [ax](int32_t v) {
                const double r = std::nearbyint(v * ax);
                return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
            };
            record->leftMargin = scaled(record->leftMargin);
            record->wrapLimit = scaled(record->wrapLimit);
            // Bounded by the array's size too, so a larger count cannot run past the stops.
            for (int32_t i = 0; i < record->tabStopCount && i < TEXT_TABSTOPS; ++i)
                record->tabStops[i] = scaled(record->tabStops[i]);
            record->style.shadowSize = scaled(record->style.shadowSize);
            record->style.borderSize = scaled(record->style.borderSize);
            if (flags & LAYOUT_SCALECURSOR) {
                record->cursorX = scaled(record->cursorX);
                record->cursorY = scaled(record->cursorY);
            }
            ValidateFontStyle(&record->style);
        }
    }
    // An error here may come after the font was scaled; the destructor of the caller's
    // vcTextOutput sets it back.
    if (output910 && d && (d->outputKind == OUTPUTKIND_BRUSH || d->outputKind == OUTPUTKIND_MASK ||
                           d->outputKind == OUTPUTKIND_ALPHA))
        if (vcErrorCode err = PrepareOutputTarget(L)) return err;
    if (!*layerOptions) *layerOptions = &output->localOptions;
    return 0;
}

// Without a display, or with an identity transform, the image is rendered right away. A relayout
// always renders, as it is the pass that makes the picture for the transformed layer.
int OnlyMeasureText(int32_t objectType, const vcDisplayTransform* transform, uint32_t flags) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    return objectType != OBJTYPE_TEXTOBJECT && d && d->layersOn && !IsIdentity(transform) &&
           !(flags & LAYOUT_RELAYOUT);
}

// The outputs start out as the inputs, so an identity matrix returns with nothing changed. The
// input pictures are not freed here: when *replaced is set, the caller frees them before it keeps
// the new ones.
vcErrorCode TransformTextBitMaps(vcState* L, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const vcDisplayTransform* transform,
                                 const vcTextRecord* record, vcLayer*, vcBitMap** outBitmap, vcBitMap** outMask,
                                 vcBitMap** outAlpha, int32_t* outX, int32_t* outY, int32_t* outWidth,
                                 int32_t* outHeight, int* replaced) {
    *replaced = 0;
    *outBitmap = bitmap, *outMask = mask, *outAlpha = alpha;
    *outX = x, *outY = y, *outWidth = width, *outHeight = height;
    const double* m = transform->matrix;
    const vcFont* font = FontOf(record);
    if (IsIdentityMatrix(m)) return 0;
    const double anchors[2] = {transform->anchorX, transform->anchorY};
    // GetTransformedBounds applies the scale itself, so it is given the size before scaling: an
    // image 200 wide at scale 2 goes in as 100. The output size stays 200, since those two results
    // are not asked for.
    if (font && font->scalable && m[1] == 0 && m[2] == 0 && m[0] >= 0 && m[3] >= 0) {
        // Drawn at that size already: only the place moves, about the
        // anchor of the unscaled box.
        GetTransformedBounds(x, y, UnscaledSide(width, m[0]), UnscaledSide(height, m[3]), m, outX, outY, nullptr,
                             nullptr, anchors[0], anchors[1]);
        return 0;
    }
    vcBitMap *b = nullptr, *k = nullptr, *a = nullptr;
    if (vcErrorCode err = ApplyMatrixToBitMaps(L, APPLYMATRIX_RESAMPLE, nullptr, bitmap, mask, alpha, 0, 0, x, y,
                                               width, height, anchors, m, transform->smoothScale,
                                               GetDisplayListState()->currentDisplay, &b, &k, &a, outX, outY,
                                               outWidth, outHeight))
        return err;
    *outBitmap = b, *outMask = k, *outAlpha = a;
    *replaced = 1;
    return 0;
}

namespace {

// Draws a finished image into the output at once: the anchor applied, the
// layer options' filters and transparency (without layers), then blitted
// and its area queued for refresh as the output wants it.
vcErrorCode DrawTextImageAtOnce(vcState* L, vcDisplay* d, vcBGPic* target, vcTextRenderResult* image, int32_t x,
                                int32_t y, int32_t w, int32_t h, int32_t anchorW, int32_t anchorH, double anchorX,
                                double anchorY, const vcLayerOptions* layerOptions) {
    // The anchor works on its own width and height, which differ from w and h when the image was
    // turned or the font scaled.
    x = AnchoredEdge(x, anchorW, anchorX);
    y = AnchoredEdge(y, anchorH, anchorY);
    // Mask and alpha go in by address, so the effects can swap them in the image itself. The blit
    // below therefore reads the fields only afterwards.
    if (vcErrorCode err = ApplyLayerOptionEffects(layerOptions, image->bitmap, &image->mask, &image->alpha, w, h))
        return err;
    BlitTextImage(L, d, target, image->bitmap, image->mask, image->alpha, x, y, w, h);
    return 0;
}

}  // namespace

void BlitTextImage(vcState* L, vcDisplay* d, vcBGPic* target, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                   int32_t x, int32_t y, int32_t w, int32_t h) {
    if (d->outputKind == OUTPUTKIND_BGPIC) {
        // A layer of a selected picture is drawn when the selection ends.
        AddPendingRect(d, x, y, w, h);
        return;
    }
    // Nothing is blitted or queued in this case. With both ratios at exactly 1 the picture fits as
    // it is and the blit goes ahead.
    if (d->outputKind == OUTPUTKIND_DISPLAY && d->layerScale && d->scaleWidth && d->scaleHeight &&
        (d->scaleRatioX != 1.0 || d->scaleRatioY != 1.0))
        return;
    // A null output stands for the display itself in the call to SafeBlt.
    vcBitMap* out = d->outputKind == OUTPUTKIND_DISPLAY ? nullptr : d->outputBitMap;
    AddDoubleBufferRect(d, x, y, w, h);
    // The alpha channel wins over the mask, so at most one of the two is passed.
    SafeBlt(L, bitmap, 0, 0, out, x, y, w, h, w, h, target->width, target->height, kTextBlitMode,
            alpha ? nullptr : mask, alpha, target->clipRegion, nullptr);
}

// Four ways lead out: a text object takes the pictures, a relayout updates its layer, layers being
// on adds a new layer, and otherwise the image is drawn at once. Pictures still held in image on
// return remain the caller's.
vcErrorCode PlaceTextImage(vcState* L, vcLayer* layer, int32_t* layerArg, vcTextRecord* record, int32_t objectType,
                           vcDisplayTransform* transform, vcLayerOptions* layerOptions, uint32_t flags,
                           vcTextOutput* output, vcTextRenderResult* image, int32_t penX, int32_t lineY,
                           vcTextImage* result) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    const bool relayout = (flags & LAYOUT_RELAYOUT) != 0;
    if (objectType == OBJTYPE_TEXTOBJECT && !relayout) {
        if (result) {
            *result = {image->bitmap, image->mask, image->alpha, image->width, image->height, image->xOffset,
                       image->yOffset};
            image->bitmap = image->mask = image->alpha = nullptr;
        }
        return 0;
    }
    const bool layers = d && d->layersOn;
    int32_t x = record->x, y = record->y;
    if (objectType == OBJTYPE_PRINT) {
        // A new layout moves the display's cursor; one for a layer does not.
        if (d && !(flags & (LAYOUT_REPLACE | LAYOUT_RELAYOUT))) {
            // penX counts from the left margin and lineY from the line where the text began, so
            // both are added to the record's own position.
            d->drawLimits[0] = ToInt32Saturated(double(record->leftMargin) + penX);
            d->drawLimits[1] = ToInt32Saturated(double(record->cursorY) + lineY);
        }
        // startOffset is the indent of a single line that began in mid-row. With a margin of 10
        // and an offset of 30 the image goes to 40; for several lines it is 0 and the indent lies
        // inside the image.
        x = record->leftMargin + image->startOffset;
        y = record->cursorY;
    }
    const double anchorX = transform ? transform->anchorX : 0, anchorY = transform ? transform->anchorY : 0;
    const double fontX = layers ? 1.0 : output->scaleX, fontY = layers ? 1.0 : output->scaleY;
    // Special positions are resolved at the unscaled size, as the transform scales the box later.
    // An image 200 wide drawn with a font scale of 2 counts as 100.
    const int32_t placeX = ResolveSpecialX(x, int32_t(image->width / fontX), 0, anchorX);
    const int32_t placeY = ResolveSpecialY(y, int32_t(image->height / fontY), 0, anchorY);
    // The offsets are zero or negative and make room for ink left of and above the text's origin.
    x = placeX + image->xOffset;
    y = placeY + image->yOffset;
    const int32_t textW = image->width, textH = image->height;

    if (relayout) {
        int32_t w = textW, h = textH;
        // Once the font carries the scale only the residual is left to do; the full transform
        // would scale the text again.
        const vcDisplayTransform* t = output->hasResidual ? &output->residual : transform;
        if (image->bitmap && t && !IsIdentityMatrix(t->matrix)) {
            int replaced = 0;
            vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
            int32_t nx, ny, nw, nh;
            if (vcErrorCode err = TransformTextBitMaps(L, image->bitmap, image->mask, image->alpha, x, y, w, h, t,
                                                       record, layer, &b, &m, &a, &nx, &ny, &nw, &nh, &replaced))
                return err;
            // The old pictures are freed before the new ones take their fields, which would
            // otherwise lose the last pointer to them.
            if (replaced) {
                FreeTextRenderResult(image);
                image->bitmap = b, image->mask = m, image->alpha = a;
            }
            // Turned about the layer's own box.
            if (output->hasResidual && layer)
                GetTransformedBounds(x, y, layer->displayPlacement->width, layer->displayPlacement->height,
                                     t->matrix, &nx, &ny, nullptr, nullptr, t->anchorX, t->anchorY);
            x = nx, y = ny, w = nw, h = nh;
        }
        if (!(flags & LAYOUT_NOUPDATE) && layer && layerArg) {
            UpdateLayer(L, layer, layerArg, x, y, w, h, image->bitmap, image->mask, image->alpha, flags);
            image->bitmap = image->mask = image->alpha = nullptr;
        }
        // When the layer has just taken the pictures, the result receives null pictures along with
        // the size and offsets.
        if (objectType == OBJTYPE_TEXTOBJECT && result) {
            *result = {image->bitmap, image->mask, image->alpha, w, h, image->xOffset, image->yOffset};
            image->bitmap = image->mask = image->alpha = nullptr;
        }
        return 0;
    }

    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!d || !target) return 0;
    if (layers) {
        // The layer keeps the record (without the offsets, at the unscaled
        // size) to lay the text out again at any size or angle.
        vcTextRecord* copy = CopyTextRecordBlock(record);
        if (!copy) return ERR_MEM;
        // The resolved position goes into the copy without the image offsets, since a later layout
        // works out offsets of its own and adds them again.
        copy->x = placeX;
        copy->y = placeY;
        copy->width = textW;
        copy->height = textH;
        const int32_t insertPos = (flags & LAYOUT_REPLACE) && layerArg ? *layerArg : -1;
        vcBitMap *b = image->bitmap, *m = image->mask, *a = image->alpha;
        // Cleared before the call, so the pictures count as given away even when AddLayer fails,
        // and the caller will not free them.
        image->bitmap = image->mask = image->alpha = nullptr;
        if (vcErrorCode err = AddLayer(L, objectType, nullptr, x, y, textW, textH, transform, layerOptions, b, m, a,
                                       copy, insertPos, flags | LAYERADD_SCALECOPY, nullptr))
            return err;
        // Nothing is drawn when the layout only measured, when a layer was replaced or when the
        // options call for a full redraw.
        if (!b || (flags & LAYOUT_REPLACE) || (layerOptions && layerOptions->needsFullRedraw)) return 0;
        // The layer owns the image; the blit redraws the layers there.
        vcTextRenderResult shown = *image;
        // A borrowed view of pictures that the layer owns now, so it must not be freed.
        shown.bitmap = b, shown.mask = m, shown.alpha = a;
        return DrawTextImageAtOnce(L, d, target, &shown, x, y, textW, textH, textW, textH, anchorX, anchorY, nullptr);
    }
    if (d->outputKind == OUTPUTKIND_BGPIC) return ERR_NOLAYERS;
    if (!image->bitmap) return 0;

    int32_t w = textW, h = textH;
    // The anchor moves the box by the size it was turned about.
    int32_t anchorW = textW, anchorH = textH;
    const vcDisplayTransform* t = output->hasResidual ? &output->residual : transform;
    if (t && !IsIdentityMatrix(t->matrix)) {
        int replaced = 0;
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        int32_t nx, ny, nw, nh;
        if (vcErrorCode err = TransformTextBitMaps(L, image->bitmap, image->mask, image->alpha, x, y, w, h, t, record,
                                                   layer, &b, &m, &a, &nx, &ny, &nw, &nh, &replaced))
            return err;
        if (replaced) {
            FreeTextRenderResult(image);
            image->bitmap = b, image->mask = m, image->alpha = a;
        } else {
            // Not replaced means that the font was drawn at the scale, so the anchor takes its
            // share of the unscaled box. An image 300 wide at 1.5 is anchored as 200.
            anchorW = UnscaledSide(textW, t->matrix[0]);
            anchorH = UnscaledSide(textH, t->matrix[3]);
        }
        x = nx, y = ny, w = nw, h = nh;
    }
    return DrawTextImageAtOnce(L, d, target, image, x, y, w, h, anchorW, anchorH, anchorX, anchorY, layerOptions);
}
