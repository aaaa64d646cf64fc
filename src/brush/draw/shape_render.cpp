/*
 * Draws one shape with its optional border, shadow, gradient or texture. RenderShape resolves the
 * position, copies the style into a placement record and picks a route. A turned shape on a
 * display with layers goes to the layer engine without a picture, a plain box may be filled
 * straight into the output, and other shapes become a colour bitmap with either a mask or an alpha
 * channel. FinishShapePicture then hands that picture to a layer or blits it. The job struct
 * carries the state between these steps, so its sizes and offsets have to be worked out before a
 * renderer runs.
 */
#include "brush/draw/shape_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/draw/shape_fill.h"
#include "brush/draw/shape_geometry.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "brush/draw/shape_outline_build.h"
#include "brush/option_effects.h"
#include "core/runtime/termination.h"
#include "core/vm/args.h"
#include "display/display_routing.h"
#include "display/graphics/graphics_library.h"
#include "display/graphics/safe_blt.h"
#include "display/graphics/tile_gradient.h"
#include "display/present/present.h"
#include "pixel/coverage/coverage_mask.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "surface/effects/filter_bitmap.h"

namespace {

// SafeBlt mode of shape pictures: into the picture, with layers, straight
// into the window of a hardware double buffer.
constexpr uint32_t kShapeBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;

// True for a box whose four corners are all zero, so that rectangles can draw it and no outline or
// coverage is needed. One nonzero corner is enough to make it false.
bool IsPlainBox(const vcShapeJob* job) {
    return job->kind == SHAPE_BOX && !job->corners[0] && !job->corners[1] && !job->corners[2] && !job->corners[3];
}

// These outputs have no window or background buffer to keep in step, and DrawBoxDirect writes to
// their bitmap, mask and alpha channel itself. The background picture kind is not among them.
bool IsOffscreen(uint32_t kind) {
    return kind == OUTPUTKIND_BRUSH || kind == OUTPUTKIND_MASK || kind == OUTPUTKIND_ALPHA;
}

// Null options count as no effects. Transparency or filters work on a finished picture, which is
// why DrawBoxDirect turns such a job down.
bool HasEffects(const vcLayerOptions* o) { return o && (o->transparency || HasLayerFilters(o->filters)); }

// The whole target, or the clip region's rectangle.
void ClipRectOf(const vcBGPic* target, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    // Without a clip region the rectangle starts at 0, 0, and a null target gives an empty one, so
    // whatever is clipped against it vanishes.
    if (target && target->clipRegion) {
        *x = target->clipRegion->x, *y = target->clipRegion->y;
        *w = target->clipRegion->width, *h = target->clipRegion->height;
    } else {
        *x = *y = 0;
        *w = target ? target->width : 0;
        *h = target ? target->height : 0;
    }
}

// A cleared coverage channel made of a coverage mask (wrapped, not
// copied); ERR_MEM when either cannot be made.
struct CoverageChannel {
    // Owns the pixel memory that the channel below points into.
    vcCoverageMask* mask = nullptr;
    // Wraps the mask's pixels, so it must not outlive the mask; the destructor therefore frees the
    // channel first.
    vcBitMap* channel = nullptr;
    ~CoverageChannel() {
        if (channel) FreeAlphaChannel(channel);
        FreeCoverageMask(mask);
    }
    // Call this once per object, since a second call would overwrite the pointers without freeing
    // them. After a failure whatever was already made stays in the members, and the destructor
    // cleans it up.
    vcErrorCode Make(int32_t w, int32_t h) {
        if (vcErrorCode err = RequireCoverageRaster()) return err;
        uint8_t* pixels = nullptr;
        int32_t stride = 0;
        CreateCoverageMask(w, h, &mask, &pixels, &stride);
        if (!mask || !pixels) return ERR_MEM;
        channel = AllocAlphaChannel(w, h, 0, pixels, stride);
        return channel ? 0 : ERR_MEM;
    }
};

// The texture picture of gradient and texture fills, w x h, painted at
// (x, y) over pw x ph.
vcErrorCode MakeTexture(vcState* L, const vcShapeJob* job, int32_t w, int32_t h, int32_t x, int32_t y, int32_t pw,
                        int32_t ph, vcBitMap** out) {
    *out = nullptr;
    // Other fill styles succeed with a null texture, which the renderers pass on to mean a flat
    // colour.
    if (job->fillStyle != int32_t(FILLGRADIENT) && job->fillStyle != int32_t(FILLTEXTURE)) return 0;
    // Sides below 1 are raised to 1, so an empty shape still gets a valid bitmap.
    vcBitMap* tex = AllocColorBitMap(std::max(w, 1), std::max(h, 1), 0, nullptr);
    if (!tex) return ERR_BITMAP;
    if (job->fillStyle == int32_t(FILLGRADIENT)) {
        // The painted area is cropped to what is left of the bitmap beyond x and y. With w 120, x
        // 15 and pw 110 the width becomes min(110, 105) = 105.
        DrawGradient(tex, x, y, std::min(pw, w - x), std::min(ph, h - y), &job->style->gradient);
    } else if (vcErrorCode err = PrepareTextureBrush(L, tex, x, y, std::min(pw, w - x), std::min(ph, h - y),
                                                     job->style, job->transform)) {
        // The caller sees a null texture on failure, so the bitmap has to be freed here.
        FreeColorBitMap(tex);
        return err;
    }
    *out = tex;
    return 0;
}

// Frees the texture on every way out of a renderer, including the early error returns. The
// compositor and the fill calls merely borrow the bitmap.
struct TextureHolder {
    vcBitMap* bitmap = nullptr;
    ~TextureHolder() {
        if (bitmap) FreeColorBitMap(bitmap);
    }
};

// The composition of the job's coverage channels into its pictures: the
// shape alone at its offset, or over its border at the shadow's offsets.
void ComposeJob(const vcShapeJob* job, vcShapePictures* pics, vcBitMap* shape, vcBitMap* edge, vcBitMap* texture) {
    vcShapeComposite c{};
    c.shapeCoverage = shape;
    c.edgeCoverage = edge;
    c.bitmap = pics->bitmap;
    c.alpha = pics->alpha;
    c.texture = texture;
    c.hasShadow = job->hasShadow;
    c.hasBorder = edge != nullptr;
    // With a border this is the border's corner and mainX the shape's own corner inside it.
    // Without one there is no outer outline, so both hold the shape's offset.
    c.shapeX = edge ? job->shapeX : job->shapeOffsetX;
    c.shapeY = edge ? job->shapeY : job->shapeOffsetY;
    c.mainX = job->shapeOffsetX;
    c.mainY = job->shapeOffsetY;
    c.shadowX = job->shadowX;
    c.shadowY = job->shadowY;
    c.outWidth = job->outWidth;
    c.outHeight = job->outHeight;
    c.color = job->color & 0xFFFFFF;
    c.shadowColor = job->shadowColor;
    c.borderColor = job->borderColor;
    c.shadowAlpha = job->shadowAlpha;
    c.borderAlpha = job->borderAlpha;
    // The top byte of a colour is transparency, not opacity: 0 is solid. A colour of 0x40FF0000
    // gives 64 here and 0xFF0000 as the plain colour.
    c.colorAlpha = int32_t(job->color >> 24);
    CompositeShapeBitMaps(&c);
}

// The passes of the line-based renderer into the pictures.
vcErrorCode RenderLineBased(vcState* L, vcShapeJob* job, vcShapeIntPoint* S, int32_t nS, vcShapeIntPoint* E,
                            int32_t nE, vcShapePictures* pics) {
    // An arc's point list opens with two entries for the whole ellipse's box. They are not part of
    // the outline and must not reach the fill calls.
    const int skip = job->kind == SHAPE_ARC ? 2 : 0;
    const int32_t colorAlpha = int32_t(job->color >> 24);
    const uint32_t color = job->color & 0xFFFFFF;
    // A mask can say just drawn or not drawn. Any translucent colour, or the soft edges of
    // anti-aliasing, needs an alpha channel instead.
    const bool useAlpha = job->shadowAlpha || job->borderAlpha || colorAlpha || job->antialias;
    if (vcErrorCode err = AllocShapePictures(job->outWidth, job->outHeight, useAlpha, pics)) return err;
    const int filled = job->fillStyle != int32_t(FILLNONE);
    const int32_t lineWidth = job->style->lineWidth;
    const int32_t* shapePts = reinterpret_cast<const int32_t*>(S + skip);
    const int32_t* edgePts = reinterpret_cast<const int32_t*>(E + skip);
    // The lower limit of 0 covers an arc without an edge outline, where 0 - 2 would otherwise give
    // a negative count.
    const int32_t shapeN = std::max(nS - skip, 0), edgeN = std::max(nE - skip, 0);
    TextureHolder texture;
    vcShapeTarget target{pics->bitmap, pics->mask, pics->alpha, nullptr, nullptr, MASKVANILLACOPY};
    // Without anti-aliasing the passes go straight into the picture from back to front: shadow,
    // border, shape. A later pass covers the earlier one, so their order matters.
    if (!job->antialias) {
        if (vcErrorCode err = MakeTexture(L, job, job->outWidth, job->outHeight, job->shapeOffsetX,
                                          job->shapeOffsetY, job->outlineWidth, job->outlineHeight, &texture.bitmap))
            return err;
        if (job->hasShadow) {
            // The shadow is cast by the outermost outline, so with a border it takes the edge
            // points and the edge picture's size.
            const bool edge = job->hasBorder && edgeN;
            if (vcErrorCode err = FillShapeMask(
                    job->shadowX, job->shadowY, edge ? job->edgePictureWidth : job->outlineWidth,
                    edge ? job->edgePictureHeight : job->outlineHeight, &target, edge ? edgePts : shapePts,
                    edge ? edgeN : shapeN, job->shadowColor, job->shadowAlpha, filled, nullptr, 0, 0, lineWidth))
                return err;
        }
        if (job->hasBorder && edgeN)
            if (vcErrorCode err = FillShapeMask(job->shapeX, job->shapeY, job->edgePictureWidth,
                                                job->edgePictureHeight, &target, edgePts, edgeN, job->borderColor,
                                                job->borderAlpha, filled, nullptr, 0, 0, lineWidth))
                return err;
        // Set only now, because the same target served the shadow and the border, which have to
        // stay flat colours.
        target.texture = texture.bitmap;
        return FillShapeMask(job->shapeOffsetX, job->shapeOffsetY, job->outlineWidth, job->outlineHeight, &target,
                             shapePts, shapeN, color, colorAlpha, filled, nullptr, 0, 0, lineWidth);
    }
    // Anti-aliased: every outline point 2 pixels in, working sizes 5 larger.
    const int32_t workW = job->outlineWidth + 5, workH = job->outlineHeight + 5;
    // The loops start at 0, not at skip, so an arc's two box entries move along with its outline.
    // RenderShape has already enlarged the picture by 5 and moved its origin back by 2, so the
    // shape keeps its place on the output.
    for (int32_t i = 0; i < nS; ++i) S[i].x += 2, S[i].y += 2;
    for (int32_t i = 0; i < nE; ++i) E[i].x += 2, E[i].y += 2;
    if (vcErrorCode err = MakeTexture(L, job, workW, workH, 0, 0, workW, workH, &texture.bitmap)) return err;
    // An anti-aliased frame is drawn directly into the picture with its line width; no border or
    // shadow pass runs for it.
    if (!filled) {
        target.texture = texture.bitmap;
        return FillShapeMask(0, 0, workW, workH, &target, shapePts, shapeN, color, colorAlpha, 0, nullptr, 0, 1,
                             lineWidth);
    }
    // Filled shapes get one coverage channel for the shape and one for the border, and the
    // compositor merges them with the shadow. Both are freed when this function returns, so the
    // composition must be finished by then.
    CoverageChannel shape, edge;
    if (vcErrorCode err = shape.Make(workW, workH)) return err;
    FillCoverageShape(shape.mask, shapePts, shapeN, 1, 0);
    if (job->hasBorder && edgeN) {
        if (vcErrorCode err = edge.Make(job->edgePictureWidth + 5, job->edgePictureHeight + 5)) return err;
        FillCoverageShape(edge.mask, edgePts, edgeN, 1, 0);
    }
    // Without a border edge.channel is still null, and ComposeJob takes that as the sign to place
    // the shape alone.
    ComposeJob(job, pics, shape.channel, edge.channel, texture.bitmap);
    return 0;
}

// The outline renderer's picture of rounded boxes, circles, ellipses and
// arcs; plain boxes as rectangles.
vcErrorCode RenderOutlineEngine(vcState* L, vcShapeJob* job, vcShapePictures* pics) {
    const int32_t colorAlpha = int32_t(job->color >> 24);
    const uint32_t color = job->color & 0xFFFFFF;
    const bool useAlpha = job->shadowAlpha || job->borderAlpha || colorAlpha || job->antialias;
    if (vcErrorCode err = AllocShapePictures(job->outWidth, job->outHeight, useAlpha, pics)) return err;
    const int filled = job->fillStyle > 0;
    // A plain box needs no coverage: shadow, border and box are filled as rectangles in that
    // order, each over the one before. Shadow and border share the size of the box plus the border
    // on both sides.
    if (IsPlainBox(job)) {
        const int32_t b = job->borderSize, bw = job->width + 2 * b, bh = job->height + 2 * b;
        if (job->hasShadow)
            FillShapeRect(pics->bitmap, job->shadowX, job->shadowY, bw, bh, pics->mask, pics->alpha,
                          job->shadowColor, job->shadowAlpha, filled);
        if (job->hasBorder)
            FillShapeRect(pics->bitmap, job->shapeX, job->shapeY, bw, bh, pics->mask, pics->alpha, job->borderColor,
                          job->borderAlpha, filled);
        const bool painted = job->fillStyle == int32_t(FILLGRADIENT) || job->fillStyle == int32_t(FILLTEXTURE);
        const int32_t x = job->shapeX + b, y = job->shapeY + b;
        // For gradients and textures the null bitmap leaves the colours alone, and this call sets
        // just the mask or alpha. The pattern is then painted into the same rectangle.
        FillShapeRect(painted ? nullptr : pics->bitmap, x, y, job->width, job->height, pics->mask, pics->alpha, color,
                      colorAlpha, filled);
        if (job->fillStyle == int32_t(FILLGRADIENT))
            DrawGradient(pics->bitmap, x, y, job->width, job->height, &job->style->gradient);
        else if (job->fillStyle == int32_t(FILLTEXTURE))
            return PrepareTextureBrush(L, pics->bitmap, x, y, job->width, job->height, job->style, job->transform);
        return 0;
    }
    if (job->kind != SHAPE_BOX && job->kind != SHAPE_CIRCLE && job->kind != SHAPE_ELLIPSE && job->kind != SHAPE_ARC)
        return 0;
    TextureHolder texture;
    if (vcErrorCode err = MakeTexture(L, job, job->outlineWidth, job->outlineHeight, 0, 0, job->outlineWidth,
                                      job->outlineHeight, &texture.bitmap))
        return err;
    // These channels are freed by hand at the end, so past this point errors are collected in err
    // instead of being returned at once.
    vcBitMap* shape = AllocAlphaChannel(job->outlineWidth, job->outlineHeight, 1, nullptr, 0);
    if (!shape) return ERR_ALLOCALPHA;
    vcBitMap* edge = nullptr;
    vcErrorCode err = RequestShapeOutline(job, shape, 0, filled, job->style->lineWidth, nullptr, nullptr, nullptr,
                                          nullptr);
    // The border is the same shape grown by borderSize and always requested as filled; the shape
    // is composed on top of it, leaving the rim visible.
    if (!err && job->hasBorder) {
        edge = AllocAlphaChannel(job->edgePictureWidth, job->edgePictureHeight, 1, nullptr, 0);
        if (!edge) err = ERR_ALLOCALPHA;
        else err = RequestShapeOutline(job, edge, job->borderSize, 1, job->style->lineWidth, nullptr, nullptr,
                                       nullptr, nullptr);
    }
    if (!err) {
        ComposeJob(job, pics, shape, edge, texture.bitmap);
    }
    FreeAlphaChannel(shape);
    if (edge) FreeAlphaChannel(edge);
    return err;
}

// A plain box filled or framed straight into the output; false when it
// has to go through a picture.
bool DrawBoxDirect(vcState* L, vcShapeJob* job, vcDisplay* display, vcBGPic* target, vcErrorCode* result) {
    *result = 0;
    // A true result means the job is dealt with, even if nothing was visible or result holds an
    // error; the caller must then not draw again. False comes back before any pixel is touched, so
    // the picture route can start from a clean output.
    const uint32_t kind = display->outputKind;
    const int32_t colorAlpha = int32_t(job->color >> 24);
    const bool offscreen = IsOffscreen(kind);
    // On the display this route takes solid fills, frames and gradients without layers, shadow or
    // border. Offscreen outputs may also have textures, shadows and borders.
    const bool direct = offscreen || (kind == OUTPUTKIND_DISPLAY && !display->layersOn &&
                                      job->fillStyle != int32_t(FILLTEXTURE) && !job->hasShadow && !job->hasBorder);
    if (!direct || HasEffects(job->options)) return false;
    // Rectangles can be cut to the region's bounding box but not to a free shape.
    if (target && target->clipRegion && target->clipRegion->shape) return false;
    // Translucency together with a shadow or border is drawn directly only when a brush is the
    // output.
    if ((colorAlpha || job->borderAlpha || job->shadowAlpha) && (job->hasShadow || job->hasBorder) &&
        kind != OUTPUTKIND_BRUSH)
        return false;
    if (kind == OUTPUTKIND_DISPLAY) {
        // Translucent colours, autoscaled displays and adapters take the
        // picture road.
        if (colorAlpha || HasDisplayAdapter() || !display->backgroundBuffer) return false;
        if (display->autoScale && display->scaleWidth && display->scaleHeight) return false;
    } else {
        vcBitMap* out = display->outputBitMap ? display->outputBitMap : nullptr;
        // Video bitmaps go through the picture route.
        if (out && out->video) return false;
        // With a mask or alpha channel selected alone, the bitmap is null and drawing still goes
        // on; there must be at least one of the three.
        if (!out && !display->outputMask && !display->outputAlpha) return false;
    }
    const double ax = job->transform ? job->transform->anchorX : 0, ay = job->transform ? job->transform->anchorY : 0;
    // The anchor shift is taken from the box's own width, not from the picture's with its margins.
    // With x 200, width 100, anchor 0.5, border 10 and shapeX 0, outX is 190, ox is 140 and the
    // box starts at 140 + 0 + 10 = 150, half its width left of 200.
    const int32_t ox = job->outX - int32_t(job->width * ax), oy = job->outY - int32_t(job->height * ay);
    const int32_t b = job->borderSize;
    int32_t cx, cy, cw, ch;
    ClipRectOf(target, &cx, &cy, &cw, &ch);
    struct Rect {
        int32_t x, y, w, h;
        // The sides that clipping removed. A frame must not draw a line there, or the clip edge
        // would look like an edge of the box.
        uint32_t cut;
    };
    auto clipped = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        Rect r{x, y, w, h, 0};
        ClipRectEdges(&r.x, &r.y, &r.w, &r.h, cx, cy, cw, ch, &r.cut);
        return r;
    };
    const Rect shadow = clipped(ox + job->shadowX, oy + job->shadowY, job->width + 2 * b, job->height + 2 * b);
    const Rect border = clipped(ox + job->shapeX, oy + job->shapeY, job->width + 2 * b, job->height + 2 * b);
    const Rect box = clipped(ox + job->shapeX + b, oy + job->shapeY + b, job->width, job->height);
    const uint32_t color = job->color & 0xFFFFFF;

