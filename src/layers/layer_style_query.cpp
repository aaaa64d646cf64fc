// GetLayerStyle's table: the same vocabulary SetLayerStyle reads.
#include "layers/layer_style_query.h"

#include "brush/draw/shape_job.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "layers/layer_draw_style.h"
#include "layers/layer_style_text.h"
#include "scene/layer_list.h"
#include "surface/clip_region.h"
#include "text/vector/path_layers.h"

namespace {

// The cast holds because PushLayerStyle calls this for image kinds alone.
void PushImageFields(vcState* L, const vcLayer* layer) {
    const auto* p = static_cast<const vcImagePlacement*>(layer->basePlacement);
    SetTableFieldObjectId(L, "id", layer->objectId);
    switch (layer->objectType) {
    // The stored frame counts from 0 and the script's from 1, the reverse of what ReadImageKeys
    // does.
    case OBJTYPE_ANIM: SetTableFieldInt(L, "frame", p->frame + 1); break;
    case OBJTYPE_TEXTOBJECT: break;
    default:
        SetTableFieldInt(L, "partx", p->sourceX);
        SetTableFieldInt(L, "party", p->sourceY);
        SetTableFieldInt(L, "partwidth", p->width);
        SetTableFieldInt(L, "partheight", p->height);
    }
}

void PushShapeFields(vcState* L, const vcLayer* layer) {
    const auto* s = static_cast<const vcShapePlacement*>(layer->basePlacement);
    SetTableFieldUInt(L, "color", s->color);
    PushDrawStyleFields(L, &s->style);
    switch (layer->objectType) {
    case SHAPE_BOX: {
        SetTableFieldInt(L, "sizex", s->width);
        SetTableFieldInt(L, "sizey", s->height);
        const int32_t* c = s->corners;
        // Four equal corners are reported as one level: 10, 10, 10, 10 gives roundlevel 10, while
        // 10, 0, 10, 10 gives the four corner keys and no roundlevel.
        if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3]) {
            SetTableFieldInt(L, "roundlevel", c[0]);
        } else {
            static const char* const kCorners[] = {"cornera", "cornerb", "cornerc", "cornerd"};
            for (int i = 0; i < 4; ++i) SetTableFieldInt(L, kCorners[i], c[i]);
        }
        break;
    }
    // One radius is enough, as the radius key sets both to the same value.
    case SHAPE_CIRCLE: SetTableFieldInt(L, "radius", s->radiusX); break;
    case SHAPE_ARC:
        SetTableFieldInt(L, "startangle", s->startAngle);
        SetTableFieldInt(L, "endangle", s->endAngle);
        SetTableFieldInt(L, "clockwise", s->clockwise);
        // An arc has the radii of an ellipse besides its angles and clockwise flag.
        [[fallthrough]];
    case SHAPE_ELLIPSE:
        SetTableFieldInt(L, "radiusa", s->radiusX);
        SetTableFieldInt(L, "radiusb", s->radiusY);
        break;
    case SHAPE_LINE:
        SetTableFieldInt(L, "thickness", s->thickness);
        SetTableFieldInt(L, "x1", s->x1);
        SetTableFieldInt(L, "y1", s->y1);
        SetTableFieldInt(L, "x2", s->x2);
        SetTableFieldInt(L, "y2", s->y2);
        break;
    case SHAPE_POLYGON:
        PushString(L, "vertices");
        NewTable(L);
        // Each vertex takes two numbers in one flat table indexed from 0, so a triangle fills
        // indices 0 to 5.
        for (int32_t i = 0; i < 2 * s->vertexCount; ++i) {
            PushNumber(L, s->vertices[i]);
            SetTableIndexRaw(L, -2, i);
        }
        // At this point the stack holds the style table, the key and the new table. This stores
        // the pair and leaves the style table on top again.
        SetTableRaw(L, -3);
        SetTableFieldInt(L, "numvertices", s->vertexCount);
        break;
    default: break;
    }
}

