/*
 * Works out how far a layer reaches on screen once its border and shadow are counted, and makes
 * the pictures needed for that. The border picture and the shadow's alpha channel are cached in
 * the placement: the first request builds them and later ones reuse them until the fields are
 * cleared. Data runs from the layer's silhouette to the border picture and from there to the
 * shadow, so the border has to be asked for before the shadow alpha is prepared. Coordinates are
 * summed in 64 bits and saturated on the way out. The last function answers separately whether
 * another layer stands over this one.
 */
#include "scene/layer_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel/filters/coarse_blur.h"
#include "scene/bgpic.h"
#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/layer_sources.h"
#include "scene/rect_list.h"
#include "scene/shape_placement.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/filter_bitmap.h"
#include "surface/plane_blit.h"
#include "surface/scale_rotate_matrix.h"

namespace {

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The border picture of a shape; ERR_WRONGUSAGE without the shape code.
vcErrorCode RenderShapeBorder(vcLayer* layer, const vcShapePlacement* shape, uint32_t color, int32_t size, int32_t* x,
                              int32_t* y, int32_t* w, int32_t* h, vcBitMap** image, vcBitMap** mask,
                              vcBitMap** alpha) {
    // The renderer is a function pointer that may be null, hence the test before the call; the
    // output arguments are untouched in that case.
    auto render = GetShapeLayerSource()->renderBorder;
    return render ? render(layer, shape, color, size, x, y, w, h, image, mask, alpha) : ERR_WRONGUSAGE;
}

// trunc(v) for any double: NaN gives 0, the rest saturates.
int64_t Trunc(double v) {
    // NaN is the one value that differs from itself. It has to go first because clamp would pass
    // it through and converting it to an integer is undefined. The int32 limits also leave room
    // for the 64-bit sums made from the result.
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

vcRect ScreenRect(const vcLayerPlacement* p) { return {p->screenX, p->screenY, p->screenWidth, p->screenHeight}; }

// The layer's picture as the border and shadow see it, with the offset of
// the shown part inside it.
struct vcSilhouette {
    // The planes are borrowed from the layer or placement, so users of this struct do not free
    // them. Mask and alpha both null means an opaque rectangle.
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t x = 0, y = 0;
};
vcErrorCode GetSilhouette(vcState* L, vcLayer* layer, vcLayerPlacement* p, int filtered, vcSilhouette* s) {
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetLayerImage(L, layer, p, filtered, filtered, -1, &s->image, &s->mask, &s->alpha, &w, &h,
                                        nullptr))
        return err;
    // The part offsets count only when the returned image is not the placement's own. The cast to
    // vcImagePlacement relies on ReadsAtPartOffsets having agreed first; otherwise x and y stay 0.
    if (s->image != p->image && ReadsAtPartOffsets(layer, p, s->image)) {
        s->x = static_cast<vcImagePlacement*>(p)->sourceX;
        s->y = static_cast<vcImagePlacement*>(p)->sourceY;
    }
    return 0;
}

// The layer's matrix at display scale.
void ScaledMatrix(const vcLayer* layer, double m[4]) {
    // The first row takes the horizontal factor and the second the vertical one. With factors 2
    // and 1 an identity matrix becomes 2, 0, 0, 1, so DilatedPicture no longer treats the layer as
    // untransformed.
    double fx, fy;
    GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &fx, &fy);
    m[0] = layer->transform.matrix[0] * fx;
    m[1] = layer->transform.matrix[1] * fx;
    m[2] = layer->transform.matrix[2] * fy;
    m[3] = layer->transform.matrix[3] * fy;
}

// A rectangular picture turned or sheared: its border is the outline of
// an anti-aliased box of its size.
vcErrorCode BoxOutline(vcLayer* layer, int32_t width, int32_t height, uint32_t color, int32_t size, int32_t* x,
                       int32_t* y, int32_t* w, int32_t* h, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha) {
    // The layer poses as a filled box for the duration of one call. The box lives on this stack
    // frame, so type and basePlacement must be put back before any return, on failure too.
    vcShapePlacement box{};
    box.width = width;
    box.height = height;
    box.style.fillStyle = FILLCOLOR;
    box.style.formStyle = FORMSTYLE_ANTIALIAS;
    box.color = color;
    const int32_t type = layer->objectType;
    vcLayerPlacement* base = layer->basePlacement;
    layer->objectType = SHAPE_BOX;
    layer->basePlacement = &box;
    const vcErrorCode err = RenderShapeBorder(layer, &box, color, size, x, y, w, h, image, mask, alpha);
    layer->objectType = type;
    layer->basePlacement = base;
    // Offsets are subtracted from the screen position later, so this puts the picture 2 pixels
    // further left and up than the renderer reported.
    if (!err) *x += 2, *y += 2;
    return err;
}

