/*
 * Renders layers under their transforms and keeps each one's placement records in step. The base
 * placement is the source, the rendered one has the layer's own transform applied, and the display
 * one is also scaled by the display's factors; without such scaling the last two are the same
 * record, so they must be compared before either is freed. RenderLayerTransform runs RenderStep,
 * which copies the base, draws through RenderLayerObject and puts the old records back on failure,
 * and frees what was replaced only at the end. The initialiser at the bottom installs the entry
 * points in the scene's and layers' service tables.
 */
#include "layers/layer_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "brush/bgpic_show.h"
#include "brush/display_object.h"
#include "brush/draw/draw_style.h"
#include "brush/draw/shape_job.h"
#include "brush/draw/shape_layers.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "display/graphics/clip_transform.h"
#include "layers/layer_copies.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/layer_grid.h"
#include "scene/layer_list.h"
#include "scene/scene_services.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/scale_rotate_matrix.h"
#include "text/text_layers.h"
#include "text/vector/path_layers.h"

namespace {

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A double as an integer: NaN gives 0, the rest saturates.
int32_t ToInt(double v) {
    // NaN is the one value unequal to itself. It is sorted out first because the clamp would let
    // it through and converting it to an integer is undefined.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Entry k of the draw library's turn tables holds the angle 360 - k; the
// same values when the library has not made them.
void TableAngle(int k, double* s, double* c) {
    // k must lie between 0 and 360. For k = 90 the angle is 270 degrees, so the sine is -1 and the
    // cosine about 0, whether from the tables or computed.
    const vcDrawState* d = GetDrawState();
    if (d && d->shapeSinTable && d->shapeCosTable) {
        *s = d->shapeSinTable[k];
        *c = d->shapeCosTable[k];
        return;
    }
    const double r = (360 - k) * M_PI / 180.0;
    *s = std::sin(r);
    *c = std::cos(r);
}

// Zero counts as positive here.
bool SameSign(double a, double b) { return (a < 0) == (b < 0); }

}  // namespace

void DecomposeTransform(vcDisplayTransform* t) {
    const double* m = t->matrix;
    // Without off-diagonal parts there is no turn to find, and the fields stay as the caller had
    // them.
    if (m[1] == 0 && m[2] == 0) return;
    // Assumed general until both rows have matched; a matrix that fits no whole-degree turn keeps
    // this.
    t->generalMatrix = 1;
    // The matrix is {s cos a, s sin a, -s sin a, s cos a} for a turn by a.
    bool found = false;
    for (int k = 0; k <= 360 && !found; ++k) {
        double s, c;
        TableAngle(k, &s, &c);
        // The sign test rules out the opposite angle, where both quotients agree but are negative.
        // The comparison is negated so that a NaN from 0 / 0 counts as no match.
        if (!SameSign(c, m[0]) || !(std::fabs(m[0] / c - m[1] / s) <= 0.0001)) continue;
        t->rotationScaleX = m[0] / c;
        found = true;
    }
    if (!found) return;
    found = false;
    for (int k = 0; k <= 360 && !found; ++k) {
        double s, c;
        TableAngle(k, &s, &c);
        if (!SameSign(c, m[3]) || !(std::fabs(m[2] / -s - m[3] / c) <= 0.0001)) continue;
        t->rotationScaleY = m[3] / c;
        found = true;
    }
    // Only a turn with nearly the same scale in both rows is a plain one; scales of 2 and 1.5 stay
    // general.
    if (found && std::fabs(t->rotationScaleX - t->rotationScaleY) <= 0.01) t->generalMatrix = 0;
}

// Scales the first and last pixel and takes the size from their distance, not from the size
// itself. With x = 10, w = 5 and fx = 1.5 the first pixel goes to 15 and the last, 14, to 21, so
// the width is 7. Null outputs are skipped.
void ScaleRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outX, int32_t* outY, int32_t* outW,
               int32_t* outH, double fx, double fy) {
    const int32_t sx = ToInt(std::rint(x * fx)), sy = ToInt(std::rint(y * fy));
    if (outX) *outX = sx;
    if (outY) *outY = sy;
    // The edge is summed in double and the width in 64 bits, so extreme coordinates saturate
    // instead of overflowing.
    if (outW) *outW = Saturate(int64_t(ToInt(std::rint((double(x) + w - 1) * fx))) + 1 - sx);
    if (outH) *outH = Saturate(int64_t(ToInt(std::rint((double(y) + h - 1) * fy))) + 1 - sy);
}

