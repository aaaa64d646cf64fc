// The keys that change what a layer shows: its kind, its object, the anim
// frame, the part shown and the shape's geometry and drawing style.
#include <algorithm>
#include <cstring>

#include "brush/brush.h"
#include "brush/draw/draw_style.h"
#include "brush/draw/shape_cores.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "layers/layer_draw_style.h"
#include "layers/layer_style.h"
#include "layers/layer_style_scratch.h"
#include "layers/layer_style_text.h"
#include "layers/layer_style_work.h"
#include "media/anim/anim_list.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "scene/bgpic.h"
#include "text/text_object_find.h"

namespace {

// The kinds handled through a vcImagePlacement and ReadImageKeys.
bool IsImageKind(int32_t type) {
    return type == OBJTYPE_BRUSH || type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART ||
           type == OBJTYPE_VIDEO || type == OBJTYPE_ANIM || type == OBJTYPE_TEXTOBJECT;
}

// The image kinds that take the part keys. Anims and text objects are left out, so partx and its
// companions are ignored for them.
bool IsPartKind(int32_t type) {
    return type == OBJTYPE_BRUSH || type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART ||
           type == OBJTYPE_VIDEO;
}

bool IsKnownKind(int32_t type) {
    return IsImageKind(type) || IsShapeKind(type) || IsStyleTextKind(type) || type == OBJTYPE_VECTORPATH;
}

// Looks up the value itself, so a key whose value is nil counts as absent. The pushed key is
// replaced by its value, which is then dropped, leaving the stack as it was. The type of the value
// is not checked.
bool Has(vcStyleWork* w, const char* key) {
    if (!StyleHas(w, key)) return false;
    PushString(w->L, key);
    GetTable(w->L, w->table);
    const bool present = GetValueType(w->L, -1) != VMT_NIL;
    SetStackTop(w->L, -2);
    return present;
}

constexpr vcStyleKeySet kDrawStyleKeys({"formstyle", "formstyleclear", "fillstyle", "gradientstyle",
                                         "gradientangle", "gradientstartcolor", "gradientendcolor",
                                         "gradientcenterx", "gradientcentery", "gradientbalance", "gradientborder",
                                         "gradientcolors", "texturebrush", "texturex", "texturey"});

// The size of the object an image layer shows. The layer's own object may
// be one the script freed (flags FIND_DEFERRED); another id never finds
// such a record (flags 0).
vcErrorCode ObjectSize(vcStyleWork* w, uint32_t flags, int32_t* width, int32_t* height) {
    // Id and kind come from the working copy, so both must be stored there before the call.
    const vcObjectId id = w->copy.objectId;
    switch (w->copy.objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: {
        vcBrush* brush = nullptr;
        if (vcErrorCode err = FindBrushById(w->L, id, &brush, flags)) return err;
        *width = brush->width;
        *height = brush->height;
        return 0;
    }
    case OBJTYPE_BGPICPART: {
        vcBGPic* bgpic = nullptr;
        if (vcErrorCode err = FindBGPicById(w->L, id, &bgpic, flags)) return err;
        *width = bgpic->width;
        *height = bgpic->height;
        return 0;
    }
    case OBJTYPE_ANIM: {
        vcAnim* anim = nullptr;
        if (vcErrorCode err = FindAnimById(w->L, id, &anim, flags)) return err;
        *width = anim->width;
        *height = anim->height;
        // The frame key needs the count, so it is kept from this lookup to spare a second one.
        w->frameCount = anim->frameCount;
        return 0;
    }
    case OBJTYPE_TEXTOBJECT: {
        vcTextObject* text = nullptr;
        if (vcErrorCode err = FindTextObjectById(w->L, id, &text, flags)) return err;
        *width = text->baseWidth;
        *height = text->baseHeight;
        return 0;
    }
    // Kinds without a lookup here, such as video, report 0 by 0 and no error.
    default: *width = *height = 0; return 0;
    }
}

uint32_t FreeBitOf(int32_t type) {
    switch (type) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: return STYLEFREE_BRUSH;
    case OBJTYPE_BGPICPART: return STYLEFREE_BGPIC;
    case OBJTYPE_ANIM: return STYLEFREE_ANIM;
    case OBJTYPE_TEXTOBJECT: return STYLEFREE_TEXTOBJECT;
    default: return 0;
    }
}

