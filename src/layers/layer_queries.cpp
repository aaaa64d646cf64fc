/*
 * Answers two questions about a single layer: whether a display point falls on what it draws, and
 * what one of its attributes is. The hit test narrows step by step from the screen rectangle to
 * the clip region and then, if exact, to one pixel of the mask or alpha plane. The attribute query
 * is a switch that pushes a value taken from a placement, the layer or its object, or returns an
 * error code. Both functions are stored in the layer operations table during static
 * initialisation.
 */
#include "layers/layer_queries.h"

#include "core/runtime/object_ids.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "display/graphics/attributes.h"
#include "media/anim/anim_list.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/scene_services.h"
#include "surface/bitmap.h"
#include "surface/clip_region.h"
#include "text/font_attributes.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"

namespace {

const vcLayerPlacement* Drawn(const vcLayer* layer) {
    return layer->displayPlacement ? layer->displayPlacement : layer->basePlacement;
}

// The sums are 64-bit so that an edge near the int32 limit cannot wrap. The far edges are outside:
// left 10 with width 5 covers 10 to 14, and width 0 covers nothing.
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
    return left <= x && x < int64_t(left) + width && top <= y && y < int64_t(top) + height;
}

// The byte of a mask bit or alpha value at (x, y), 1 outside the lock.
bool PlaneSet(const vcBitMap* plane, bool isMask, int32_t x, int32_t y) {
    vcBitMapLock lock{};
    // A plane that cannot be locked counts as set, so the point still hits.
    if (!LockBitMapPixels(plane, LOCKBITMAP_READ, &lock)) return true;
    bool set = true;
    if (x >= 0 && y >= 0 && x < lock.width && y < lock.height) {
        const auto* row = static_cast<const uint8_t*>(lock.pixels) + int64_t(y) * lock.rowLength;
        // Mask bits run from the high bit down: x = 10 reads byte 1 and tests 0x80 >> 2 = 0x20. An
        // alpha plane has one byte per pixel, and any value but 0 counts.
        set = isMask ? (row[x >> 3] & (0x80 >> (x & 7))) != 0 : row[x] != 0;
    }
    UnlockBitMapPixels(&lock);
    return set;
}

// The layer kinds for which ATTRID pushes shownId; other kinds answer ERR_BADLAYERTYPE there.
bool HasObjectId(int32_t type) {
    switch (type) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_ANIM:
    case OBJTYPE_TEXTOBJECT:
    case OBJTYPE_BRUSHPART:
    case OBJTYPE_BGPICPART:
    case OBJTYPE_VECTORPATH:
    case OBJTYPE_VIDEO: return true;
    default: return false;
    }
}

// Returns 1, the count of pushed values, so a case can push and return in one statement.
int Push(vcState* L, double value) {
    PushNumber(L, value);
    return 1;
}

}  // namespace

int HitTestLayerPoint(vcState* L, vcLayer* layer, int32_t x, int32_t y, int exact) {
    const vcLayerPlacement* p = layer ? Drawn(layer) : nullptr;
    if (!p || !Inside(x, y, p->screenX, p->screenY, p->screenWidth, p->screenHeight)) return 0;
    if (const vcClipRegion* r = p->clipRegion) {
        if (!Inside(x, y, r->x, r->y, r->width, r->height)) return 0;
        // The shape mask is addressed from the region's own corner, hence the subtraction.
        if (r->shape && !PlaneSet(r->shape, true, x - r->x, y - r->y)) return 0;
    }
    if (!exact) return 1;
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0;
    auto* placement = const_cast<vcLayerPlacement*>(p);
    int32_t frame = layer->objectType == OBJTYPE_ANIM ? static_cast<vcImagePlacement*>(placement)->frame : 0;
    // A picture that cannot be fetched is a miss, unlike a plane that cannot be locked.
    if (GetLayerImage(L, layer, placement, 1, 0, frame, &image, &mask, &alpha, &width, &height, nullptr)) return 0;
    int32_t px = x - p->screenX, py = y - p->screenY;
    // Without an image of its own, a part layer is tested against the whole source picture, so the
    // part's corner is added: a point 5 pixels into a part with sourceX 40 tests column 45.
    if (IsPartKind(layer->objectType) && !p->image) {
        px += static_cast<vcImagePlacement*>(placement)->sourceX;
        py += static_cast<vcImagePlacement*>(placement)->sourceY;
    }
    // The mask decides when both planes are given; a picture with neither is solid all over.
    if (mask) return PlaneSet(mask, true, px, py) ? 1 : 0;
    if (alpha) return PlaneSet(alpha, false, px, py) ? 1 : 0;
    return 1;
}

