// Text objects on the display and as layers, and the layer engine's
// routines for text layers.
#include <algorithm>
#include <cstring>

#include "brush/option_effects.h"
#include "core/runtime/memory.h"
#include "display/graphics/safe_blt.h"
#include "layers/layer_transform.h"
#include "scene/anchored_place.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_place.h"
#include "text/text_render_glyphs.h"

namespace {

// The image at (x, y) on the current output.
void DrawObjectImage(vcState* L, vcDisplay* d, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x,
                     int32_t y, int32_t w, int32_t h) {
    // With no output selected this does nothing and reports no error.
    if (vcBGPic* target = GetBGPicState()->currentTarget) BlitTextImage(L, d, target, bitmap, mask, alpha, x, y, w, h);
}

}  // namespace

vcErrorCode CreateTextObjectLayer(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t layerX, int32_t layerY, int32_t layerWidth, int32_t layerHeight,
                                  const vcDisplayTransform* transform, vcLayerOptions* options, int32_t insertPos,
                                  uint32_t flags) {
    // The head is all a text-object layer keeps; it is made as large as
    // the image kinds' placement, which the layer style engine reads for
    // every object kind it can point at another id.
    vcLayerPlacement* head = NewImagePlacement(0, 0, x, y, width, height);
    if (!head) return ERR_MEM;
    return AddLayer(L, OBJTYPE_TEXTOBJECT, &id, layerX, layerY, layerWidth, layerHeight, transform, options, nullptr,
                    nullptr, nullptr, head, insertPos, flags, nullptr);
}