    if (offscreen) {
        vcBitMap* bitmap = display->outputBitMap;
        vcBitMap* mask = display->outputMask;
        vcBitMap* alpha = display->outputAlpha;
        uint32_t modeWord = 0, intensity = 0;
        GetGraphicsTag(nullptr, GRAPHICSTAG_MASKMODE, &modeWord);
        GetGraphicsTag(nullptr, GRAPHICSTAG_ALPHAINTENSITY, &intensity);
        // The mask mode and alpha intensity set by the program count only when the mask or alpha
        // channel is itself the output. Beside a bitmap, the mask is simply overwritten.
        const int32_t maskMode = bitmap ? MASKVANILLACOPY : int32_t(modeWord);
        auto alphaValue = [&](int32_t a) {
            // Turns transparency into the opacity an alpha channel stores: 64 becomes 191.
            if (bitmap) return 255 - a;
            return int32_t(intensity) == ALPHAINTENSITY_VANILLACOPY ? 255 : int32_t(intensity);
        };
        // Puts one clipped rectangle into whichever of the three outputs exist. With paint false
        // the bitmap is left for the gradient or texture that follows.
        auto rect = [&](const Rect& r, uint32_t c, int32_t a, bool paint) {
            if (r.w < 1 || r.h < 1) return;
            AddDoubleBufferRect(display, r.x, r.y, r.w, r.h);
            if (bitmap && paint) {
                // Blending happens here only when there is no alpha channel. If there is one, the
                // plain colour is written and the channel carries the translucency; doing both
                // would apply it twice.
                if (a && !alpha) TintBitMap(bitmap, r.x, r.y, r.w, r.h, c, 255 - a);
                else RectFillBitMap(bitmap, r.x, r.y, r.w, r.h, c);
            }
            if (mask) FillMaskRect(mask, r.x, r.y, r.w, r.h, maskMode);
            if (alpha) FillAlphaRect(alpha, r.x, r.y, r.w, r.h, uint32_t(alphaValue(a)));
        };
        if (job->hasShadow) rect(shadow, job->shadowColor, job->shadowAlpha, true);
        if (job->hasBorder) rect(border, job->borderColor, job->borderAlpha, true);
        switch (job->fillStyle) {
        case FILLCOLOR: rect(box, color, colorAlpha, true); break;
        case FILLNONE:
            AddDoubleBufferRect(display, box.x, box.y, box.w, box.h);
            // The colour's transparency is passed as 0 when an alpha channel exists, for the same
            // reason as in rect.
            DrawClippedFrame(bitmap, mask, alpha, box.x, box.y, box.w, box.h, box.cut, color, alpha ? 0 : colorAlpha,
                             alphaValue(colorAlpha), maskMode);
            break;
        case FILLGRADIENT:
            rect(box, color, colorAlpha, false);
            if (bitmap && box.w > 0 && box.h > 0) DrawGradient(bitmap, box.x, box.y, box.w, box.h, &job->style->gradient);
            break;
        case FILLTEXTURE:
            rect(box, color, colorAlpha, false);
            if (bitmap && box.w > 0 && box.h > 0)
                *result = PrepareTextureBrush(L, bitmap, box.x, box.y, box.w, box.h, job->style, job->transform);
            break;
        default: break;
        }
        return true;
    }