namespace {

// Wider than IsStyleTextKind, as text objects count here too.
bool IsTextKind(int32_t type) {
    return type == OBJTYPE_TEXTOBJECT || type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT;
}

bool IsImageKind(int32_t type) {
    return type == OBJTYPE_BRUSH || type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART ||
           type == OBJTYPE_VIDEO || type == OBJTYPE_ANIM;
}

template <typename T>
T* CopyRecord(const vcLayerPlacement* from) {
    auto* p = static_cast<T*>(AllocHostMem(sizeof(T), 0));
    if (!p) return nullptr;
    *p = *static_cast<const T*>(from);
    // The assignment above is shallow and copies the base's pointers as well.
    ForgetPlacementPictures(p);
    return p;
}

// A new placement of the layer's kind made from its base one, for a new
// rendering; null without memory (or for kinds that render nothing).
vcLayerPlacement* CopyBaseForRender(const vcLayer* layer) {
    // The kind picks the record type, because the placements differ in size and content.
    const vcLayerPlacement* base = layer->basePlacement;
    const int32_t type = layer->objectType;
    if (type == OBJTYPE_ANIM) return CopyRecord<vcImagePlacement>(base);
    if (IsImageKind(type)) {
        auto* p = CopyRecord<vcImagePlacement>(base);
        // The part's offset is cleared in the copy only; RenderObjectOfLayer takes it from the
        // base placement.
        if (p) p->sourceX = p->sourceY = 0;
        return p;
    }
    if (type == OBJTYPE_TEXTOBJECT) return CopyRecord<vcLayerPlacement>(base);
    if (type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT) return CopyTextRecord(base);
    if (type == OBJTYPE_VECTORPATH) return CopyPathRecord(base);
    if (IsShapeKind(type)) {
        auto* p = CopyRecord<vcShapePlacement>(base);
        if (!p || !p->vertices) return p;
        // Two doubles for each vertex: 4 vertices take 64 bytes.
        const size_t bytes = size_t(p->vertexCount) * 2 * sizeof(double);
        auto* vertices = static_cast<double*>(AllocHostMem(bytes, 0));
        if (!vertices) {
            // p->vertices still points to the base's array here, so only the record itself may be
            // freed.
            FreeHostMem(p);
            return nullptr;
        }
        std::memcpy(vertices, p->vertices, bytes);
        p->vertices = vertices;
        return p;
    }
    return nullptr;
}

// The placements a render replaced, freed once it is over unless the layer
// still holds them.
struct vcRetired {
    vcLayerPlacement* placements[3] = {};
    void Add(vcLayerPlacement* p) {
        for (vcLayerPlacement*& slot : placements) {
            // Rendered and display placement may be the same record, and it must be freed only
            // once.
            if (slot == p) return;
            if (!slot) {
                slot = p;
                return;
            }
        }
    }
    void Free(vcState* L, const vcLayer* layer) {
        for (vcLayerPlacement* p : placements)
            if (p && p != layer->basePlacement && p != layer->renderedPlacement && p != layer->displayPlacement)
                FreePlacement(L, layer->objectType, p);
    }
};

// Makes one new placement and draws it. Without LAYERRENDER_DISPLAY it renews the rendered
// placement and, if the display scales its layers, calls itself once more for the display copy;
// with the flag it renews that copy alone. Replaced records go to retired and are not freed here.
vcErrorCode RenderStep(vcState* L, vcLayer* layer, int32_t mode, vcRetired* retired) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    const int32_t type = layer->objectType;
    // A copy, since the display factors must not enter the layer's own transform and
    // RenderLayerObject refuses that one.
    vcDisplayTransform t = layer->transform;
    if (IsTextKind(type)) DecomposeTransform(&t);
    double fx = 1.0, fy = 1.0;
    GetLayerScaleFactors(display, &fx, &fy);
    if (mode & LAYERRENDER_DISPLAY) {
        t.matrix[0] *= fx;
        t.matrix[1] *= fx;
        t.matrix[2] *= fy;
        t.matrix[3] *= fy;
        t.smoothScale = display ? int32_t(display->smoothScale) : 0;
        t.rotationScaleX *= fx;
        t.rotationScaleY *= fy;
        // Unequal factors, such as 1.5 and 1.0, skew a turned picture, so a plain turn with one
        // scale no longer describes it.
        if (!t.generalMatrix && std::fabs(fx - fy) > 0.01) t.generalMatrix = 1;
    }
    vcLayerPlacement* made = CopyBaseForRender(layer);
    // Null means lack of memory only for kinds that can be rendered; for the others there is
    // nothing to do and the step succeeds.
    if (!made) return IsImageKind(type) || IsTextKind(type) || IsShapeKind(type) || type == OBJTYPE_VECTORPATH
                          ? ERR_MEM
                          : 0;
    vcLayerPlacement* const base = layer->basePlacement;
    vcLayerPlacement* const oldRendered = layer->renderedPlacement;
    vcLayerPlacement* const oldDisplay = layer->displayPlacement;