void PushTransformFields(vcState* L, const vcLayer* layer) {
    const vcDisplayTransform& t = layer->transform;
    SetTableFieldInt(L, "width", t.width);
    SetTableFieldInt(L, "height", t.height);
    SetTableFieldNumber(L, "rotate", t.rotate);
    SetTableFieldNumber(L, "scalex", t.scaleX);
    SetTableFieldNumber(L, "scaley", t.scaleY);
    SetTableFieldNumber(L, "anchorx", layer->anchorX);
    SetTableFieldNumber(L, "anchory", layer->anchorY);
    SetTableFieldInt(L, "smoothscale", t.smoothScale);
    static const double kIdentity[4] = {1, 0, 0, 1};
    // A scale, size or rotate key clears isExplicit but leaves the old matrix in explicitMatrix,
    // so the flag has to be tested before those numbers are used.
    const double* m = t.isExplicit ? t.explicitMatrix : kIdentity;
    PushString(L, "transform");
    NewTable(L);
    for (int i = 0; i < 4; ++i) {
        PushNumber(L, m[i]);
        SetTableIndexRaw(L, -2, i);
    }
    SetTableRaw(L, -3);
}

void PushLookFields(vcState* L, const vcLayer* layer) {
    SetTableFieldInt(L, "transparency", layer->transparency);
    const vcLayerFilter& tint = layer->filters[LAYERFILTER_TINT];
    // A tint that is switched off is reported as 0, even if its slot still holds a level. The
    // colour is reported either way.
    SetTableFieldInt(L, "tint", tint.enabled ? tint.intArgs[1] : 0);
    SetTableFieldUInt(L, "tintcolor", uint32_t(tint.intArgs[0]));
    SetTableFieldInt(L, "hidden", layer->hidden);
    const vcClipRegion* clip = layer->basePlacement->clipRegion;
    // A layer without a region reports -1, the value that ReadImmediateKeys takes as the order to
    // remove one.
    if (clip) SetTableFieldObjectId(L, "clipregion", GetObjectHeaderId(clip));
    else SetTableFieldInt(L, "clipregion", -1);
    const vcShadowOptions& s = layer->shadow;
    SetTableFieldInt(L, "shadow", s.enabled);
    // The shadow's details are left out while it is off; the border's are written in both cases.
    if (s.enabled) {
        SetTableFieldUInt(L, "shadowcolor", s.color);
        SetTableFieldInt(L, "shadowdir", s.direction);
        SetTableFieldInt(L, "shadowsize", s.size);
        SetTableFieldNumber(L, "shadowradius", s.radius);
        SetTableFieldNumber(L, "shadowsigma", s.sigma);
    }
    const vcBorderOptions& b = layer->border;
    SetTableFieldInt(L, "border", b.enabled);
    SetTableFieldUInt(L, "bordercolor", b.color);
    SetTableFieldInt(L, "bordersize", b.size);
    // The same size goes out under three names and the colour under two, since the style keys
    // accept each of them.
    SetTableFieldInt(L, "outlinethickness", b.size);
    SetTableFieldUInt(L, "edgecolor", b.color);
    SetTableFieldInt(L, "edgesize", b.size);
    PushString(L, "filters");
    // Must leave exactly one value on the stack, or the store that follows would not find the key
    // and the table in their places.
    PushLayerFilterList(L, layer->filters);
    SetTableRaw(L, -3);
}

}  // namespace

// Leaves the new style table on top of the stack. The helpers write to the table on top, so each
// must leave the stack as it found it.
void PushLayerStyle(vcState* L, const vcLayer* layer, int position) {
    NewTable(L);
    const int32_t type = layer->objectType;
    switch (type) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART:
    case OBJTYPE_BGPICPART:
    case OBJTYPE_VIDEO:
    case OBJTYPE_ANIM:
    case OBJTYPE_TEXTOBJECT: PushImageFields(L, layer); break;
    case OBJTYPE_VECTORPATH: PushPathLayerFields(L, layer); break;
    case OBJTYPE_TEXTOUT:
    case OBJTYPE_PRINT: PushTextStyleFields(L, layer); break;
    // A kind that matches nothing here still gets the common fields below.
    default:
        if (IsShapeKind(type)) PushShapeFields(L, layer);
        break;
    }
    SetTableFieldInt(L, "type", type);
    // The position comes from the base placement, not from the rendered or display one.
    SetTableFieldInt(L, "x", layer->basePlacement->x);
    SetTableFieldInt(L, "y", layer->basePlacement->y);
    PushTransformFields(L, layer);
    PushLookFields(L, layer);
    SetTableFieldString(L, "group", layer->groupName);
    // A layer without a name reports an empty string, so the field is present in either case.
    SetTableFieldString(L, "name", layer->name ? layer->name : "");
    SetTableFieldInt(L, "z", position);
}
