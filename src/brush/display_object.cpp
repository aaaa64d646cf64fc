#include "brush/display_object.h"

#include "brush/brush_transform.h"
#include "brush/option_effects.h"
#include "core/runtime/object_ids.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/safe_blt.h"
#include "scene/anchored_place.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/layer_list.h"
#include "scene/layer_sources.h"
#include "scene/output_selection.h"
#include "scene/shown_object.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// SafeBlt modes of the display routine: into the output, and the same with
// the transform handed to the adapter.
constexpr uint32_t kBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;
constexpr uint32_t kHardwareBlitMode = kBlitMode | SAFEBLT_TRANSFORMED;

bool IsOffscreenOutput(const vcDisplay* d) {
    return d && (d->outputKind == OUTPUTKIND_BRUSH || d->outputKind == OUTPUTKIND_MASK ||
                 d->outputKind == OUTPUTKIND_ALPHA);
}

// The output draws into this very object (kind and, for anims, frame).
bool OutputIsObject(const vcDisplay* d, uint32_t type, vcObjectId id, int32_t frame) {
    if (!IsOffscreenOutput(d) || !d->selectionBGPic) return false;
    const vcBGPic* pseudo = d->selectionBGPic;
    if (pseudo->selectedType != type || !pseudo->selectedObject) return false;
    if (type == OBJTYPE_ANIM && int32_t(pseudo->selectedFrame) != frame) return false;
    return GetObjectHeaderId(static_cast<const vcObjectHeader*>(pseudo->selectedObject)) == id;
}

// Re-render mode: the layer's base picture through the transform into its
// display placement.
vcErrorCode RerenderLayer(vcState* L, const vcDisplayRequest& r) {
    vcLayer* layer = r.layer;
    const vcDisplayTransform* t = r.transform;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    void* extra = nullptr;
    if (vcErrorCode err = GetLayerImage(L, layer, layer->basePlacement, 0, 0, -1, &image, &mask, &alpha, &w, &h,
                                        &extra))
        return err;
    auto* source = static_cast<vcImageSource*>(extra);
    vcLayerPlacement* shown = layer->displayPlacement;
    const double anchors[2] = {layer->anchorX, layer->anchorY};
    vcBitMap *newImage = nullptr, *newMask = nullptr, *newAlpha = nullptr;
    int32_t newX = r.x, newY = r.y, newW = r.width, newH = r.height;
    if (vcErrorCode err = ApplyMatrixToBitMaps(L, source ? APPLYMATRIX_RERENDER : APPLYMATRIX_RESAMPLE, source,
                                               image, mask, alpha, r.srcX, r.srcY, r.x, r.y, r.width, r.height,
                                               anchors, t->matrix, t->smoothScale, nullptr, &newImage, &newMask,
                                               &newAlpha, &newX, &newY, &newW, &newH))
        return err;
    // The placement keeps its clip region and a running transition's
    // pictures; UpdateLayer drops the cached ones.
    FreePictureTriple(&shown->image, &shown->imageMask, &shown->imageAlpha);
    shown->image = newImage;
    shown->imageMask = newMask;
    shown->imageAlpha = newAlpha;
    // The rendered picture is the whole part: no source offsets.
    static_cast<vcImagePlacement*>(shown)->sourceX = 0;
    static_cast<vcImagePlacement*>(shown)->sourceY = 0;
    // The box turned about the anchor point; UpdateLayer moves it by the
    // anchor as the direct drawing does.
    UpdateLayer(L, layer, r.dirtyRect, newX, newY, newW, newH, nullptr, nullptr, nullptr, r.flags);
    return 0;
}

}  // namespace

vcErrorCode CreateImageLayer(vcState* L, int32_t type, const vcObjectId* id, int32_t srcX, int32_t srcY, int32_t x,
                             int32_t y, int32_t width, int32_t height, const vcDisplayTransform* transform,
                             vcLayerOptions* layerOptions, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                             int32_t insertPos, uint32_t flags, vcLayer** outLayer) {
    vcImagePlacement* placement = NewImagePlacement(srcX, srcY, x, y, width, height);
    if (!placement) {
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
        return ERR_MEM;
    }
    return AddLayer(L, type, id, x, y, width, height, transform, layerOptions, bitmap, mask, alpha, placement,
                    insertPos, flags, outLayer);
}