    // A running transition keeps drawing into its pictures.
    made->transitionImage = oldDisplay->transitionImage;
    made->transitionMask = oldDisplay->transitionMask;
    made->transitionAlpha = oldDisplay->transitionAlpha;
    // Cleared in the old record, so that freeing it later does not take the pictures the new one
    // now holds.
    oldDisplay->transitionImage = oldDisplay->transitionMask = oldDisplay->transitionAlpha = nullptr;
    // Undoes the step: the layer gets its old records back and the old display record its
    // transition pictures. They are cleared in the new record before it is freed, or they would go
    // with it.
    auto restore = [&](vcErrorCode err) {
        layer->renderedPlacement = oldRendered;
        layer->displayPlacement = oldDisplay;
        oldDisplay->transitionImage = made->transitionImage;
        oldDisplay->transitionMask = made->transitionMask;
        oldDisplay->transitionAlpha = made->transitionAlpha;
        made->transitionImage = made->transitionMask = made->transitionAlpha = nullptr;
        FreePlacement(L, type, made);
        return err;
    };

    const vcLayerPlacement* previous = nullptr;
    // The geometry comes from the record being replaced. With LAYERRENDER_NOPREVIOUS a display
    // step takes none, and the width in geometry stays -1.
    if (!(mode & LAYERRENDER_DISPLAY)) previous = oldRendered;
    else if (!(mode & LAYERRENDER_NOPREVIOUS)) previous = oldDisplay;
    int32_t geometry[5] = {0, 0, -1, 0, (mode & LAYERRENDER_KEEPSIZE) ? 1 : 0};
    if (previous) {
        geometry[0] = made->screenX = previous->screenX;
        geometry[1] = made->screenY = previous->screenY;
        geometry[2] = made->screenWidth = previous->screenWidth;
        geometry[3] = made->screenHeight = previous->screenHeight;
    }

    // The display pass leaves noClipTransform to TransformClipRegion, while the other pass uses
    // the base's region itself when it is set.
    if (const vcClipRegion* clip = base->clipRegion) {
        if (mode & LAYERRENDER_DISPLAY) {
            made->clipRegion = TransformClipRegion(clip, t.matrix, layer->transform.matrix, 1,
                                                   layer->noClipTransform, layer->anchorX, layer->anchorY, display);
        } else if (layer->noClipTransform) {
            made->clipRegion = base->clipRegion;
        } else {
            made->clipRegion = TransformClipRegion(clip, t.matrix, t.matrix, 0, 0, layer->anchorX, layer->anchorY,
                                                   display);
        }
        if (!made->clipRegion) return restore(ERR_MEM);
    }

