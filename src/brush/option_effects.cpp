/*
 * Turns, filters and fades a picture in that order. MakePrivateCopy works on the shown object: the
 * turning and filtering steps leave a private image there, and the owned flag tells later steps
 * whether they may change it in place. What the blit must do itself, such as a hardware brush's
 * matrix and opacity or a separate faded alpha channel, goes into the plan.
 * ApplyLayerOptionEffects filters and fades a caller's image directly, and both routes share
 * ApplyGlobalAlpha.
 */
#include "brush/option_effects.h"

#include "brush/brush_transform.h"
#include "scene/layer_filters.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/plane_blit.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// The box a hardware brush turns into; the adapter turns the picture.
void PlanHardwareTransform(vcShownObject* s, const vcDisplayTransform& t, vcBlitPlan* plan) {
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    GetTransformedBounds(s->x, s->y, s->width, s->height, t.matrix, &bx, &by, nullptr, nullptr, t.anchorX,
                         t.anchorY);
    // Both measurements need the old box, so s is overwritten only after them. The anchors are
    // already in hardwareInfo from the plan's constructor.
    GetTransformedSize(t.matrix, s->width, s->height, &bw, &bh);
    s->x = bx;
    s->y = by;
    s->width = bw < 1 ? 1 : bw;
    s->height = bh < 1 ? 1 : bh;
    plan->hardwareInfo.matrix = t.matrix;
    plan->hardwareTransform = true;
}

// The part turned into pictures of its own: it becomes the whole object.
vcErrorCode TurnPart(vcState* L, vcShownObject* s, const vcDisplayTransform& t) {
    const double anchors[2] = {t.anchorX, t.anchorY};
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    // The results go into locals first, so a failed turn leaves the object as it was.
    int32_t nx = s->x, ny = s->y, nw = s->width, nh = s->height;
    vcWorkImage& work = s->image;
    if (vcErrorCode err = ApplyMatrixToBitMaps(L, s->matrixMode, s->source, work.bitmap, work.mask, work.alpha,
                                               s->srcX, s->srcY, s->x, s->y, s->width, s->height, anchors, t.matrix,
                                               t.smoothScale, s->owner, &b, &m, &a, &nx, &ny, &nw, &nh))
        return err;
    work.Take(b, m, a);
    s->x = nx;
    s->y = ny;
    // The new picture holds nothing but the part, so the object size shrinks to it and the source
    // offset becomes zero.
    s->width = s->objW = nw;
    s->height = s->objH = nh;
    s->srcX = s->srcY = 0;
    return 0;
}

// The enabled filters on the part; a borrowed image is copied first.
vcErrorCode FilterPart(vcShownObject* s, const vcLayerOptions& o) {
    if (s->hardware) return ERR_HWBRUSHFUNC;
    vcWorkImage& work = s->image;
    // The filters take a size but no offset, so the part must start at 0, 0 of its picture. The
    // copy sees to that and keeps the borrowed bitmaps unchanged; a part that TurnPart made
    // already starts there.
    if (!work.owned) {
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        if (int32_t err = CopyBitMapArea(work.bitmap, work.mask, work.alpha, s->srcX, s->srcY, s->width, s->height,
                                         0, 0, nullptr, nullptr, &b, &m, &a))
            return err;
        work.Take(b, m, a);
        s->srcX = s->srcY = 0;
        s->objW = s->width;
        s->objH = s->height;
    }
    ApplyLayerFilters(o.filters, work.bitmap, work.mask, work.alpha, s->width, s->height, 0);
    return 0;
}

// The transparency: the adapter's opacity for a hardware brush, the
// image's own planes when this call made them, else a faded copy of its
// transparency at the object's size that the blit goes through.
vcErrorCode FadePart(vcShownObject* s, int32_t transparency, vcBlitPlan* plan) {
    // Transparency 0 is fully opaque: 64 gives level 191.
    const int32_t level = 255 - transparency;
    vcWorkImage& work = s->image;
    if (s->hardware) {
        if (!(DisplayAdapterDrawCaps() & ADAPTERDRAW_ALPHA)) return ERR_HWBRUSHFUNC;
        plan->hardwareInfo.alpha = level;
        return 0;
    }
    if (work.owned) return ApplyGlobalAlpha(&work.alpha, &work.mask, s->objW, s->objH, level);
    vcWorkImage& faded = plan->faded;
    // Covers the whole object, not just the part, because srcX and srcY still refer to the
    // borrowed picture.
    if (!(faded.alpha = AllocAlphaChannel(s->objW, s->objH, 1, nullptr, 0))) return ERR_ALLOCALPHA;
    faded.owned = true;
    if (work.alpha) BltAlphaChannelRect(work.alpha, 0, 0, faded.alpha, 0, 0, s->objW, s->objH, 6, level);
    else if (work.mask) MaskToAlphaChannel(work.mask, 0, 0, faded.alpha, 0, 0, s->objW, s->objH, uint32_t(level));
    else FillAlphaRect(faded.alpha, 0, 0, s->objW, s->objH, uint32_t(level));
    return 0;
}

}  // namespace

// Changes the caller's planes in place. If the new channel can't be allocated, alpha and mask stay
// as they were.
vcErrorCode ApplyGlobalAlpha(vcBitMap** alpha, vcBitMap** mask, int32_t width, int32_t height, int32_t level) {
    if (*alpha) {
        CopyAlphaChannelBytes(*alpha, *alpha, height, level);
        return 0;
    }
    vcBitMap* made = AllocAlphaChannel(width, height, 1, nullptr, 0);
    if (!made) return ERR_ALLOCALPHA;
    if (*mask) {
        MaskToAlphaChannel(*mask, 0, 0, made, 0, 0, width, height, uint32_t(level));
        // The mask's shape now lives in the new channel, so the caller's pointer is cleared along
        // with the mask.
        FreeMask(*mask);
        *mask = nullptr;
    } else {
        FillAlphaRect(made, 0, 0, width, height, uint32_t(level));
    }
    *alpha = made;
    return 0;
}

vcErrorCode ApplyLayerOptionEffects(const vcLayerOptions* o, vcBitMap* bitmap, vcBitMap** mask, vcBitMap** alpha,
                                    int32_t width, int32_t height) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    // Having no current display counts as layers off, so the options still apply.
    if (!o || (d && d->layersOn)) return 0;
    // Filters run first and so see the mask, which the fade may free.
    if (HasLayerFilters(o->filters)) ApplyLayerFilters(o->filters, bitmap, *mask, *alpha, width, height, 0);
    if (o->transparency) return ApplyGlobalAlpha(alpha, mask, width, height, 255 - o->transparency);
    return 0;
}

// Turning comes first because its result is already private, which spares FilterPart a second
// copy. An error stops the chain, and steps already done stay in s and plan.
vcErrorCode MakePrivateCopy(vcState* L, vcShownObject* s, const vcDisplayTransform& t, bool identity,
                            const vcLayerOptions* o, vcBlitPlan* plan) {
    if (!identity) {
        // A hardware brush whose adapter can't transform also goes through TurnPart.
        if (s->hardware && (DisplayAdapterDrawCaps() & ADAPTERDRAW_TRANSFORM)) PlanHardwareTransform(s, t, plan);
        else if (vcErrorCode err = TurnPart(L, s, t)) return err;
    }
    if (o && HasLayerFilters(o->filters))
        if (vcErrorCode err = FilterPart(s, *o)) return err;
    if (o && o->transparency) return FadePart(s, o->transparency, plan);
    return 0;
}