namespace {

// The object of the request found by the row of its kind, with the
// output selection that draws into it ended first. An unknown kind finds
// nothing: its part is out of range.
vcErrorCode FindShownObject(vcState* L, const vcImageLayerSource* kind, vcShownObject* s) {
    if (!kind || !kind->findShown) return 0;
    if (kind->selectedType && OutputIsObject(s->display, kind->selectedType, s->id, s->frame))
        if (vcErrorCode err = EndOutputSelection(L, s->display, 0)) return err;
    return kind->findShown(L, s);
}

// The given transform (refreshed for the size of a replacing layer), else
// the options table, else the defaults.
vcErrorCode ReadDisplayOptions(vcState* L, const vcDisplayRequest& r, const vcImageLayerSource* kind,
                               const vcShownObject& s, vcDisplayTransform** t, vcLayerOptions** o) {
    if (r.transform) {
        *t = r.transform;
        *o = r.layerOptions;
        if (r.flags & LAYERADD_REPLACE) ComputeTransformMatrix(*t, (*t)->width, (*t)->height, s.width, s.height);
        return 0;
    }
    if (r.optionsIndex) {
        const bool number = kind && (kind->shownFlags & SHOWN_OPTIONSNUMBER);
        return ParseDisplayOptions(L, r.optionsIndex, s.width, s.height, s.wantW, s.wantH, 0, *t, *o,
                                   number ? DISPOPT_DEFAULTS : DISPOPT_DEFAULTS | DISPOPT_NEEDTABLE);
    }
    InitDisplayTransform(*t);
    InitLayerOptions(*o);
    return 0;
}

// Special coordinates resolved, and the part cut to the object.
vcErrorCode PlacePart(const vcImageLayerSource* kind, const vcDisplayTransform& t, vcShownObject* s) {
    s->x = ResolveSpecialX(s->x, s->width, 0, t.anchorX);
    s->y = ResolveSpecialY(s->y, s->height, 0, t.anchorY);
    s->srcX = ResolveSpecialX(s->srcX, s->objW, s->objW, 0);
    s->srcY = ResolveSpecialY(s->srcY, s->objH, s->objH, 0);
    if (kind && (kind->shownFlags & SHOWN_OWNPLACE)) {
        if (s->x == -1) s->x = s->srcX;
        if (s->y == -1) s->y = s->srcY;
    }
    if (s->srcX < 0 || s->srcY < 0) return ERR_NEGCOORDS;
    if (s->srcX >= s->objW || s->srcY >= s->objH) return ERR_COORDSRANGE;
    if (int64_t(s->width) > int64_t(s->objW) - s->srcX) s->width = s->objW - s->srcX;
    if (int64_t(s->height) > int64_t(s->objH) - s->srcY) s->height = s->objH - s->srcY;
    return 0;
}

// Layers on: the layer of the part, by the kind's own step or as an image
// layer that takes over the pictures this call made (a video's frame, also
// when it fails).
vcErrorCode AddShownLayer(vcState* L, const vcImageLayerSource* kind, vcShownObject* s, vcDisplayTransform* t,
                          vcLayerOptions* o, int32_t insertPos, uint32_t flags, vcLayer** outLayer) {
    if (kind && kind->addShownLayer) return kind->addShownLayer(L, s, t, o, insertPos, flags, outLayer);
    vcBitMap *b, *m, *a;
    s->image.HandOver(&b, &m, &a);
    return CreateImageLayer(L, s->objectType, &s->id, s->srcX, s->srcY, s->x, s->y, s->width, s->height, t, o, b, m,
                            a, insertPos, flags, outLayer);
}

// Direct drawing: the part into the output, moved by the anchor of its
// drawn size; a selected bgpic's new layer is only queued, and a display
// that scales its layers shows it with the scaled refresh.
void DrawShownObject(vcState* L, vcBGPic* target, const vcShownObject& s, const vcDisplayTransform& t,
                     int32_t drawnW, int32_t drawnH, const vcBlitPlan& plan) {
    // The box an adapter turns into is worked out about the same anchored
    // place as a turned copy, so both land where the anchor says.
    const int32_t x = AnchoredEdge(s.x, drawnW, t.anchorX);
    const int32_t y = AnchoredEdge(s.y, drawnH, t.anchorY);
    vcDisplay* display = s.display;
    if (!display) return;
    if (display->outputKind == OUTPUTKIND_BGPIC) {
        // The new layer is drawn when the selection ends.
        if (vcLayer* added = target ? target->layers.tail : nullptr) {
            int32_t ax, ay, aw, ah;
            GetLayerArea(L, added, added->displayPlacement, &ax, &ay, &aw, &ah);
            AddPendingRect(display, ax, ay, aw, ah);
        }
        return;
    }
    if (display->outputKind == OUTPUTKIND_DISPLAY && display->layerScale && display->scaleWidth &&
        display->scaleHeight && (display->scaleRatioX != 1.0 || display->scaleRatioY != 1.0))
        return;
    AddDoubleBufferRect(display, x, y, s.width, s.height);
    vcBitMap* output = display->outputKind == OUTPUTKIND_DISPLAY ? nullptr : display->outputBitMap;
    const int32_t targetW = target ? target->width : 0, targetH = target ? target->height : 0;
    const vcWorkImage& work = s.image;
    if (s.hardware && (plan.hardwareTransform || plan.hardwareInfo.alpha != -1))
        SafeBlt(L, work.bitmap, s.srcX, s.srcY, output, x, y, s.width, s.height, s.objW, s.objH, targetW, targetH,
                kHardwareBlitMode, nullptr, work.alpha, target ? target->clipRegion : nullptr, &plan.hardwareInfo);
    else
        SafeBlt(L, work.bitmap, s.srcX, s.srcY, output, x, y, s.width, s.height, s.objW, s.objH, targetW, targetH,
                kBlitMode, plan.faded.alpha ? nullptr : work.mask, plan.faded.alpha ? plan.faded.alpha : work.alpha,
                target ? target->clipRegion : nullptr, nullptr);
}

}  // namespace