// Finds the object and settles the transform, then works out the position, and last either adds a
// layer or draws. With layers on it may do both: the layer is added first, and the picture is
// painted at once if it needs no transform, no flag holds it back and no full redraw is due.
vcErrorCode DisplayTextObjectAt(vcState* L, int32_t position, vcObjectId id, int32_t x, int32_t y,
                                vcDisplayTransform* transform, uint32_t flags) {
    vcTextObject* o = nullptr;
    // A layer being replaced may show an object the script freed.
    if (vcErrorCode err = FindTextObjectById(L, id, &o, (flags & TEXTOBJ_REPLACE) ? uint32_t(FIND_DEFERRED) : 0u)) return err;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    const bool layers = d && d->layersOn;
    vcLayerOptions options;
    InitLayerOptions(&options);
    vcDisplayTransform t;
    if (transform) {
        t = *transform;
        // The matrix depends on the size of the source picture, and the new object may differ in
        // size from the one the layer showed. It is therefore worked out again from the
        // transform's width and height and this object's first size.
        if (flags & TEXTOBJ_REPLACE)
            ComputeTransformMatrix(&t, t.width, t.height, o->baseWidth, o->baseHeight);
    } else {
        // The object's own scale and turn, with the options on top.
        t = o->transform;
        const int smooth = o->record && (o->record->style.flags & FONTSTYLE_ANTIALIAS) ? 1 : 0;
        if (vcErrorCode err = ParseDisplayOptions(L, 4, o->baseWidth, o->baseHeight, 0, 0, smooth, &t, &options, 0))
            return err;
        if (!layers) DecomposeTransform(&t);
    }
    // The options are parsed by now, so a mistake in them is reported even without a display.
    // Otherwise the call succeeds and draws nothing.
    if (!d) return 0;
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    // Special coordinates are resolved with the current image size before the image offset is
    // added, since the sum would no longer match a special value.
    x = ResolveSpecialX(x, o->width, 0, t.anchorX);
    y = ResolveSpecialY(y, o->height, 0, t.anchorY);
    // The sum is made in 64 bits and clamped, so a position near the limit cannot wrap: 2147483640
    // with an offset of 20 becomes 2147483647. The anchor is applied here for direct drawing,
    // while the layer below gets its position without it, together with the transform that holds
    // the anchor.
    const int32_t drawX = AnchoredEdge(Clamp32(int64_t(x) + o->xOffset), o->width, t.anchorX);
    const int32_t drawY = AnchoredEdge(Clamp32(int64_t(y) + o->yOffset), o->height, t.anchorY);
    if (layers) {
        const int32_t insertPos = (flags & TEXTOBJ_REPLACE) ? position : -1;
        const int32_t recordW = o->record ? o->record->width : o->baseWidth;
        const int32_t recordH = o->record ? o->record->height : o->baseHeight;
        if (vcErrorCode err = CreateTextObjectLayer(L, GetObjectHeaderId(o), x, y, recordW, recordH, x + o->xOffset,
                                                    y + o->yOffset, o->width, o->height, &t, &options, insertPos,
                                                    flags | LAYERADD_SCALECOPY))
            return err;
        // A direct draw paints the untransformed image, so it fits only an identity matrix. In the
        // other cases the layer has been added and nothing is painted here.
        if (!IsIdentityMatrix(t.matrix) || (flags & (TEXTOBJ_QUIET | TEXTOBJ_REPLACE | TEXTOBJ_HIDDEN)) ||
            options.needsFullRedraw)
            return 0;
        DrawObjectImage(L, d, o->bitmap, o->mask, o->alpha, drawX, drawY, o->width, o->height);
        return 0;
    }
    // Without layers there is nothing to replace or hide, and an object without an image counts as
    // drawn.
    if ((flags & (TEXTOBJ_REPLACE | TEXTOBJ_HIDDEN)) || !o->bitmap) return 0;
    if (!HasLayerFilters(options.filters) && !options.transparency) {
        DrawObjectImage(L, d, o->bitmap, o->mask, o->alpha, drawX, drawY, o->width, o->height);
        return 0;
    }
    // Filters and transparency change a copy; the object stays as it is.
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    if (int32_t err = CopyBitMapArea(o->bitmap, o->mask, o->alpha, 0, 0, o->width, o->height, 0, 0, nullptr, nullptr,
                                     &b, &m, &a))
        return err;
    // Mask and alpha go in by address, so the effects can exchange them; the pointers used
    // afterwards are the updated ones. The copies are freed below whether or not the effects
    // succeed.
    vcErrorCode err = ApplyLayerOptionEffects(&options, b, &m, &a, o->width, o->height);
    if (!err) DrawObjectImage(L, d, b, m, a, drawX, drawY, o->width, o->height);
    FreePictureTriple(&b, &m, &a);
    return err;
}

// Splits by what the layer stores: a text-object layer has an id and a position and borrows the
// object's record, while the other text kinds carry a whole record as their placement.
vcErrorCode RenderTextLayerObject(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* geometry,
                                  int32_t position, vcDisplayTransform* transform, uint32_t flags) {
    const int32_t type = layer->objectType;
    if (type == OBJTYPE_TEXTOBJECT) {
        if (flags & LAYERADD_REPLACE)
            return DisplayTextObjectAt(L, position, layer->objectId, placement->x, placement->y, transform, flags);
        vcTextObject* o = nullptr;
        // The script may have freed the object while this layer still shows it, so objects kept
        // for layers must be found too.
        if (vcErrorCode err = FindTextObjectById(L, layer->objectId, &o, FIND_DEFERRED)) return err;
        if (!o->record) return ERR_WRONGUSAGE;
        // The record belongs to the object, and several layers may show that object. The position
        // of this layer is written in before the layout, or the one left by an earlier use would
        // apply.
        o->record->x = placement->x;
        o->record->y = placement->y;
        return LayoutText(L, layer, geometry, o->record, OBJTYPE_TEXTOBJECT, 0, transform, nullptr, flags, nullptr);
    }
    // This downcast holds only for layers whose placement was made as a text record, so a new
    // layer kind must not reach it without one.
    auto* record = static_cast<vcTextRecord*>(placement);
    // A replacement passes no layer, and the address of the position stands where the geometry
    // otherwise goes.
    if (flags & LAYERADD_REPLACE)
        return LayoutText(L, nullptr, &position, record, type, 0, transform, nullptr, flags, nullptr);
    return LayoutText(L, layer, geometry, record, type, 0, transform, nullptr, flags, nullptr);
}