// Borders wider than this are grown on a coarser grid: the blur's work
// grows with the cube of the width, and a border that wide has no detail
// near a pixel's size.
constexpr int32_t kFineBorderLimit = 32;

// The dilated silhouette of a wide border: the blur and cut of RenderShadow
// (and its second, softening pass), each worked out on a grid coarse
// enough that the radius there stays within the fine limit.
vcBitMap* CoarseDilatedSilhouette(const vcSilhouette& s, int32_t width, int32_t height, int32_t e, bool soften) {
    // The narrowing is sound because DilatedPicture has already refused sums beyond int32. The
    // margin e on each side is the room the silhouette grows into.
    const int32_t w = int32_t(int64_t(width) + 2 * int64_t(e)), h = int32_t(int64_t(height) + 2 * int64_t(e));
    vcBitMap* out = AllocAlphaChannel(w, h, 1, nullptr, 0);
    if (!out) return nullptr;
    // Alpha wins over mask when both exist. The caller makes sure that at least one does, since
    // the mask is used without a test.
    if (s.alpha) BltAlphaChannelRect(s.alpha, s.x, s.y, out, e, e, width, height, 6, 255);
    else MaskToAlphaChannel(s.mask, s.x, s.y, out, e, e, width, height, 255);
    auto* pixels = reinterpret_cast<uint8_t*>(QueryBitMapAttr(out, BITMAPATTR_ALPHAPIXELS));
    const int64_t rowBytes = int64_t(QueryBitMapAttr(out, BITMAPATTR_ALPHAROWBYTES));
    // Rounds up so that e / factor stays at or below 32: e = 33 gives factor 2 and a radius of
    // 16.5, e = 100 gives factor 4 and a radius of 25.
    const int32_t factor = (e + kFineBorderLimit - 1) / kFineBorderLimit;
    // The softening pass has half the radius and works on the output of the first, so it is
    // skipped when the first fails. A nonzero return from either one discards the channel.
    if (CoarseBlurAlphaPlane(pixels, rowBytes, w, h, e, e / 3.0, factor, true) ||
        (soften && CoarseBlurAlphaPlane(pixels, rowBytes, w, h, e * 0.5, e * 0.5 / 3, factor, false))) {
        FreeAlphaChannel(out);
        return nullptr;
    }
    return out;
}

// The dilated silhouette of step 3: a flat picture of the colour, with an
// alpha channel grown from the image's planes when it has any.
vcErrorCode DilatedPicture(vcState* L, vcLayer* layer, vcLayerPlacement* p, uint32_t color, int32_t size,
                           int32_t* x, int32_t* y, int32_t* w, int32_t* h, vcBitMap** image, vcBitMap** alpha) {
    double m[4];
    ScaledMatrix(layer, m);
    // An untransformed layer grows by the border size itself; a scaled or turned one asks
    // GetShadowExtent, which may give another reach. All later sizes follow e, not size.
    const int32_t e = IsIdentityMatrix(m) ? size : GetShadowExtent(m, p->screenWidth, p->screenHeight, size);
    // Summed in 64 bits so that an oversized border is refused here instead of wrapping round. A
    // 100 x 50 layer with e = 10 gives 120 x 70.
    const int64_t width = int64_t(p->screenWidth) + 2 * int64_t(e), height = int64_t(p->screenHeight) + 2 * int64_t(e);
    if (e < 0 || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return ERR_BITMAP;
    vcSilhouette s;
    if (GetSilhouette(L, layer, p, 0, &s)) return ERR_MEM;
    vcBitMap* picture = AllocColorBitMap(int32_t(width), int32_t(height), 0, nullptr);
    if (!picture) return ERR_BITMAP;
    // The top byte is a transparency and is left out of the pixels; BuildBorderImage turns it into
    // alpha afterwards.
    RectFillBitMap(picture, 0, 0, int32_t(width), int32_t(height), color & 0xFFFFFF);
    vcBitMap* grown = nullptr;
    // Without mask and alpha the silhouette is the full rectangle, so the flat picture is already
    // the border and grown stays null.
    if (s.mask || s.alpha) {
        // The route depends on the reach e (32 is still fine, 33 is coarse), while softening
        // depends on the requested size.
        grown = e > kFineBorderLimit
                    ? CoarseDilatedSilhouette(s, p->screenWidth, p->screenHeight, e, size >= 4 && s.alpha)
                    : RenderShadow(s.alpha, s.mask, s.x, s.y, p->screenWidth, p->screenHeight, 255, 1, size >= 4, e,
                                   e / 3.0);
        if (!grown) {
            FreeColorBitMap(picture);
            return ERR_ALLOCALPHA;
        }
    }
    *x = *y = e;
    *w = int32_t(width);
    *h = int32_t(height);
    *image = picture;
    *alpha = grown;
    return 0;
}

}  // namespace