vcErrorCode DisplayImageObject(vcState* L, const vcDisplayRequest& r) {
    if (r.flags & DISPLAYF_RERENDER) return RerenderLayer(L, r);
    if (r.outCopied) *r.outCopied = 0;
    vcShownObject s;
    s.objectType = r.objectType;
    s.id = r.objectId;
    s.frame = r.frame;
    s.given = r.bitmap;
    s.snapshot = r.snapshot;
    s.findFlags = (r.flags & (LAYERADD_REPLACE | DISPLAYF_DEFERRED)) ? uint32_t(FIND_DEFERRED) : 0u;
    s.display = GetDisplayListState()->currentDisplay;
    s.layersOn = s.display && s.display->layersOn;
    s.srcX = r.srcX;
    s.srcY = r.srcY;
    s.x = r.x;
    s.y = r.y;
    s.width = s.wantW = r.width;
    s.height = s.wantH = r.height;

    const vcImageLayerSource* kind = GetImageLayerSource(r.objectType);
    if (vcErrorCode err = FindShownObject(L, kind, &s)) return err;
    if (s.width <= 0 || s.height <= 0) return ERR_BADDIMENSIONS;
    vcDisplayTransform localTransform;
    vcLayerOptions localOptions;
    vcDisplayTransform* t = &localTransform;
    vcLayerOptions* o = &localOptions;
    if (vcErrorCode err = ReadDisplayOptions(L, r, kind, s, &t, &o)) return err;
    if (vcErrorCode err = PlacePart(kind, *t, &s)) return err;

    vcBGPic* target = GetBGPicState()->currentTarget;
    // A selected object is readied before the first drawing into it.
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    if (kind && kind->readyPart)
        if (vcErrorCode err = kind->readyPart(L, &s, r.outBitmap, r.outCopied)) return err;

    const int32_t drawnW = s.width, drawnH = s.height;
    const bool identity = IsIdentityMatrix(t->matrix);
    vcBlitPlan plan(*t);
    if (s.layersOn) {
        const int32_t insertPos = (r.flags & LAYERADD_REPLACE) ? r.replacePosition : -1;
        if (vcErrorCode err =
                AddShownLayer(L, kind, &s, t, o, insertPos, r.flags | LAYERADD_SCALECOPY, r.outLayer))
            return err;
        // A plain new top layer is blitted here; anything else the layer
        // engine has drawn, or the caller refreshes.
        if (!identity || (r.flags & LAYERADD_QUIET) || (o && o->needsFullRedraw)) return 0;
    } else if (vcErrorCode err = MakePrivateCopy(L, &s, *t, identity, o, &plan)) {
        return err;
    }
    if ((r.flags & (LAYERADD_REPLACE | LAYERADD_HIDDEN)) || r.outBitmap) return 0;
    DrawShownObject(L, target, s, *t, drawnW, drawnH, plan);
    return 0;
}

vcErrorCode DisplayBrushAt(vcState* L, vcObjectId id, int32_t x, int32_t y, int optionsIndex) {
    return DisplayImageObject(L, {.objectType = OBJTYPE_BRUSH, .objectId = id, .x = x, .y = y,
                                  .optionsIndex = optionsIndex});
}

int CmdDisplayBrush(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t y = ToInt32Saturated(CheckNumber(L, 3));
    return DisplayBrushAt(L, id, x, y, 4);
}

int CmdDisplayBrushPart(vcState* L) {
    CheckArgCount(L, 7, 8, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    int32_t v[6];
    for (int i = 0; i < 6; ++i) v[i] = ToInt32Saturated(CheckNumber(L, i + 2));
    return DisplayImageObject(L, {.objectType = OBJTYPE_BRUSHPART, .objectId = id, .srcX = v[0], .srcY = v[1],
                                  .x = v[2], .y = v[3], .width = v[4], .height = v[5], .optionsIndex = 8});
}