    // The display: its window and its background buffer.
    if (box.w < 1 || box.h < 1) return true;
    vcBitMap* picture = display->backgroundBuffer;
    // While a refresh is running, fills and frames go to the background buffer alone.
    const bool window = !display->refreshInProgress;
    switch (job->fillStyle) {
    case FILLCOLOR:
        if (window) FillDisplayRect(display, box.x, box.y, box.w, box.h, color);
        RectFillBitMap(picture, box.x, box.y, box.w, box.h, color);
        break;
    case FILLNONE: {
        DrawClippedFrame(picture, nullptr, nullptr, box.x, box.y, box.w, box.h, box.cut, color, 0, 0, 0);
        if (window) {
            // The frame is drawn as rows first and then columns between them, so corners are not
            // filled twice. An uncut box at y 20 with height 5 has its rows at 20 and 24, and its
            // columns start at 21 with a height of 3. The tests for more than 1 pixel keep a thin
            // box from drawing the same row or column twice.
            const bool top = !(box.cut & CUT_TOP), bottom = !(box.cut & CUT_BOTTOM) && box.h > 1;
            if (top) FillDisplayRect(display, box.x, box.y, box.w, 1, color);
            if (bottom) FillDisplayRect(display, box.x, box.y + box.h - 1, box.w, 1, color);
            const int32_t y0 = box.y + (top ? 1 : 0), h = box.y + box.h - (bottom ? 1 : 0) - y0;
            if (h > 0 && !(box.cut & CUT_LEFT)) FillDisplayRect(display, box.x, y0, 1, h, color);
            if (h > 0 && !(box.cut & CUT_RIGHT) && box.w > 1) FillDisplayRect(display, box.x + box.w - 1, y0, 1, h, color);
        }
        break;
    }
    case FILLGRADIENT:
        DrawGradient(picture, box.x, box.y, box.w, box.h, &job->style->gradient);
        // The gradient is painted once, into the background buffer, and that area is then shown
        // from there.
        PresentBitMap(picture, box.x, box.y, display, box.x, box.y, box.w, box.h, 0);
        break;
    default: break;
    }
    return true;
}

}  // namespace