// "type": a new kind keeps the position; what it needs to show must be in
// the same table.
vcErrorCode ChangeKind(vcStyleWork* w, int32_t type) {
    // The old kind decides what carries over: placement data survives a change within the same
    // family and starts fresh when the layer comes from another one.
    const int32_t old = w->copy.objectType;
    // No layer can be turned into a video. One that already is a video does not get here, because
    // ReadStyleKindKeys calls this just for a different type.
    if (type == OBJTYPE_VIDEO || !IsKnownKind(type)) return ERR_WRONGUSAGE;
    w->rebuild = true;
    w->copy.objectType = type;
    if (IsImageKind(type) || type == OBJTYPE_VECTORPATH) {
        // Here the id is merely required to be there; its value is read later by the reader of the
        // new kind.
        if (!Has(w, "id")) return ERR_MISSINGPARAMTR;
        if (!IsImageKind(old)) w->image = vcImagePlacement{};
    }
    if (IsStyleTextKind(type)) return StartTextKind(w, old);
    if (IsShapeKind(type)) {
        // A layer that was no shape starts with the current draw style. A change from one shape to
        // another keeps colour, style and geometry.
        if (!IsShapeKind(old)) {
            w->shape = vcShapePlacement{};
            w->shape.style = *GetDrawStyle();
        }
        // Round kinds keep their radii.
        const bool round = old == SHAPE_ARC || old == SHAPE_ELLIPSE || old == SHAPE_CIRCLE;
        // A circle stores its radius in both radiusX and radiusY, so a circle of radius 50 can
        // become an ellipse without radius keys and is then 50 by 50. An arc still needs both its
        // angles, whatever the layer was before.
        const bool radii = round || (Has(w, "radiusa") && Has(w, "radiusb"));
        bool missing = false;
        switch (type) {
        case SHAPE_CIRCLE: missing = !round && !Has(w, "radius"); break;
        case SHAPE_ELLIPSE: missing = !radii; break;
        case SHAPE_ARC: missing = !radii || !Has(w, "startangle") || !Has(w, "endangle"); break;
        case SHAPE_POLYGON: missing = !Has(w, "vertices"); break;
        default: break;
        }
        if (missing) return ERR_MISSINGPARAMTR;
    }
    if (type == OBJTYPE_VECTORPATH) return StartPathKind(w, old);
    return 0;
}