    made->x = base->x;
    made->y = base->y;
    made->width = base->width;
    made->height = base->height;
    uint32_t flags = DISPLAYF_RERENDER;
    bool copyDue = false;
    if (mode & LAYERRENDER_DISPLAY) {
        // The display position is derived from the rendered placement, which must therefore be up
        // to date before this pass.
        const vcLayerPlacement* rendered = layer->renderedPlacement;
        if (type == SHAPE_LINE) {
            made->screenX = ToInt(rendered->screenX * fx);
            made->screenY = ToInt(rendered->screenY * fy);
        } else {
            // ToInt cuts the fraction off: x = 101 with fx = 1.5 gives 151.
            made->x = ToInt(rendered->x * fx);
            made->y = ToInt(rendered->y * fy);
        }
        // 64: the screen position of a line stays as set here.
        flags |= 64;
        layer->displayPlacement = made;
    } else {
        if (DisplayScalesLayers(display, GetBGPicState()->currentTarget)) {
            // geometry[4] was filled earlier, so this affects only the display step that follows.
            mode |= LAYERRENDER_KEEPSIZE;
            copyDue = true;
        }
        layer->renderedPlacement = made;
        layer->displayPlacement = made;
    }
    vcErrorCode rendered = RenderLayerObject(L, layer, 0, nullptr, layer->displayPlacement, geometry, &t, flags);
    // Pictures a termination signal cut short are not kept.
    if (!rendered && TerminationSignal()) rendered = ERR_USERABORT;
    if (rendered) return restore(rendered);
    // Retired only after success, because restore needs the old records intact.
    retired->Add(oldDisplay);
    if (!(mode & LAYERRENDER_DISPLAY)) retired->Add(oldRendered);
    if (!copyDue) return 0;
    // The old display record is put back so that the nested step takes its geometry from it. That
    // step carries LAYERRENDER_DISPLAY and so cannot nest again.
    layer->displayPlacement = oldDisplay;
    const vcErrorCode err = RenderStep(L, layer, (mode & LAYERRENDER_KEEPSIZE) + LAYERRENDER_DISPLAY, retired);
    // Without its copy the display shows the rendered picture.
    if (err) layer->displayPlacement = layer->renderedPlacement;
    return err;
}

// The object of the layer shown again by its kind's routine: the record the
// layer holds (a private copy, or an object the script closed meanwhile),
// never what the script's id names now.
vcErrorCode RenderObjectOfLayer(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                                vcLayerPlacement* placement, int32_t* geometry, vcDisplayTransform* transform,
                                uint32_t flags) {
    const int32_t type = layer->objectType;
    const auto* base = static_cast<const vcImagePlacement*>(layer->basePlacement);
    if (IsImageKind(type)) {
        const bool anim = type == OBJTYPE_ANIM;
        // Only a rerender draws into the layer itself; otherwise no layer is passed on.
        vcLayer* target = (flags & DISPLAYF_RERENDER) ? layer : nullptr;
        // Position comes from the new placement, but size and part come from the base, since the
        // transform does the scaling. Animations pass a frame and no part offset, the other image
        // kinds the reverse.
        return DisplayImageObject(L, {.layer = target, .replacePosition = position, .dirtyRect = geometry,
                                      .objectType = type, .objectId = layer->objectId, .bitmap = image,
                                      .frame = anim ? base->frame : 0, .srcX = anim ? 0 : base->sourceX,
                                      .srcY = anim ? 0 : base->sourceY, .x = placement->x, .y = placement->y,
                                      .width = base->width, .height = base->height, .transform = transform,
                                      .flags = flags});
    }
    // Other kinds have no use for the picture, but it was handed over with the call and is freed
    // here.
    if (image) FreeColorBitMap(image);
    if (IsShapeKind(type))
        return RenderShapeLayerObject(L, layer, static_cast<vcShapePlacement*>(placement), geometry, position,
                                      transform, flags);
    if (type == OBJTYPE_VECTORPATH)
        return RenderPathLayerObject(L, layer, placement, geometry, position, transform, flags);
    if (IsTextKind(type))
        return GetTextLayerService()->renderLayer(L, layer, placement, geometry, position, transform, flags);
    return 0;
}

}  // namespace

vcErrorCode RenderLayerTransform(vcState* L, vcLayer* layer, int32_t mode) {
    vcRetired retired;
    const vcErrorCode err = RenderStep(L, layer, mode, &retired);
    // Runs after failures too; records the layer got back are recognised and kept.
    retired.Free(L, layer);
    // New placements, or the old ones back.
    NoteLayerGeometry(layer);
    return err;
}

