/*
 * Keeps the drawing job of a path layer (items, style, colour and engine), renders it, makes its
 * border and reports its fields. Placements from NewPathPlacement own a copied job, which
 * FreePathPlacementData releases, while the render functions work on local jobs that borrow the
 * items. RenderPathLayerBorder calls RenderPathLayer for a widened stroke and then positions the
 * resulting pictures. Jobs are read from layer->basePlacement by an unchecked cast, so the layer
 * must really hold a path.
 */
#include "text/vector/path_layers.h"

#include <algorithm>
#include <cstring>

#include "brush/display_object.h"
#include "brush/draw/draw_style.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "layers/layer_copies.h"
#include "layers/layer_draw_style.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/layer_area.h"
#include "surface/display.h"
#include "text/vector/vector_paths.h"

// Returns null when either the record or the copy of the job cannot be allocated; nothing is left
// behind then.
vcPathPlacement* NewPathPlacement(const vcPathJob* job) {
    auto* p = static_cast<vcPathPlacement*>(AllocHostMem(sizeof(vcPathPlacement), 1));
    if (!p) return nullptr;
    if (!CopyPathJob(&p->job, job)) {
        FreeHostMem(p);
        return nullptr;
    }
    return p;
}

vcLayerPlacement* CopyPathPlacement(const vcLayerPlacement* record) {
    const auto* from = static_cast<const vcPathPlacement*>(record);
    vcPathPlacement* p = NewPathPlacement(&from->job);
    if (!p) return nullptr;
    // The whole-record assignment overwrites the job just copied with the source's pointers.
    // Saving and restoring it keeps the two records from sharing, and later freeing, the same
    // data.
    const vcPathJob job = p->job;
    *p = *from;
    p->job = job;
    // The assignment also brought over the source's picture fields, which the copy must not share.
    ForgetPlacementPictures(p);
    return p;
}

// Releases what the job holds, not the placement record itself.
void FreePathPlacementData(vcLayerPlacement* placement) {
    FreePathJob(&static_cast<vcPathPlacement*>(placement)->job);
}

vcErrorCode RenderPathLayerObject(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* area,
                                  int32_t position, vcDisplayTransform* transform, uint32_t flags) {
    auto* p = static_cast<vcPathPlacement*>(layer->basePlacement);
    vcPathJob job = p->job;  // the renderer may change its style
    // With this flag the layer's path is looked up again and its live items replace the stored
    // ones for this call. They are borrowed, and the stored job stays unchanged. The flag is
    // removed before RenderVectorPath, as it is dealt with here.
    if (flags & PATHRENDER_NEWPATH) {
        vcVectorPath* path = nullptr;
        if (vcErrorCode err = FindVectorPathById(layer->objectId, &path)) return err;
        job.items = path->items;
        job.capacity = path->items ? path->writeOffset + 4 : 0;
    }
    const vcPathLayerRef ref{layer, area, position};
    return RenderVectorPath(L, &ref, placement->x, placement->y, &job, transform, nullptr,
                            flags & ~PATHRENDER_NEWPATH, nullptr, 0);
}

vcErrorCode RenderPathLayer(vcState* L, vcLayer* layer, const vcPathJob* job, uint32_t colour, int32_t width,
                            vcPathResult* out) {
    vcDisplayTransform t = layer->transform;
    double fx = 1.0, fy = 1.0;
    GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &fx, &fy);
    t.matrix[0] *= fx;
    t.matrix[1] *= fx;
    t.matrix[2] *= fy;
    t.matrix[3] *= fy;
    // The border is rendered at position 0, 0 without an anchor; RenderPathLayerBorder works out
    // the placement afterwards.
    t.anchorX = t.anchorY = 0;
    vcPathJob outline = *job;
    outline.colour = colour;
    // A stroke is centred on the outline, so only half of it shows outside. A border of 3 needs a
    // line width of 6, and the 64-bit product is capped before it is narrowed.
    outline.style.drawStyle.lineWidth = int32_t(std::min<int64_t>(2 * int64_t(width), INT32_MAX));
    outline.style.drawStyle.fillStyle = FILLNONE;
    outline.style.drawStyle.formStyle &= ~uint32_t(FORMSTYLE_SHADOW | FORMSTYLE_EDGE);
    *out = vcPathResult{};
    // This asks the original job, because the outline copy has just been set to FILLNONE.
    out->addFill = job->style.drawStyle.fillStyle != int32_t(FILLNONE);
    vcLayerOptions options;
    InitLayerOptions(&options);
    return RenderVectorPath(L, nullptr, 0, 0, &outline, &t, &options, 0, out, 0);
}