int GetLayerAttribute(vcState* L, vcBGPic*, vcLayer* layer, int position, int32_t attribute) {
    const vcLayerPlacement* p = Drawn(layer);
    // Screen attributes come from the drawn placement and raw ones from the base placement, with
    // the drawn one as the fallback.
    const vcLayerPlacement* base = layer->basePlacement ? layer->basePlacement : p;
    const int32_t type = layer->objectType;
    // Text-output layers keep their text and style in their record.
    const auto* text = (type == OBJTYPE_TEXTOUT || type == OBJTYPE_PRINT) && base
                           ? static_cast<const vcTextRecord*>(base)
                           : nullptr;
    switch (attribute) {
    case ATTRWIDTH: return Push(L, p ? p->screenWidth : 0);
    case ATTRHEIGHT: return Push(L, p ? p->screenHeight : 0);
    case ATTRXPOS: return Push(L, p ? p->screenX : 0);
    case ATTRYPOS: return Push(L, p ? p->screenY : 0);
    case ATTRRAWXPOS: return Push(L, base ? base->x : 0);
    case ATTRRAWYPOS: return Push(L, base ? base->y : 0);
    case ATTRRAWWIDTH: return Push(L, base ? base->width : 0);
    case ATTRRAWHEIGHT: return Push(L, base ? base->height : 0);
    case ATTRLAYERS: return Push(L, CountAllLayers());
    case ATTRTYPE: return Push(L, type);
    case ATTRVISIBLE: return Push(L, layer->hidden ? 0 : 1);
    case ATTRLAYERID:
    case ATTRZPOS: return Push(L, position);
    case ATTRGROUP: PushString(L, layer->groupName); return 1;
    case ATTRID:
        if (!HasObjectId(type)) return ERR_BADLAYERTYPE;
        return PushObjectId(L, layer->shownId);
    case ATTRNUMFRAMES:
    case ATTRCURFRAME:
    case ATTRFRAMEDELAY: {
        // Video layers come with the video library.
        vcAnim* anim = nullptr;
        // A failed lookup gives the same error as a layer of another kind; which error that is
        // depends on the attribute asked for.
        if (type != OBJTYPE_ANIM || FindAnimById(L, layer->objectId, &anim, FIND_DEFERRED))
            return attribute == ATTRNUMFRAMES ? ERR_BADLAYERTYPE : ERR_NOANMLAYER;
        int32_t frame = base ? static_cast<const vcImagePlacement*>(base)->frame : 0;
        if (attribute == ATTRNUMFRAMES) return Push(L, anim->frameCount);
        // Frames are stored from 0 and reported from 1: a stored 4 is pushed as 5.
        if (attribute == ATTRCURFRAME) return Push(L, frame + 1);
        return Push(L, GetAnimFrameDelay(anim, frame));
    }
    case ATTRDURATION:
    case ATTRPOSITION:
    case ATTRFORMAT:
    case ATTRCANSEEK:
    case ATTRPLAYING:
    case ATTRPAUSED: return ERR_BADLAYERTYPE;
    case ATTRTEXT:
        if (!text) return ERR_NOTXTLAYER;
        PushString(L, text->text ? text->text : "");
        return 1;
    default:
        if (!IsFontAttribute(attribute)) return ERR_UNKNOWNATTR;
        if (!text) return ERR_NOTXTLAYER;
        // A record without a font of its own answers with the default font.
        return PushFontAttribute(L, text->style.font ? text->style.font : GetFontLayerState()->defaultFont,
                                 attribute);
    }
}

// Buttons and GetAttribute reach layers through the scene.
[[maybe_unused]] const bool kLayerQueries = (GetLayerOperations()->hitTestPoint = HitTestLayerPoint,
                                             GetLayerOperations()->attribute = GetLayerAttribute, true);