vcErrorCode RenderLayerObject(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                              vcLayerPlacement* placement, int32_t* geometry, vcDisplayTransform* transform,
                              uint32_t flags) {
    // Callers pass a copy, as RenderStep does. Given the layer's own transform, the call prints a
    // message, draws nothing and returns 0.
    if (transform == &layer->transform) {
        std::fputs("ERROR! LT MUST BE INDEPENDENT OF THE LAYER!\n", stdout);
        return 0;
    }
    const vcErrorCode err = RenderObjectOfLayer(L, layer, position, image, placement, geometry, transform, flags);
    // Drawn anew in place: its picture may have another size.
    if (flags & DISPLAYF_RERENDER) NoteLayerGeometry(layer);
    return err;
}

// Renews just the display copy from the existing rendered placement.
vcErrorCode RerenderLayer(vcState* L, vcLayer* layer) {
    return RenderLayerTransform(L, layer, LAYERRENDER_DISPLAY | LAYERRENDER_KEEPSIZE);
}

// Redraws the display copies of a background picture's layers. RenderStep reads display and target
// from the global state, so both are switched for the loop and put back afterwards, also after an
// error, which ends the loop and leaves the later layers as they were.
vcErrorCode RebuildDisplayLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic) {
    vcDisplayListState* displays = GetDisplayListState();
    vcBGPicState* bgpics = GetBGPicState();
    vcDisplay* const savedDisplay = displays->currentDisplay;
    vcBGPic* const savedTarget = bgpics->currentTarget;
    displays->currentDisplay = display;
    bgpics->currentTarget = bgpic;
    vcErrorCode err = 0;
    for (vcLayer* l = bgpic->layers.head; l && !err; l = l->next) err = RerenderLayer(L, l);
    displays->currentDisplay = savedDisplay;
    bgpics->currentTarget = savedTarget;
    return err;
}

// Drops the scaled display copies, so that each layer shows its rendered placement again. A
// failure to set up the buffers returns before any layer is touched.
vcErrorCode SetBGPicBitMaps(vcState* L, vcDisplay* display, vcBGPic* bgpic, int reinitBuffers) {
    ResetBGPicBitMaps(bgpic);
    if (reinitBuffers)
        if (vcErrorCode err = InitDisplayBGBuffers(display, bgpic)) return err;
    for (vcLayer* l = bgpic->layers.head; l; l = l->next) {
        vcLayerPlacement* copy = l->displayPlacement;
        // A layer without a separate copy is skipped; freeing here would destroy its rendered
        // placement.
        if (copy == l->renderedPlacement) continue;
        // Noted now, because the copy is gone by the time these are needed.
        const bool hadTransition = copy->transitionImage, hadMask = copy->transitionMask,
                   hadAlpha = copy->transitionAlpha;
        // The layer is switched over before the copy is freed, so it does not point to a freed
        // record.
        l->displayPlacement = l->renderedPlacement;
        NoteLayerGeometry(l);
        FreePlacement(L, l->objectType, copy);
        // A layer in use by an asynchronous draw gets the event instead, and its transition
        // pictures are not made anew here.
        if (IsLayerUsedByAsyncDraw(l)) {
            BroadcastAsyncDrawEvent(1, l);
            continue;
        }
        if (!hadTransition) continue;
        // The transition goes on at the unscaled size.
        vcLayerPlacement* p = l->renderedPlacement;
        FreePictureTriple(&p->transitionImage, &p->transitionMask, &p->transitionAlpha);
        // Sized by the rendered placement's screen size. A mask or an alpha channel is added only
        // if the picture could be allocated and the old copy had one, the mask taking precedence.
        p->transitionImage = AllocColorBitMap(p->screenWidth, p->screenHeight, 0, nullptr);
        if (p->transitionImage && hadMask)
            p->transitionMask = AllocMask(p->transitionImage, p->screenWidth, p->screenHeight, 1, nullptr, 0);
        else if (p->transitionImage && hadAlpha)
            p->transitionAlpha = AllocAlphaChannel(p->screenWidth, p->screenHeight, 1, nullptr, 0);
    }
    return 0;
}

namespace {
// Adding a layer under a transform renders it, and showing a picture
// rebuilds a display's layers, through these.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->renderLayerTransform = RenderLayerTransform,
                                              GetLayerOperations()->rebuildDisplayLayers = RebuildDisplayLayers,
                                              GetLayerOperations()->setBGPicBitMaps = SetBGPicBitMaps, true);
}  // namespace
