#include "layers/layer_style_pending.h"

#include <cstring>

#include "brush/bgpic.h"
#include "brush/display_object.h"
#include "brush/draw/draw_style.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "brush/gradient_options.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"
#include "layers/layer_list.h"
#include "layers/layer_transform.h"
#include "platform/memory.h"
#include "text/text_layers.h"

namespace {

vcRectList dirtyList;

template <typename Fn>
void EachPlacement(vcLayer* layer, Fn fn) {
    vcLayerPlacement* b = layer->basePlacement;
    vcLayerPlacement* r = layer->renderedPlacement;
    vcLayerPlacement* d = layer->displayPlacement;
    fn(b);
    if (r != b) fn(r);
    if (d != b && d != r) fn(d);
}

}  // namespace

vcErrorCode PendingLayerStyleGuard(vcState*) {
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return ERR_NOLAYERS;
    if (d->outputKind == OUTPUTKIND_BRUSH) return 1082;
    if (d->outputKind == OUTPUTKIND_MASK) return 1147;
    if (d->outputKind == OUTPUTKIND_ALPHA) return 1167;
    if (!d->layersOn) return ERR_NOLAYERS;
    return 0;
}

vcRectList* PendingLayerStyleDirtyList() { return &dirtyList; }

void PendingFreeFilterCopies(vcLayer* layer) {
    EachPlacement(layer, [](vcLayerPlacement* p) { FreePictureTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha); });
}
void PendingFreeLayerAlphaCaches(vcLayer* layer) {
    EachPlacement(layer, [](vcLayerPlacement* p) {
        if (p->shadowAlpha) FreeAlphaChannel(p->shadowAlpha);
        p->shadowAlpha = nullptr;
    });
}
void PendingFreeBorderImages(vcLayer* layer) {
    EachPlacement(layer, [](vcLayerPlacement* p) { FreePictureTriple(&p->borderImage, &p->borderMask, &p->borderAlpha); });
}

int PendingMoveLayerToPosition(vcLayer* layer, int32_t position) {
    vcBGPic* t = GetBGPicState()->currentTarget;
    vcLayerList& list = t->layers;
    int32_t now = 1;
    for (vcLayer* l = list.head; l != layer; l = l->next) ++now;
    const int32_t count = CountLayers(t);
    if (position == 0 || position > count) position = count;
    if (position == now) return 0;
    vcLayer* anchor = GetLayerByIndex(t, position);
    (layer->prev ? layer->prev->next : list.head) = layer->next;
    (layer->next ? layer->next->prev : list.tail) = layer->prev;
    if (position > now) {  // after anchor
        layer->prev = anchor;
        layer->next = anchor->next;
        (anchor->next ? anchor->next->prev : list.tail) = layer;
        anchor->next = layer;
    } else {
        layer->next = anchor;
        layer->prev = anchor->prev;
        (anchor->prev ? anchor->prev->next : list.head) = layer;
        anchor->prev = layer;
    }
    return 1;
}

vcErrorCode PendingRebuildLayerObject(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                               vcDisplayTransform* transform, uint32_t flags) {
    return RenderLayerObject(L, layer, position, image, layer->basePlacement, nullptr, transform, flags);
}

void PendingComputeLayerMatrix(vcDisplayTransform* t, int32_t width, int32_t height) {
    ComputeTransformMatrix(t, t->width, t->height, width, height);
}

vcErrorCode PendingRenderLayerTransform(vcState* L, vcLayer* layer, int mode) {
    return RenderLayerTransform(L, layer, mode);
}

vcErrorCode PendingParseLayerDrawStyle(vcState* L, vcLayer* layer, int t, vcDrawStyle* s, int* styleChanged,
                                int* layerChanged) {
    int present = 0;
    uint32_t bits = 0;
    if (GetTableFieldUInt(L, t, "formstyle", &bits, &present)) {
        if (bits & FORMSTYLE_NORMAL) {
            s->formStyle = FORMSTYLE_NORMAL;
            *styleChanged = 1;
        } else {
            if (bits & FORMSTYLE_SHADOW) layer->shadow.enabled = 1, *layerChanged = 1;
            if (bits & FORMSTYLE_EDGE) layer->border.enabled = 1, *layerChanged = 1;
            const uint32_t rest = bits & ~(FORMSTYLE_SHADOW | FORMSTYLE_EDGE);
            if (rest) s->formStyle |= rest, *styleChanged = 1;
        }
    }
    if (GetTableFieldUInt(L, t, "formstyleclear", &bits, &present)) {
        if (bits & FORMSTYLE_SHADOW) layer->shadow.enabled = 0, *layerChanged = 1;
        if (bits & FORMSTYLE_EDGE) layer->border.enabled = 0, *layerChanged = 1;
        const uint32_t rest = bits & ~(FORMSTYLE_SHADOW | FORMSTYLE_EDGE);
        if (rest) s->formStyle &= ~rest, *styleChanged = 1;
    }
    int32_t v = 0;
    uint32_t u = 0;
    if (GetTableFieldInt(L, t, "fillstyle", &s->fillStyle, &present)) *styleChanged = 1;
    if (GetTableFieldInt(L, t, "gradientstyle", &v, &present)) s->gradient.style = uint32_t(v), *styleChanged = 1;
    if (GetTableFieldInt(L, t, "gradientangle", &s->gradient.angle, &present)) *styleChanged = 1;
    if (GetTableFieldUInt(L, t, "gradientstartcolor", &u, &present))
        s->gradient.startColor = u, s->gradient.stopCount = 0, *styleChanged = 1;
    if (GetTableFieldUInt(L, t, "gradientendcolor", &u, &present))
        s->gradient.endColor = u, s->gradient.stopCount = 0, *styleChanged = 1;
    if (s->fillStyle == int32_t(FILLGRADIENT)) {
        int given = 0;
        if (vcErrorCode err = ReadGradientColors(L, t, &s->gradient, "gradientcenterx", "gradientcentery",
                                                 "gradientbalance", "gradientborder", "gradientcolors", &given))
            return err;
        if (given) *styleChanged = 1;
    }
    if (GetTableFieldObjectId(L, t, "texturebrush", &s->textureBrush, &present)) *styleChanged = 1;
    if (GetTableFieldInt(L, t, "texturex", &s->textureX, &present)) *styleChanged = 1;
    if (GetTableFieldInt(L, t, "texturey", &s->textureY, &present)) *styleChanged = 1;
    return 0;
}

void PendingPushDrawStyleFields(vcState* L, const vcDrawStyle* s) {
    SetTableFieldUInt(L, "formstyle", s->formStyle);
    SetTableFieldInt(L, "fillstyle", s->fillStyle);
    SetTableFieldUInt(L, "gradientstyle", s->gradient.style);
    SetTableFieldInt(L, "gradientangle", s->gradient.angle);
    SetTableFieldUInt(L, "gradientstartcolor", s->gradient.startColor);
    SetTableFieldUInt(L, "gradientendcolor", s->gradient.endColor);
    SetTableFieldObjectId(L, "texturebrush", s->textureBrush);
    SetTableFieldInt(L, "texturex", s->textureX);
    SetTableFieldInt(L, "texturey", s->textureY);
}