void GetLayerScaleFactors(const vcDisplay* d, double* fx, double* fy) {
    // The factors apply together or not at all: one missing or non-positive value gives 1 for both
    // axes. A null display is allowed.
    const bool scales = d && d->layerScale && d->scaleWidth > 0 && d->scaleHeight > 0 && d->scaleRatioX > 0 &&
                        d->scaleRatioY > 0;
    *fx = scales ? d->scaleRatioX : 1.0;
    *fy = scales ? d->scaleRatioY : 1.0;
}

vcErrorCode BuildBorderImage(vcState* L, vcLayer* layer, vcLayerPlacement* p, uint32_t color, int32_t size,
                             int32_t* offsetX, int32_t* offsetY, int32_t* width, int32_t* height, vcBitMap** outImage,
                             vcBitMap** outMask, vcBitMap** outAlpha) {
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0;
    vcErrorCode err = 0;
    const int32_t type = layer->objectType;
    const bool text = type == OBJTYPE_TEXTOBJECT || type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT;
    // Text of size 8 or more falls through to the last branch and is dilated from its image, as is
    // a line. Paths go to the text service at every size.
    if ((text && size < 8) || type == OBJTYPE_VECTORPATH) {
        err = GetTextLayerService()->renderBorder(L, layer, p, color, size, &x, &y, &w, &h, &image, &mask, &alpha);
    } else if (IsShapeKind(type) && type != SHAPE_LINE) {
        err = RenderShapeBorder(layer, static_cast<vcShapePlacement*>(layer->basePlacement), color, size, &x, &y,
                                       &w, &h, &image, &mask, &alpha);
    } else {
        const bool imageKind = type == OBJTYPE_BRUSH || type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART ||
                               type == OBJTYPE_ANIM || type == OBJTYPE_VIDEO;
        bool box = false;
        // These two matrix entries are nonzero when the picture is turned or sheared; plain
        // scaling and mirroring leave them 0.
        if (imageKind && (layer->transform.matrix[1] != 0 || layer->transform.matrix[2] != 0)) {
            vcSilhouette base;
            // The untransformed base placement is asked, because the question is whether the
            // source picture is a plain rectangle. Only then does the box outline fit its
            // silhouette.
            if (GetSilhouette(L, layer, layer->basePlacement, 0, &base)) return ERR_MEM;
            box = !base.mask && !base.alpha;
        }
        if (box)
            err = BoxOutline(layer, layer->basePlacement->width, layer->basePlacement->height, color, size, &x, &y, &w,
                             &h, &image, &mask, &alpha);
        else
            err = DilatedPicture(L, layer, p, color, size, &x, &y, &w, &h, &image, &alpha);
    }
    if (err) return err;

    // A colour of 0x40FF0000 has level 64 and so opacity 191. Level 0 is opaque and needs no extra
    // alpha channel.
    if (const int32_t level = int32_t(color >> 24)) {
        // The colour's top byte is a transparency.
        const int32_t opacity = 255 - level;
        if (alpha) {
            BltAlphaChannelRect(alpha, 0, 0, alpha, 0, 0, w, h, 4, opacity);
        } else if (!(alpha = AllocAlphaChannel(w, h, 0, nullptr, 0))) {
            FreePictureTriple(&image, &mask, &alpha);
            return ERR_ALLOCALPHA;
        } else if (mask) {
            MaskToAlphaChannel(mask, 0, 0, alpha, 0, 0, w, h, uint32_t(opacity));
        } else {
            FillAlphaRect(alpha, 0, 0, w, h, uint32_t(opacity));
        }
    }
    // Runs after the transparency is applied, so filters that work on alpha see the final channel.
    // The last argument limits the run to real-time filters.
    ApplyLayerFilters(layer->filters, image, mask, alpha, w, h, 1);
    *offsetX = x;
    *offsetY = y;
    *width = w;
    *height = h;
    *outImage = image;
    *outMask = mask;
    *outAlpha = alpha;
    return 0;
}

void GetBorderRect(vcState* L, vcLayer* layer, vcLayerPlacement* p, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    // A failed build leaves borderImage null, so the next call tries again. A changed border
    // colour or size shows up only once the cached picture is cleared.
    if (!p->borderImage &&
        BuildBorderImage(L, layer, p, layer->border.color, layer->border.size, &p->borderOffsetX, &p->borderOffsetY,
                         &p->borderWidth, &p->borderHeight, &p->borderImage, &p->borderMask, &p->borderAlpha)) {
        *x = p->screenX, *y = p->screenY, *w = *h = 0;
        return;
    }
    *x = Saturate(int64_t(p->screenX) - p->borderOffsetX);
    *y = Saturate(int64_t(p->screenY) - p->borderOffsetY);
    *w = p->borderWidth;
    *h = p->borderHeight;
}