vcErrorCode RenderPathLayerBorder(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t colour,
                                  int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                                  vcBitMap** image, vcBitMap** mask, vcBitMap** alpha) {
    const auto* base = static_cast<const vcPathPlacement*>(layer->basePlacement);
    vcPathResult r{};
    // On an error the output arguments are left untouched.
    if (vcErrorCode err = RenderPathLayer(L, layer, &base->job, colour, size, &r)) return err;
    // The path's picture lies at the draw position plus its own offset.
    *x = int32_t(std::clamp<int64_t>(int64_t(placement->screenX) - placement->x - r.offsetX, INT32_MIN, INT32_MAX));
    *y = int32_t(std::clamp<int64_t>(int64_t(placement->screenY) - placement->y - r.offsetY, INT32_MIN, INT32_MAX));
    *width = r.width;
    *height = r.height;
    *image = r.bitmap;
    *mask = nullptr;
    *alpha = r.alpha;
    return 0;
}

// The pointer leads into the layer's own placement, so it is valid only as long as that is.
const vcPathJob* GetPathLayerJob(const vcLayer* layer) {
    return &static_cast<const vcPathPlacement*>(layer->basePlacement)->job;
}

vcLayerPlacement* PreparePathStyleRecord(const vcLayer* layer, vcObjectId id, const vcVectorSettings* settings,
                                         const vcDrawStyle* style, uint32_t colour, vcPluginInfo* engine) {
    // One static record serves every call, so a result lasts only until the next one. Its items
    // are borrowed from the layer and must not be freed through it.
    static vcPathPlacement record;
    record = vcPathPlacement{};
    // Other layer types have no path job to read, so their record keeps null items.
    if (layer->objectType == OBJTYPE_VECTORPATH) {
        record.job.items = GetPathLayerJob(layer)->items;
        record.job.capacity = GetPathLayerJob(layer)->capacity;
    }
    record.job.style.settings = *settings;
    record.job.style.drawStyle = *style;
    record.job.colour = colour;
    record.job.engine = engine;
    record.job.id = id;
    return &record;
}

void PushPathLayerFields(vcState* L, const vcLayer* layer) {
    const vcPathJob* job = GetPathLayerJob(layer);
    const vcVectorSettings& s = job->style.settings;
    SetTableFieldObjectId(L, "id", layer->objectId);
    SetTableFieldUInt(L, "color", job->colour);
    PushDrawStyleFields(L, &job->style.drawStyle);
    SetTableFieldInt(L, "linejoin", s.lineJoin);
    SetTableFieldInt(L, "linecap", s.lineCap);
    SetTableFieldInt(L, "fillrule", s.fillRule);
    SetTableFieldNumber(L, "dashoffset", s.dashOffset);
    SetTableFieldNumber(L, "miterlimit", s.miterLimit);
    char name[PLUGIN_NAME_SIZE];
    GetVectorEngineName(job->engine, name, sizeof name);
    SetTableFieldString(L, "vectorengine", name);
    PushString(L, "dashes");
    NewTable(L);
    // A null dash array gives an empty table, whatever the count says; entries are indexed from 0.
    for (int32_t i = 0; s.dashArray && i < s.dashCount; ++i) {
        PushNumber(L, s.dashArray[i]);
        SetTableIndexRaw(L, -2, i);
    }
    SetTableRaw(L, -3);
}

// Both must hold: a filled path of the same colour gives 0.
int IsPathOutlineOfColor(const vcLayer* layer, uint32_t colour) {
    const auto* p = static_cast<const vcPathPlacement*>(layer->basePlacement);
    return p->job.style.drawStyle.fillStyle == int32_t(FILLNONE) && p->job.colour == colour;
}