// Order matters: the id is read first because it can set the frame count and the default part
// size, which the frame and part keys then use or override.
vcErrorCode ReadImageKeys(vcStyleWork* w) {
    const int32_t type = w->copy.objectType;
    vcObjectId id{};
    // The id of a video layer is not read, so its object stays the same.
    if (type != OBJTYPE_VIDEO && IsImageKind(type) && StyleObjectId(w, "id", &id)) {
        w->rebuild = true;
        *w->freeKinds |= FreeBitOf(type);
        // Stored before ObjectSize is called, since that function takes the id from the copy.
        w->copy.objectId = w->copy.shownId = id;
        int32_t width = 0, height = 0;
        // The layer's own id given back (its style read and set again) is
        // what the layer holds; any other id is the script's.
        const bool own = w->layer && id == w->layer->objectId;
        if (vcErrorCode err = ObjectSize(w, own ? uint32_t(FIND_DEFERRED) : 0u, &width, &height)) return err;
        if (type == OBJTYPE_ANIM) {
            // A new anim starts at its first frame; a frame key in the same table is applied
            // afterwards.
            w->image.frame = 0;
        } else if (type == OBJTYPE_BRUSH || w->image.width <= 0 || w->image.height <= 0) {
            // A new brush is shown whole; a part without a size shows all.
            w->image.width = width;
            w->image.height = height;
        }
    }
    if (type == OBJTYPE_ANIM) {
        int32_t frame = 0;
        if (StyleInt(w, "frame", &frame)) {
            int32_t count = w->frameCount;
            // The count is known if the id was read just now. Otherwise the layer's present anim
            // is looked up, with FIND_DEFERRED because the script may have freed it.
            if (count <= 0) {
                int32_t width, height;
                if (vcErrorCode err = ObjectSize(w, FIND_DEFERRED, &width, &height)) return err;
                count = w->frameCount;
            }
            const int32_t current = w->image.frame;
            // Frames count from 1 in the table and from 0 in the placement. 0 asks for the next
            // frame and wraps: with 5 frames, a stored 2 gives 4 and is stored as 3, while a
            // stored 4 gives 1 and is stored as 0. -1 asks for the last frame.
            if (frame == 0) frame = current + 1 >= count ? 1 : current + 2;
            else if (frame == -1) frame = count;
            else if (frame < 1 || frame > count) return ERR_ANIMFRAME;
            w->image.frame = frame - 1;
            w->rebuild = true;
        }
    }
    if (IsPartKind(type)) {
        // Every key is read: no short cut past the first one found.
        bool part = StyleInt(w, "partx", &w->image.sourceX);
        part |= StyleInt(w, "party", &w->image.sourceY);
        part |= StyleInt(w, "partwidth", &w->image.width);
        part |= StyleInt(w, "partheight", &w->image.height);
        if (part) {
            w->rebuild = true;
            // With a part key the layer no longer shows the whole brush, so its kind changes along
            // with it.
            if (type == OBJTYPE_BRUSH) w->copy.objectType = OBJTYPE_BRUSHPART;
        }
    }
    return 0;
}

// The polygon's vertices into the scratch slot; the box's origin becomes
// the position and its size the layer's.
vcErrorCode ReadVertices(vcStyleWork* w) {
    vcState* L = w->L;
    if (!StyleHas(w, "vertices")) return 0;
    PushString(L, "vertices");
    GetTable(L, w->table);
    if (GetValueType(L, -1) == VMT_NIL) {
        SetStackTop(L, -2);
        return 0;
    }
    int32_t count = 0, width = 0, height = 0, minX = 0, minY = 0;
    double* buffer = nullptr;
    // The vertex table is on top of the stack, so its absolute index is the stack top.
    const vcErrorCode err = ReadPolygonVertices(L, GetStackTop(L), 0, &count, &buffer, &width, &height, &minX, &minY);
    // Dropped before the error test, so the stack is balanced on both ways out. On an error the
    // shape keeps its former vertices.
    SetStackTop(L, -2);
    if (err) return err;
    KeepStyleScratch(STYLESCRATCH_POINTS, buffer);
    w->shape.vertices = buffer;
    w->shape.vertexCount = count;
    w->shape.width = width;
    w->shape.height = height;
    w->x = minX;
    w->y = minY;
    // Kept apart from w->x and w->y, because ReadPositionKeys overwrites those and needs the
    // minimums to do it.
    w->vertexMinX = minX;
    w->vertexMinY = minY;
    w->verticesGiven = true;
    w->rebuild = true;
    return 0;
}