// Fetches the layer's picture and spreads it by b pixels to all sides in one colour, in one of
// three ways: through alpha, through the mask, or as a plain rectangle. The three bitmap results
// are cleared first and set at the very end, so they are null after an error.
vcErrorCode RenderTextLayerToBitMaps(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t color,
                                     int32_t size, int32_t* xOffset, int32_t* yOffset, int32_t* width,
                                     int32_t* height, vcBitMap** outBitmap, vcBitMap** outMask, vcBitMap** outAlpha) {
    *outBitmap = *outMask = *outAlpha = nullptr;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    if (vcErrorCode err = GetLayerImage(L, layer, placement, 0, 0, -1, &image, &mask, &alpha, &w, &h, nullptr))
        return err;
    // A negative size counts as 0. A picture of 100 x 20 with size 3 gives 100 + 1 + 6 = 107 by 20
    // + 1 + 6 = 27.
    const int32_t b = std::max(size, 0);
    // Computed in 64 bits, because doubling a large border would overflow 32 bits before the test
    // could refuse it.
    const int64_t bigW = int64_t(w) + 1 + 2 * int64_t(b), bigH = int64_t(h) + 1 + 2 * int64_t(b);
    if (bigW > INT32_MAX || bigH > INT32_MAX) return ERR_BITMAP;
    const auto W = int32_t(bigW), H = int32_t(bigH);
    vcBitMap* bitmap = AllocColorBitMap(W, H, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    vcBitMap *newMask = nullptr, *newAlpha = nullptr;
    // The outline's transparency is the caller's: only the colour here.
    const uint32_t rgb = color & 0xFFFFFF;
    if (alpha) {
        // One 16-bit sum for each pixel of the outline, needed only while the alpha is built: 107
        // x 27 pixels take 5778 bytes.
        auto* sums = static_cast<uint16_t*>(AllocHostMem(size_t(W) * size_t(H) * sizeof(uint16_t), 1));
        // Both allocations have been tried when this test decides, so one branch can clean up
        // after either. If both failed, ERR_MEM is reported.
        if (!(newAlpha = AllocAlphaChannel(W, H, 1, nullptr, 0)) || !sums) {
            FreeHostMem(sums);
            FreePictureTriple(&bitmap, &newMask, &newAlpha);
            return sums ? ERR_ALLOCALPHA : ERR_MEM;
        }
        vcAlphaSums buffer{sums, W, H};
        DrawEdgeAlpha(alpha, w, h, b, bitmap, newAlpha, 0, 0, rgb, &buffer);
        FreeHostMem(sums);
    } else if (mask) {
        if (!(newMask = AllocMask(bitmap, W, H, 1, nullptr, 0))) {
            FreePictureTriple(&bitmap, &newMask, &newAlpha);
            return ERR_ALLOCMASK;
        }
        // The picture is stamped at each offset of a square from 0 to 2b, which for b = 3 makes 7
        // x 7 = 49 stamps. The last one puts the right column of a picture 100 wide at 6 + 99 =
        // 105, inside the width of 107. A size of 0 still stamps once.
        for (int32_t j = 0; j <= 2 * b; ++j)
            for (int32_t i = 0; i <= 2 * b; ++i) StampGlyph(mask, 0, 0, bitmap, newMask, nullptr, i, j, w, h, rgb);
    } else {
        // A picture with neither mask nor alpha is a full rectangle, so its outline is a larger
        // filled one.
        RectFillBitMap(bitmap, 0, 0, W, H, rgb);
    }
    *outBitmap = bitmap, *outMask = newMask, *outAlpha = newAlpha;
    *xOffset = *yOffset = b;
    *width = W;
    *height = H;
    return 0;
}