// A picture has a mask or an alpha channel, not both, so the pointers are tested one by one.
void vcShapePictures::Free() {
    if (bitmap) FreeColorBitMap(bitmap);
    if (mask) FreeMask(mask);
    if (alpha) FreeAlphaChannel(alpha);
    Release();
}

// Makes the colour bitmap plus exactly one of alpha channel or mask. pics must come in empty,
// because the check after the allocations takes either pointer as success. If the second
// allocation fails, the bitmap is freed again.
vcErrorCode AllocShapePictures(int32_t width, int32_t height, int useAlpha, vcShapePictures* pics) {
    if (!(pics->bitmap = AllocColorBitMap(width, height, 0, nullptr))) return ERR_BITMAP;
    if (useAlpha) pics->alpha = AllocAlphaChannel(width, height, 1, nullptr, 0);
    else pics->mask = AllocMask(pics->bitmap, width, height, 1, nullptr, 0);
    if (pics->alpha || pics->mask) return 0;
    pics->Free();
    return useAlpha ? ERR_ALLOCALPHA : ERR_ALLOCMASK;
}

// Takes the finished picture one of three ways: into an existing layer on an update, into a new or
// replaced layer when layers are on, or as a blit to the output. Release marks the points where
// the pictures belong to a layer and must no longer be freed through pics.
vcErrorCode FinishShapePicture(vcState* L, vcShapeJob* job, vcShapePlacement* placement, vcShapePictures* pics,
                               uint32_t flags) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (flags & SHAPERENDER_UPDATE) {
        vcLayer* layer = job->updateLayer;
        vcLayerPlacement* shown = layer->displayPlacement;
        // The displayed placement can be a separate one from the base placement. Its old contents
        // are then dropped before the update, and it takes over the base's clip region.
        if (shown != layer->basePlacement) {
            FreePlacementContents(L, shown);
            shown->clipRegion = layer->basePlacement->clipRegion;
        }
        UpdateLayer(L, layer, job->updateArea, job->outX, job->outY, job->outWidth, job->outHeight, pics->bitmap,
                    pics->mask, pics->alpha, flags);
        pics->Release();
        return 0;
    }
    const double ax = job->transform ? job->transform->anchorX : 0, ay = job->transform ? job->transform->anchorY : 0;
    const bool layers = display && display->layersOn;
    if (layers) {
        // The layer keeps the pictures; a plain new top layer is drawn below
        // from them.
        vcBitMap *bitmap = pics->bitmap, *mask = pics->mask, *alpha = pics->alpha;
        // Given up before the call, so that pics cannot free what the layer now holds, not even on
        // the error return.
        pics->Release();
        // Moves the anchor from the bare shape to the whole picture. With outX 190, width 100,
        // outWidth 120 and anchor 0.5 this gives 190 - 50 + 60 = 200; taking half of 120 off again
        // leads to the same left edge, 140, that the blit below uses.
        const int32_t lx = job->outX - int32_t(job->width * ax) + int32_t(job->outWidth * ax);
        const int32_t ly = job->outY - int32_t(job->height * ay) + int32_t(job->outHeight * ay);
        if (vcErrorCode err = AddShapeLayer(L, job->kind, lx, ly, job->outWidth, job->outHeight, job->transform,
                                            job->options, bitmap, mask, alpha, placement,
                                            (flags & LAYERADD_REPLACE) ? job->insertPosition : -1,
                                            flags | LAYERADD_SCALECOPY))
            return err;
        // Hidden and replaced layers, and options that call for a full redraw, are not drawn here.
        if ((flags & (LAYERADD_HIDDEN | LAYERADD_REPLACE)) || (job->options && job->options->needsFullRedraw) ||
            !bitmap)
            return 0;
        // Borrowed back for the blit below; they are let go again at the end.
        pics->bitmap = bitmap, pics->mask = mask, pics->alpha = alpha;
    }
    const int32_t x = job->outX - int32_t(job->width * ax), y = job->outY - int32_t(job->height * ay);
    vcErrorCode err = 0;
    // Without a layer to remember the options, their effects are worked into the pixels now. The
    // mask and alpha are passed by address, so read them from pics again afterwards.
    if (!layers) err = ApplyLayerOptionEffects(job->options, pics->bitmap, &pics->mask, &pics->alpha, job->outWidth,
                                               job->outHeight);
    if (!err && display && target && display->outputKind == OUTPUTKIND_BGPIC) {
        // The new layer is drawn when the layer selection ends.
        if (vcLayer* added = layers ? target->layers.tail : nullptr) {
            // These are the layer's area in whole pixels and hide the anchor fractions of the same
            // names above.
            int32_t ax, ay, aw, ah;
            GetLayerArea(L, added, added->displayPlacement, &ax, &ay, &aw, &ah);
            AddPendingRect(display, ax, ay, aw, ah);
        }
    } else if (!err && display && target &&
        !(display->outputKind == OUTPUTKIND_DISPLAY && display->layerScale && display->scaleWidth &&
          display->scaleHeight && (display->scaleRatioX != 1.0 || display->scaleRatioY != 1.0))) {
        // The display is addressed with a null bitmap; other outputs pass their own.
        vcBitMap* output = display->outputKind == OUTPUTKIND_DISPLAY ? nullptr : display->outputBitMap;
        AddDoubleBufferRect(display, x, y, job->outWidth, job->outHeight);
        SafeBlt(L, pics->bitmap, 0, 0, output, x, y, job->outWidth, job->outHeight, job->outWidth, job->outHeight,
                target->width, target->height, kShapeBlitMode, pics->alpha ? nullptr : pics->mask, pics->alpha,
                target->clipRegion, nullptr);
    }
    if (layers) pics->Release();  // the layer's
    return err;
}