// Changes to colour, style or geometry ask for a rebuild, while changes that touch just the
// layer's own options ask for a redraw.
vcErrorCode ReadShapeKeys(vcStyleWork* w) {
    vcState* L = w->L;
    const int t = w->table;
    const int32_t type = w->copy.objectType;
    vcShapePlacement& s = w->shape;
    // Saved before the key overwrites it, since RecolourOutlineBorder is given both the old and
    // the new colour.
    const uint32_t oldColour = s.color;
    bool changed = StyleUInt(w, "color", &s.color);
    if (changed && RecolourOutlineBorder(&w->copy, &s.style, oldColour, s.color)) w->redraw = true;
    int styleChanged = 0, layerChanged = 0;
    if (StyleHasAny(w, kDrawStyleKeys)) {
        if (vcErrorCode err = ParseLayerDrawStyle(L, &w->copy, t, &s.style, &styleChanged, &layerChanged))
            return err;
        ValidateDrawStyle(&s.style);
    }
    changed = changed || styleChanged;
    if (layerChanged) w->redraw = true;
    switch (type) {
    case SHAPE_BOX: {
        changed |= StyleInt(w, "sizex", &s.width);
        changed |= StyleInt(w, "sizey", &s.height);
        int32_t level = 0;
        // Read before the single corners, so those win: roundlevel 10 with cornerb 0 gives 10, 0,
        // 10, 10.
        if (StyleInt(w, "roundlevel", &level)) {
            std::fill(s.corners, s.corners + 4, level);
            changed = true;
        }
        static const char* const kCorners[] = {"cornera", "cornerb", "cornerc", "cornerd"};
        for (int i = 0; i < 4; ++i) changed |= StyleInt(w, kCorners[i], &s.corners[i]);
        break;
    }
    case SHAPE_CIRCLE: {
        int32_t radius = 0;
        if (StyleInt(w, "radius", &radius)) {
            s.radiusX = s.radiusY = radius;
            changed = true;
        }
        break;
    }
    case SHAPE_ELLIPSE:
    case SHAPE_ARC:
        changed |= StyleInt(w, "radiusa", &s.radiusX);
        changed |= StyleInt(w, "radiusb", &s.radiusY);
        if (type == SHAPE_ARC) {
            changed |= StyleInt(w, "startangle", &s.startAngle);
            changed |= StyleInt(w, "endangle", &s.endAngle);
            changed |= StyleInt(w, "clockwise", &s.clockwise);
        }
        break;
    case SHAPE_LINE: {
        // End points that are not in the table keep their stored values, and the box is taken from
        // the mix. From 50,80 to 20,100 the position becomes 20,80.
        bool ends = StyleInt(w, "x1", &s.x1);
        ends |= StyleInt(w, "y1", &s.y1);
        ends |= StyleInt(w, "x2", &s.x2);
        ends |= StyleInt(w, "y2", &s.y2);
        if (ends) {
            // The line's box follows its end points.
            w->x = std::min(s.x1, s.x2);
            w->y = std::min(s.y1, s.y2);
            w->lineEndsGiven = true;
        }
        changed = changed || ends;
        changed |= StyleInt(w, "thickness", &s.thickness);
        break;
    }
    case SHAPE_POLYGON:
        // ReadVertices asks for the rebuild itself, so changed is not touched here.
        if (vcErrorCode err = ReadVertices(w)) return err;
        break;
    default: break;
    }
    if (changed) w->rebuild = true;
    return 0;
}

}  // namespace

// The type is handled first and the kind then read back from the copy, so the other keys are read
// as those of the new kind. One reader runs per call; keys belonging to other kinds are ignored.
vcErrorCode ReadStyleKindKeys(vcStyleWork* w) {
    int32_t type = 0;
    if (StyleInt(w, "type", &type) && type != w->copy.objectType)
        if (vcErrorCode err = ChangeKind(w, type)) return err;
    const int32_t kind = w->copy.objectType;
    if (IsImageKind(kind)) return ReadImageKeys(w);
    if (IsShapeKind(kind)) return ReadShapeKeys(w);
    if (IsStyleTextKind(kind)) return ReadTextKindKeys(w);
    if (kind == OBJTYPE_VECTORPATH) return ReadPathKindKeys(w);
    return 0;
}