void GetShadowRect(vcState* L, vcLayer* layer, vcLayerPlacement* p, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    vcRect base = ScreenRect(p);
    if (layer->border.enabled) {
        vcRect border{};
        GetBorderRect(L, layer, p, &border.x, &border.y, &border.w, &border.h);
        // GetBorderRect must run before this test, since it may create the picture. If that
        // failed, the shadow is measured from the plain screen rectangle.
        if (p->borderImage) base = border;
    }
    double fx, fy;
    GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &fx, &fy);
    // The radius is taken as it is, while the distance follows the display's scale on each axis.
    const int64_t r = Trunc(layer->shadow.radius);
    const int64_t dx = Trunc(layer->shadow.size * fx), dy = Trunc(layer->shadow.size * fy);
    int64_t left = int64_t(base.x) - r, top = int64_t(base.y) - r;
    // Directions run clockwise in eighths from 0, straight up. A 50 x 40 layer at 100, 100 with
    // radius 5, distance 10 and direction 3 gives 105, 105 and 60 x 50. Other values leave the
    // shadow centred.
    switch (layer->shadow.direction) {
    case 0: top -= dy; break;
    case 1: top -= dy, left += dx; break;
    case 2: left += dx; break;
    case 3: top += dy, left += dx; break;
    case 4: top += dy; break;
    case 5: top += dy, left -= dx; break;
    case 6: left -= dx; break;
    case 7: top -= dy, left -= dx; break;
    default: break;
    }
    *x = Saturate(left);
    *y = Saturate(top);
    *w = Saturate(int64_t(base.w) + 2 * r);
    *h = Saturate(int64_t(base.h) + 2 * r);
}

void GetLayerArea(vcState* L, vcLayer* layer, vcLayerPlacement* p, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    vcRect area = ScreenRect(p);
    vcRect part{};
    if (layer->border.enabled) {
        GetBorderRect(L, layer, p, &part.x, &part.y, &part.w, &part.h);
        UnionRect(&area, part);
    }
    // The shadow can be shifted clear of the layer, so its rectangle is joined to the area and
    // does not replace it.
    if (layer->shadow.enabled) {
        GetShadowRect(L, layer, p, &part.x, &part.y, &part.w, &part.h);
        UnionRect(&area, part);
    }
    *x = area.x;
    *y = area.y;
    *w = area.w;
    *h = area.h;
}

bool PrepareShadowAlpha(vcState* L, vcLayer* layer, vcLayerPlacement* p) {
    if (p->shadowAlpha) return true;
    vcSilhouette s;
    int32_t width = p->screenWidth, height = p->screenHeight;
    // A border picture is used when it exists but is not built here, so GetBorderRect or
    // GetLayerArea has to come first for a bordered layer. The silhouette's offsets stay 0 because
    // the border picture is read from its corner.
    if (p->borderImage) {
        s.mask = p->borderMask;
        s.alpha = p->borderAlpha;
        width = p->borderWidth;
        height = p->borderHeight;
    } else if (GetSilhouette(L, layer, p, 1, &s)) {
        return false;
    }
    int32_t opacity = 255 - int32_t(layer->shadow.color >> 24);
    // A fade of 0 means none; otherwise 1 is invisible and 256 full strength. Opacity 200 with
    // fade 128 gives 200 * 127 / 255, cut to 99.
    if (layer->shadowFade) opacity = int32_t(opacity * (layer->shadowFade - 1) / 255.0);
    p->shadowAlpha = RenderShadow(s.alpha, s.mask, s.x, s.y, width, height, opacity, 0, 0, layer->shadow.radius,
                                  layer->shadow.sigma);
    return p->shadowAlpha != nullptr;
}

int IsLayerCoveredFromFront(const vcLayer* layer) {
    const vcRect own = ScreenRect(layer->displayPlacement);
    auto covers = [&](const vcLayer* l) {
        // Hidden layers, those waiting for a selection and those being removed do not count. The
        // test compares rectangles, so a layer with transparent pixels still covers.
        return !l->hidden && !l->pendingSelect && l->objectType != LAYERTYPE_REMOVING &&
               RectsOverlapWH(own, ScreenRect(l->displayPlacement));
    };
    // Only the layers in front that stand over it.
    std::vector<vcLayer*> over;
    // The index is tried first. Its result is not limited to layers in front, so the order is
    // compared as well, which also rules out the layer itself. Without an owner or a usable index
    // the list is walked forward.
    if (vcBGPic* owner = LayerOwner(layer); owner && CollectLayersOver(nullptr, owner, own, false, &over)) {
        for (const vcLayer* l : over)
            if (l->indexing.order > layer->indexing.order && covers(l)) return 1;
        return 0;
    }
    for (const vcLayer* l = layer->next; l; l = l->next)
        if (covers(l)) return 1;
    return 0;
}
