// The style keys every layer takes, also a layer named through its group:
// transform, size, anchor, position, transparency, filters, tint, shadow,
// border, hidden, clip region and z position.
#include <cmath>
#include <cstring>

#include "core/runtime/table_fields.h"
#include "display/graphics/clip_regions.h"
#include "layers/layer_style_work.h"
#include "scene/anchored_place.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/clip_region.h"

namespace {

// Each reader's keys, so that a table with none of them costs one test.
constexpr vcStyleKeySet kTransformKeys({"transform", "scalex", "scaley", "width", "height", "rotate"});
// kFilterKeys, kShadowKeys and kBorderKeys below are subsets of this set. A key added to one of
// them must be added here too, or a table holding just that key skips ReadLookKeys altogether.
constexpr vcStyleKeySet kLookKeys({"smoothscale", "transparency", "filters", "tint", "tintcolor", "clearfilters",
                                   "hidden", "shadow", "shadowcolor", "shadowdir", "shadowsize", "shadowradius",
                                   "shadowsigma", "border", "bordercolor", "bordersize", "edgecolor", "edgesize",
                                   "outlinethickness"});
constexpr vcStyleKeySet kImmediateKeys({"clipregion", "nocliptransform", "z"});
constexpr vcStyleKeySet kFilterKeys({"filters", "tint", "tintcolor", "clearfilters"});
constexpr vcStyleKeySet kShadowKeys(
    {"shadow", "shadowcolor", "shadowdir", "shadowsize", "shadowradius", "shadowsigma"});
constexpr vcStyleKeySet kBorderKeys(
    {"border", "bordercolor", "bordersize", "edgecolor", "edgesize", "outlinethickness"});

// The keys most tables hold pass the readers of the others by.
constexpr uint64_t kMoveBits = StyleKeyBit("x") | StyleKeyBit("y") | StyleKeyBit("translatex") |
                               StyleKeyBit("translatey");
// A key set is a mask of 64 bits, and two keys may share a bit. These asserts stop the build if a
// new key shares a bit with a key that must not wake another reader. A table of just x and y, for
// example, then passes the transform, look and immediate readers by.
static_assert(!(kMoveBits & (kTransformKeys.bits | kLookKeys.bits | kImmediateKeys.bits)));
static_assert(!(kTransformKeys.bits & (kLookKeys.bits | kImmediateKeys.bits)));
static_assert(!((StyleKeyBit("hidden") | StyleKeyBit("transparency")) & (kTransformKeys.bits | kImmediateKeys.bits)));

// Converting a double outside the 32-bit range to int32_t is undefined, so the range is tested
// first. The negated comparison also catches NaN, which comes out as INT32_MIN; 3e9 comes out as
// INT32_MAX.
int32_t SaturatedSize(double v) {
    if (!(v > INT32_MIN)) return INT32_MIN;
    return v >= INT32_MAX ? INT32_MAX : int32_t(v);
}

// A number or a percentage of 255, at most 100 %, clamped to 0..255; false
// when absent.
bool ReadLevel(vcStyleWork* w, const char* key, int32_t* out) {
    // The fraction is cut off, so 127.5 gives 127 and 300 gives 255. A negative value comes out as
    // -1, which the callers in ReadLookKeys turn into 0. NaN fails each comparison and gives 0.
    double value = 0;
    int fraction = 0;
    if (!StylePercent(w, key, 255, 0, &value, &fraction)) return false;
    *out = value >= 255 ? 255 : value > 0 ? int32_t(value) : value < 0 ? -1 : 0;
    return true;
}

// Writes to the working copy and compares with the layer's present transform. A matrix takes
// precedence: it returns early, and scale, size and rotate keys in the same table stay unread.
vcErrorCode ReadTransformKeys(vcStyleWork* w) {
    vcState* L = w->L;
    const int t = w->table;
    vcDisplayTransform& tr = w->copy.transform;
    const vcDisplayTransform& now = w->layer->transform;
    int present = 0;
    double m[4];
    if (StyleHas(w, "transform") && GetTableFieldMatrix(L, t, "transform", m, &present)) {
        // The transform kernel needs an inverse.
        const double det = m[0] * m[3] - m[1] * m[2];
        // A zero in m[0] or m[3] is refused whatever the determinant: 0, 1, -1, 0 has determinant
        // 1 and still fails. An infinite or NaN element makes the determinant non-finite, so that
        // one test covers all four elements.
        if (m[0] == 0 || m[3] == 0 || !std::isfinite(det) || det == 0) return ERR_WRONGUSAGE;
        std::memcpy(tr.explicitMatrix, m, sizeof m);
        tr.isExplicit = 1;
        // The matrix replaces the other description of the transform, so scale, size and turn go
        // back to neutral values.
        tr.scaleX = tr.scaleY = 1;
        tr.width = tr.height = 0;
        tr.rotate = 0;
        w->transformed = true;
        return 0;
    }
    bool changed = false;
    double value = 0;
    // A scale or turn of no finite number would make a matrix of NaNs.
    if (StyleNumber(w, "scalex", &value)) {
        if (!std::isfinite(value)) return ERR_BADDIMENSIONS;
        // A fixed width and a scale exclude each other. A scale that differs from the layer's
        // present one drops the width; the same scale given back leaves it alone.
        if (value != now.scaleX) tr.width = 0;
        tr.scaleX = value;
        changed = true;
    }
    if (StyleNumber(w, "scaley", &value)) {
        if (!std::isfinite(value)) return ERR_BADDIMENSIONS;
        if (value != now.scaleY) tr.height = 0;
        tr.scaleY = value;
        changed = true;
    }
    // The sizes are read after the scales and overwrite them: scalex 2 together with a plain width
    // of 300 ends as width 300 and scale 1. A percentage goes the other way, setting the scale and
    // clearing the size.
    struct Side {
        const char* key;
        int32_t* size;
        double* scale;
    } sides[] = {{"width", &tr.width, &tr.scaleX}, {"height", &tr.height, &tr.scaleY}};
    for (const Side& s : sides) {
        int fraction = 0;
        if (!StylePercent(w, s.key, 0, 1, &value, &fraction)) continue;
        // An infinite percentage would become an infinite scale, so it is refused. A plain
        // infinite size passes here and is saturated below.
        if (std::isnan(value) || (fraction && !std::isfinite(value))) return ERR_BADDIMENSIONS;
        if (fraction) {
            *s.scale = value;
            *s.size = 0;
        } else {
            // Sizes past 32 bits stay huge: the picture allocator refuses them.
            *s.size = SaturatedSize(value);
            *s.scale = 1;
        }
        changed = true;
    }
    if (StyleNumber(w, "rotate", &value)) {
        if (!std::isfinite(value)) return ERR_WRONGUSAGE;
        // fmod keeps the sign and whole turns drop out: 450 becomes 90 and -450 becomes -90.
        if (value != now.rotate) tr.rotate = std::fmod(value, 360.0);
        changed = true;
    }
    if (!changed) return 0;
    // The test waits until all keys are in, because a later key can replace an earlier value:
    // scalex 0 with width 100 passes, since the width sets the scale back to 1. Negative scales
    // pass, negative sizes do not.
    if (tr.width < 0 || tr.height < 0 || tr.scaleX == 0 || tr.scaleY == 0) return ERR_BADDIMENSIONS;
    // Any scale, size or rotate key switches the layer away from an explicit matrix.
    tr.isExplicit = 0;
    w->transformed = true;
    return 0;
}

// The anchor point stays where it is; the picture moves around it.
vcErrorCode ReadAnchorKeys(vcStyleWork* w) {
    vcLayerPlacement* base = w->layer->basePlacement;
    struct Axis {
        const char* key;
        double* anchor;
        int32_t* origin;
        int32_t position, size;
    } axes[] = {{"anchorx", &w->copy.anchorX, &base->originX, base->x, base->width},
                {"anchory", &w->copy.anchorY, &base->originY, base->y, base->height}};
    // The origin is worked out with the old anchor, so it has to be stored before the new anchor
    // replaces that value.
    for (const Axis& a : axes) {
        double value = 0;
        if (!StyleNumber(w, a.key, &value)) continue;
        // Written as a negated range test so that NaN is refused too.
        if (!(value >= 0 && value <= 1)) return ERR_WRONGUSAGE;
        *a.origin = AnchoredEdge(a.position, a.size, *a.anchor);
        *a.anchor = value;
        w->moved = true;
    }
    // The transform holds its own pair of anchors, which must match the layer's.
    w->copy.transform.anchorX = w->copy.anchorX;
    w->copy.transform.anchorY = w->copy.anchorY;
    return 0;
}

// On each axis a translate key beats the plain coordinate, and the relative and placed flags
// record which one was taken. ReadVertices must have run before, since it sets verticesGiven and
// the minimums used here.
void ReadPositionKeys(vcStyleWork* w) {
    int32_t value = 0;
    if (StyleInt(w, "translatex", &value)) {
        w->x = value;
        w->relativeX = w->moved = true;
    } else if (StyleInt(w, "x", &value)) {
        // With new vertices, x counts from the left edge of their box: a minimum of -10 and x 100
        // give 90. The sum is made in 64 bits because a signed 32-bit overflow would be undefined.
        w->x = w->verticesGiven ? int32_t(int64_t(value) + w->vertexMinX) : value;
        w->placedX = w->moved = true;
    }
    if (StyleInt(w, "translatey", &value)) {
        w->y = value;
        w->relativeY = w->moved = true;
    } else if (StyleInt(w, "y", &value)) {
        w->y = w->verticesGiven ? int32_t(int64_t(value) + w->vertexMinY) : value;
        w->placedY = w->moved = true;
    }
}

vcErrorCode ReadLookKeys(vcStyleWork* w) {
    vcState* L = w->L;
    const int t = w->table;
    vcLayer& c = w->copy;
    StyleInt(w, "smoothscale", &c.transform.smoothScale);
    int32_t level = 0;
    if (ReadLevel(w, "transparency", &level)) {
        level = level < 0 ? 0 : level;
        if (level != c.transparency) w->redraw = true;
        c.transparency = level;
    }
    if (StyleHasAny(w, kFilterKeys)) {
        vcLayerFilter* slots = WorkFilters(w);
        vcErrorCode filterError = 0;
        int changed = 0;
        // Order decides between filter keys in one table: the list is read first, tint and
        // tintcolor then change its tint slot, and clearfilters resets the slots last.
        if (StyleHas(w, "filters") && ParseFilterTable(L, t, slots, &changed, &filterError))
            w->redraw = w->filtersRead = true;
        if (filterError) return filterError;
        vcLayerFilter& tint = slots[LAYERFILTER_TINT];
        if (ReadLevel(w, "tint", &level)) {
            tint.intArgs[1] = level < 0 ? 0 : level;
            // A tint level of 0 switches the filter off, while its colour stays stored.
            tint.enabled = level > 0;
            w->redraw = w->filtersRead = true;
        }
        uint32_t colour = 0;
        if (StyleUInt(w, "tintcolor", &colour)) {
            tint.intArgs[0] = int32_t(colour);
            w->redraw = w->filtersRead = true;
        }
        int32_t clear = 0;
        if (StyleInt(w, "clearfilters", &clear) && clear) {
            InitLayerFilters(slots);
            w->redraw = w->filtersRead = true;
        }
    }
    if (StyleInt(w, "hidden", &c.hidden)) w->redraw = true;
    int found = 0;
    if (StyleHasAny(w, kShadowKeys))
        if (vcErrorCode err = ParseShadowOptions(L, t, &c.shadow, &found)) return err;
    if (StyleHasAny(w, kBorderKeys))
        if (vcErrorCode err = ParseBorderOptions(L, t, 1, &c.border, &found)) return err;
    if (found) w->redraw = true;
    return 0;
}

// Keys that act on the layer at once.
vcErrorCode ReadImmediateKeys(vcStyleWork* w) {
    // Changes here go straight to the layer and not to the working copy, so this reader runs last,
    // once the other common keys have been accepted.
    vcState* L = w->L;
    const int t = w->table;
    vcLayer* layer = w->layer;
    int present = 0;
    vcObjectId id{};
    if (StyleObjectId(w, "clipregion", &id)) {
        vcLayerPlacement* base = layer->basePlacement;
        // The number -1 without a pointer removes the region; PushLookFields reports a missing
        // region the same way.
        if (id.number == -1 && !id.pointer) {
            base->clipRegion = nullptr;
            // The turned placements' own copies go with it.
            for (vcLayerPlacement* p : {layer->renderedPlacement, layer->displayPlacement}) {
                // A transformed region is deleted, any other is just unlinked. If both entries are
                // the same placement, the second pass finds no region and nothing is deleted
                // twice.
                if (p == base || !p->clipRegion) continue;
                if (p->clipRegion->transformed) DeleteClipRegion(L, p->clipRegion);
                p->clipRegion = nullptr;
            }
        } else if (!base->clipRegion || !(id == GetObjectHeaderId(base->clipRegion))) {
            // The region the layer holds may be one the script freed; any
            // other id must name one of the script's.
            vcClipRegion* region = nullptr;
            if (vcErrorCode err = FindClipRegion(id, &region, 0)) return err;
            base->clipRegion = region;
        }
        w->clip = true;
    }
    if (StyleInt(w, "nocliptransform", &layer->noClipTransform)) w->clip = true;
    uint32_t position = 0;
    if (StyleHas(w, "z") && GetTableFieldLayer(L, t, "z", &position, &present) &&
        MoveLayerToPosition(layer, int32_t(position))) {
        GetBGPicState()->currentTarget->layersChanged = 1;
        w->redraw = true;
    }
    return 0;
}

}  // namespace

// Runs after ReadStyleKindKeys, whose vertices the position keys need. The bit tests can prove
// that keys are absent but not that they are present, so each reader still looks up its own.
vcErrorCode ReadStyleCommonKeys(vcStyleWork* w) {
    if (!StyleSurelyLacksAll(w, kTransformKeys))
        if (vcErrorCode err = ReadTransformKeys(w)) return err;
    if (vcErrorCode err = ReadAnchorKeys(w)) return err;
    ReadPositionKeys(w);
    // Both anchor and position keys can set moved, so the conflict is tested after those two
    // readers.
    if (w->moved && w->cursorMoved) return ERR_WRONGUSAGE;
    if (!StyleSurelyLacksAll(w, kLookKeys))
        if (vcErrorCode err = ReadLookKeys(w)) return err;
    // Has to follow ReadLookKeys, which may have put changed filters in the copy; without a copy
    // the layer's own filters count.
    w->copy.realtime = HasRealtimeFilters(w->filtersCopied ? w->copy.filters : w->layer->filters);
    return StyleSurelyLacksAll(w, kImmediateKeys) ? 0 : ReadImmediateKeys(w);
}