// Returns 0 without drawing when there is no display or target. Afterwards the job's transform,
// style and options may point at locals of this call, so a caller has to set them again before
// using the job once more.
vcErrorCode RenderShape(vcState* L, vcShapeJob* job, uint32_t flags) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return 0;
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    vcDisplayTransform identity;
    InitDisplayTransform(&identity);
    if (!job->transform) job->transform = &identity;
    if (flags & LAYERADD_REPLACE) ComputeTransformMatrix(job->transform, job->width, job->height, job->width, job->height);
    // Special coordinates have to become real ones before the placement and the output position
    // are taken from them.
    job->x = ResolveSpecialX(job->x, job->width, 0, job->transform->anchorX);
    job->y = ResolveSpecialY(job->y, job->height, 0, job->transform->anchorY);

    vcShapePlacement placement{};
    // The style is copied because scaling and validation change it below. The caller's style stays
    // as it was, while the job and the placement share the copy.
    placement.style = *job->style;
    job->style = &placement.style;
    vcDrawStyle* style = job->style;
    vcLayerOptions localOptions;
    InitLayerOptions(&localOptions);
    const bool layers = display->layersOn != 0;
    const bool turned = !IsIdentityMatrix(job->transform->matrix);
    bool deferred = false;
    auto scaleStyle = [&] {
        // The first matrix entry serves as the scale, without its sign so that a mirrored shape
        // does not get negative sizes. With a factor of 1.5 a line width of 3 becomes 4.5 and, in
        // the default rounding mode, 4. The cap of 1e9 keeps the conversion to a 32-bit integer in
        // range.
        const double k = std::fabs(job->transform->matrix[0]);
        style->shadowSize = int32_t(std::min(std::nearbyint(style->shadowSize * k), 1e9));
        style->lineWidth = int32_t(std::min(std::nearbyint(style->lineWidth * k), 1e9));
        ValidateDrawStyle(style);
    };
    if (!layers) {
        scaleStyle();
    } else {
        if (!(flags & (LAYERADD_REPLACE | SHAPERENDER_UPDATE))) {
            // May change the job's colour and the options, so it has to run before the placement
            // is filled.
            ApplyFormStyleToOptions(style, job->options ? job->options : &localOptions, &job->color);
            // Local options are attached only if they ask for a full redraw; otherwise the job
            // keeps its null options.
            if (!job->options && localOptions.needsFullRedraw) job->options = &localOptions;
        }
        // A deferred shape keeps its unscaled style in the placement. An update is never deferred,
        // so it scales the style and does render a picture.
        if (turned && !(flags & SHAPERENDER_UPDATE)) deferred = true;
        else scaleStyle();
    }
    placement.x = job->x;
    placement.y = job->y;
    placement.width = job->width;
    placement.height = job->height;
    placement.color = job->color;
    std::memcpy(placement.corners, job->corners, sizeof placement.corners);
    placement.radiusX = job->radiusX;
    placement.radiusY = job->radiusY;
    placement.startAngle = job->startAngle;
    placement.endAngle = job->endAngle;
    placement.clockwise = job->clockwise;
    // The vertex pointer is passed on as it is; no points are copied here.
    placement.vertices = const_cast<double*>(job->vertices);
    placement.vertexCount = job->vertexCount;

    vcShapePictures pics;
    if (deferred) {
        // The layer engine renders the turned shape from the placement.
        return AddShapeLayer(L, job->kind, job->x, job->y, job->width, job->height, job->transform, job->options,
                             nullptr, nullptr, nullptr, &placement,
                             (flags & LAYERADD_REPLACE) ? job->insertPosition : -1, flags | LAYERADD_SCALECOPY);
    }

    // This branch sets the job fields that BuildShapeOutline fills for other shapes. Borders and
    // shadows need a filled box, and their sizes and transparency are zero when they are off, so
    // the sums below need no special cases.
    if (!job->lineBased && IsPlainBox(job)) {
        const bool filled = style->fillStyle != int32_t(FILLNONE);
        const bool edge = (style->formStyle & FORMSTYLE_EDGE) && filled;
        const bool shadow = (style->formStyle & FORMSTYLE_SHADOW) && filled;
        job->fillStyle = style->fillStyle;
        job->borderSize = edge ? style->borderSize : 0;
        job->hasBorder = edge;
        job->borderAlpha = edge ? int32_t(style->borderColor >> 24) : 0;
        job->borderColor = style->borderColor & 0xFFFFFF;
        job->shadowSize = shadow ? style->shadowSize : 0;
        job->hasShadow = shadow;
        job->shadowAlpha = shadow ? int32_t(style->shadowColor >> 24) : 0;
        job->shadowColor = style->shadowColor & 0xFFFFFF;
        job->shadowDir = style->shadowDir;
        job->antialias = (style->formStyle & FORMSTYLE_ANTIALIAS) ? 1 : 0;
        const int32_t b = job->borderSize, s = job->shadowSize, dir = job->shadowDir;
        job->outWidth = job->width + 2 * b;
        job->outHeight = job->height + 2 * b;
        job->outX = job->x - b;
        job->outY = job->y - b;
        if (shadow) {
            GrowByShadowDirection(dir, s, &job->outWidth, &job->outHeight);
            // Directions 5 to 7 throw the shadow left and 0, 1 and 7 throw it up, so the picture's
            // origin moves that way to make room. With direction 7, shadow 4, border 2 and x 50,
            // outX is 50 - 2 - 4 = 44, and a shapeX of 4 puts the box back at 44 + 4 + 2 = 50.
            if (dir == 5 || dir == 6 || dir == 7) job->outX -= s;
            if (dir == 0 || dir == 1 || dir == 7) job->outY -= s;
            SplitShadowDirection(s, dir, &job->shapeX, &job->shapeY, &job->shadowX, &job->shadowY);
        }
        job->shapeOffsetX = job->shapeX + b;
        job->shapeOffsetY = job->shapeY + b;
        job->outlineWidth = job->width;
        job->outlineHeight = job->height;
        // Layers and updates need a picture they can keep, so the direct route is not tried for
        // them.
        if (!layers && !(flags & SHAPERENDER_UPDATE)) {
            vcErrorCode result = 0;
            if (DrawBoxDirect(L, job, display, target, &result)) return result;
        }
        if (vcErrorCode err = RenderOutlineEngine(L, job, &pics)) return err;
        if (TerminationSignal()) return ERR_USERABORT;
        return FinishShapePicture(L, job, &placement, &pics, flags);
    }

    // Both lists lie in the library's scratch buffers: they are not freed here and have to be used
    // up before the outline builder runs again.
    vcShapeIntPoint *S = nullptr, *E = nullptr;
    int32_t nS = 0, nE = 0;
    if (vcErrorCode err = BuildShapeOutline(job, job->lineBased, &S, &nS, &E, &nE)) return err;
    if (job->lineBased) {
        const int32_t lw = style->lineWidth;
        // A thick frame reaches beyond its outline on both sides. For a width of 5 the picture
        // grows by 5, its origin moves back by 2 and the points move in by 2, so the outline keeps
        // its place. The saturating conversion stops positions near the integer limits from
        // wrapping round.
        if (job->fillStyle == int32_t(FILLNONE) && lw > 1) {
            job->outWidth += lw, job->outHeight += lw;
            job->outlineWidth += lw, job->outlineHeight += lw;
            job->edgeWidth += lw, job->edgeHeight += lw;
            job->outX = ToInt32Saturated(double(job->outX) - lw / 2);
            job->outY = ToInt32Saturated(double(job->outY) - lw / 2);
            for (int32_t i = 0; i < nS; ++i) S[i].x += lw / 2, S[i].y += lw / 2;
        }
        if (job->antialias) {
            // Room for the soft edge. The 2 pixels taken off the origin match the 2 that
            // RenderLineBased adds to every point; change both together.
            job->outWidth += 5, job->outHeight += 5;
            job->outX = ToInt32Saturated(double(job->outX) - 2);
            job->outY = ToInt32Saturated(double(job->outY) - 2);
        }
    }
    // Sides beyond what a picture can hold.
    if (int64_t(job->outWidth) * job->outHeight > (int64_t(1) << 31) - 1 || job->outWidth < 1 || job->outHeight < 1)
        return ERR_BITMAP;
    const vcErrorCode err = job->lineBased ? RenderLineBased(L, job, S, nS, E, nE, &pics)
                                           : RenderOutlineEngine(L, job, &pics);
    if (err) return err;
    // A termination signal may have cut the picture short: it is not shown.
    if (TerminationSignal()) return ERR_USERABORT;
    return FinishShapePicture(L, job, &placement, &pics, flags);
}
