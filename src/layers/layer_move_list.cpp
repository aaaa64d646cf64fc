/*
 * Collects layer changes in move lists and carries them out together, so that the screen is
 * refreshed once at the end instead of after every change. CmdAddMove stores entries, CmdDoMove
 * runs a list and CmdClearMove frees it; a list stays usable after a run. DoMoveList makes three
 * passes, over entries that name positions, entries whose object a layer shows, and entries that
 * need a new layer. The done flag tells a later pass what is already handled, and the rectangle
 * left in an entry tells the final refresh what to redraw.
 */
#include "layers/layer_move_list.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_commands.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_globals.h"
#include "layers/layer_order_commands.h"
#include "layers/layer_position.h"
#include "layers/layer_undo.h"
#include "media/anim/anim_list.h"
#include "pixel/kernels/cpu_clones.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/special_coords.h"
#include "surface/display.h"

namespace {

// The area (x, y, w, h) lies at least partly on the picture.
bool OnTarget(const vcBGPic* target, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The sums are 64-bit so that large coordinates do not wrap. The far edge is exclusive: x =
    // -10 with w = 10 ends at 0 and lies off the picture, while w = 11 still covers column 0.
    return int64_t(x) + w > 0 && x < target->width && int64_t(y) + h > 0 && y < target->height;
}

void SetRect(vcMoveEntry* e, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // The corners are inclusive and arrive as 64-bit sums, which may lie beyond the 32-bit range
    // of the fields; they are held at its ends rather than cut.
    const auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    e->hasRect = 1;
    e->x1 = clamp32(left);
    e->y1 = clamp32(top);
    e->x2 = clamp32(right);
    e->y2 = clamp32(bottom);
}

// An area the entry removed from the picture becomes its rectangle.
void RecordRemovedArea(const vcBGPic* target, vcMoveEntry* e, int32_t x, int32_t y, int32_t w, int32_t h) {
    // A width of -1 means that nothing was removed, and the entry gets no rectangle, though it
    // still counts as done. An area at x = 10 with w = 5 is stored as corners 10 and 14.
    if (w >= 0 && OnTarget(target, x, y, w, h)) SetRect(e, x, y, int64_t(x) + w - 1, int64_t(y) + h - 1);
    e->done = 1;
}

// Built before its first use: clang makes no clones of a function already
// called.
VC_AVX2_CLONES void MergeAreas(vcMoveEntry* entries, int32_t n) {
    // Eight entries at a time: their corners side by side, and whether
    // each is still a rectangle of this run.
    typedef int32_t Lanes __attribute__((vector_size(32)));
    constexpr int32_t kLanes = 8;
    // Rounded up to whole blocks: 10 entries take 2 blocks, and the 6 spare lanes are filled with
    // zeros and marked dead. The arrays hold MOVELIST_CAPACITY / 8 blocks, so n must not exceed
    // the list's capacity.
    const int32_t blocks = (n + kLanes - 1) / kLanes;
    Lanes x1[MOVELIST_CAPACITY / kLanes], y1[MOVELIST_CAPACITY / kLanes], x2[MOVELIST_CAPACITY / kLanes],
        y2[MOVELIST_CAPACITY / kLanes], live[MOVELIST_CAPACITY / kLanes];
    for (int32_t k = 0; k < blocks * kLanes; ++k) {
        const bool in = k < n && entries[k].done && entries[k].hasRect;
        const vcMoveEntry* e = in ? &entries[k] : nullptr;
        x1[k / kLanes][k % kLanes] = e ? e->x1 : 0;
        y1[k / kLanes][k % kLanes] = e ? e->y1 : 0;
        x2[k / kLanes][k % kLanes] = e ? e->x2 : 0;
        y2[k / kLanes][k % kLanes] = e ? e->y2 : 0;
        // Live lanes are -1, all bits set, because the flag is combined by & with the comparison
        // results, which have the same form.
        live[k / kLanes][k % kLanes] = in ? -1 : 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!live[i / kLanes][i % kLanes]) continue;
        vcMoveEntry& a = entries[i];
        live[i / kLanes][i % kLanes] = 0;  // not merged with itself
        // Every other rectangle in list order, each tested against a as it
        // has grown so far.
        Lanes meet;
        auto meeting = [&](int32_t block) {
            // The corners are inclusive, so rectangles that share a single column or row meet:
            // 0..9 and 9..19 merge, while 0..9 and 10..19, which merely lie side by side, do not.
            meet = live[block] & (a.y2 >= y1[block]) & (a.y1 <= y2[block]) & (a.x2 >= x1[block]) &
                   (a.x1 <= x2[block]);
        };
        for (int32_t block = 0; block < blocks; ++block) {
            meeting(block);
            // The 32 bytes of the result are read as four words, so a block in which nothing meets
            // is passed over with one test.
            uint64_t any[4];
            std::memcpy(any, &meet, sizeof any);
            if (!(any[0] | any[1] | any[2] | any[3])) continue;
            for (int32_t lane = 0; lane < kLanes; ++lane) {
                if (!meet[lane]) continue;
                const int32_t j = block * kLanes + lane;
                // Growing can bring in rectangles that did not meet a at first. If a spans 0..9
                // and takes in 9..19, it becomes 0..19 and then also meets one at 15..30, ending
                // as 0..30.
                a.x1 = std::min(a.x1, entries[j].x1);
                a.y1 = std::min(a.y1, entries[j].y1);
                a.x2 = std::max(a.x2, entries[j].x2);
                a.y2 = std::max(a.y2, entries[j].y2);
                // The absorbed entry loses its rectangle but stays done; its area is now refreshed
                // as part of a.
                entries[j].hasRect = 0;
                live[block][lane] = 0;
                // a has grown: the lanes after this one are tested again.
                meeting(block);
            }
        }
        // The grown corners go back into the lanes and the entry becomes live again, so that an
        // entry later in the list can still absorb it.
        x1[i / kLanes][i % kLanes] = a.x1;
        y1[i / kLanes][i % kLanes] = a.y1;
        x2[i / kLanes][i % kLanes] = a.x2;
        y2[i / kLanes][i % kLanes] = a.y2;
        live[i / kLanes][i % kLanes] = -1;
    }
}

// The rectangles of the entries done in this run, merged where they
// overlap, refreshed once each.
void RefreshMoveAreas(vcState* L, vcMoveList* list) {
    MergeMoveAreas(list->entries, list->count);
    for (int32_t i = 0; i < list->count; ++i) {
        const vcMoveEntry& e = list->entries[i];
        // The inclusive corners become a size again: 10 and 14 give a width of 5. The addition is
        // 64-bit because a clamped corner can be the largest 32-bit value.
        if (e.done && e.hasRect)
            RefreshDisplayRect(L, e.x1, e.y1, int32_t(int64_t(e.x2) + 1 - e.x1), int32_t(int64_t(e.y2) + 1 - e.y1));
    }
}

// The layer at the entry's position.
vcErrorCode EntryLayer(vcBGPic* target, const vcMoveEntry& e, vcLayer** layer) {
    *layer = GetLayerByIndex(target, e.object.number);
    return *layer ? 0 : ERR_LAYERRANGE;
}

// An anim layer showing the entry's frame (the layer record may be made
// anew), then moved to the entry's position.
vcErrorCode StepAnimLayer(vcState* L, vcBGPic* target, vcLayer** layer, vcMoveList* list, int32_t index) {
    // Read before the frame changes, because the position is what finds the layer again if its
    // record is replaced. The caller's pointer is updated through the same parameter and must be
    // used from then on.
    const int position = GetLayerPosition(*layer);
    if (vcErrorCode err =
            SetLayerPosAndFrame(L, *layer, LAYERPOS_KEEP, LAYERPOS_KEEP, list->entries[index].extra, 1))
        return err;
    *layer = GetLayerByIndex(target, position);
    if (!*layer) return ERR_LAYERRANGE;
    // Visibility is not taken from the entry, since extra holds a frame number here; the layer is
    // simply shown.
    ApplyMoveToLayer(L, *layer, list, index, 0);
    return 0;
}

// The entries that name layers by position, and undos.
vcErrorCode RunPositionEntries(vcState* L, vcBGPic* target, vcMoveList* list) {
    // Positions are looked up as each entry runs, not beforehand. Once an entry has taken layer 2
    // out of the list, a later entry that names 2 reaches the layer that used to be 3. The first
    // error ends the pass and leaves the earlier entries' changes in place.
    for (int32_t i = 0; i < list->count; ++i) {
        vcMoveEntry& e = list->entries[i];
        vcLayer* layer = nullptr;
        switch (e.action) {
        case MOVE_UNDO: {
            // An undo level of 0 means the latest one, 1. The width starts at -1 so that
            // RecordRemovedArea stores no rectangle unless the undo reports an area.
            if (e.y == 0) e.y = 1;
            int32_t x = 0, y = 0, w = -1, h = -1;
            if (vcErrorCode err = UndoLayer(L, e.x, e.object, e.y, 1, &x, &y, &w, &h)) return err;
            RecordRemovedArea(target, &e, x, y, w, h);
            break;
        }
        case MOVE_REMOVELAYER: {
            if (vcErrorCode err = EntryLayer(target, e, &layer)) return err;
            // A layer that an asynchronous draw still uses must not be taken away from under it,
            // so the list stops here.
            if (IsLayerUsedByAsyncDraw(layer)) return ERR_REMADLAYER;
            int32_t x, y, w, h;
            // The layer's old area comes back through the four variables because the record cannot
            // be asked for it after the removal.
            RemoveLayerCore(L, layer, 1, &x, &y, &w, &h, nullptr, 1);
            RecordRemovedArea(target, &e, x, y, w, h);
            break;
        }
        case MOVE_LAYER:
            if (vcErrorCode err = EntryLayer(target, e, &layer)) return err;
            ApplyMoveToLayer(L, layer, list, i, 1);
            break;
        case MOVE_INSERTBRUSH:
            // For an insertion extra is the position at which the new layer goes in, not a frame
            // or a visibility flag.
            if (vcErrorCode err = InsertLayerCore(L, e.extra, OBJTYPE_BRUSH, e.object, e.x, e.y, 1, 0, &layer))
                return err;
            RecordMoveArea(L, layer, list, i);
            break;
        case MOVE_HIDELAYER:
            if (vcErrorCode err = EntryLayer(target, e, &layer)) return err;
            // The area is recorded first, while the layer is still visible, and only then is the
            // layer hidden.
            RecordMoveArea(L, layer, list, i);
            layer->hidden = 1;
            break;
        case MOVE_NEXTFRAME2:
            if (vcErrorCode err = EntryLayer(target, e, &layer)) return err;
            if (layer->objectType != OBJTYPE_ANIM) return ERR_WRONGUSAGE;
            if (vcErrorCode err = StepAnimLayer(L, target, &layer, list, i)) return err;
            break;
        // Entries that name objects are not an error here; they keep done at 0 and wait for the
        // next two passes.
        default: break;
        }
    }
    return 0;
}

bool IdBefore(const vcObjectId& a, const vcObjectId& b) {
    // Numbers decide first, pointers only between equal numbers. std::less is used because plain <
    // gives no dependable order for pointers to unrelated objects.
    return a.number != b.number ? a.number < b.number : std::less<void*>()(a.pointer, b.pointer);
}

// The entries that name objects act on the backmost layer showing theirs,
// each layer's in list order. The waiting entries are sorted by object once,
// so a layer finds its own without a pass over the whole list.
vcErrorCode RunObjectEntries(vcState* L, vcBGPic* target, vcMoveList* list) {
    int16_t order[MOVELIST_CAPACITY];
    int32_t waiting = 0;
    for (int32_t i = 0; i < list->count; ++i)
        if (!list->entries[i].done) order[waiting++] = int16_t(i);
    const vcMoveEntry* entries = list->entries;
    // The sort must be stable: two entries for the same object have to keep their list order,
    // since the later one decides where the layer ends up.
    std::stable_sort(order, order + waiting,
                     [entries](int16_t a, int16_t b) { return IdBefore(entries[a].object, entries[b].object); });
    int16_t* const end = order + waiting;
    // The walk starts at the back of the picture, and an entry is spent on the first layer that
    // suits it. If two layers show the same brush, only the rear one moves.
    for (vcLayer* layer = target->layers.head; layer && waiting; layer = layer->next) {
        // Copied, because a frame step can replace the layer record while the inner loop still
        // compares entries with this id.
        const vcObjectId id = layer->shownId;
        // A binary search for the first entry with this object. It relies on the same order as the
        // sort above, so the two comparisons must change together.
        const int16_t* k = std::lower_bound(
            order, end, id, [entries](int16_t a, const vcObjectId& b) { return IdBefore(entries[a].object, b); });
        for (; k != end && waiting; ++k) {
            vcMoveEntry& e = list->entries[*k];
            if (!(e.object == id)) break;
            // Spent entries stay in the sorted range, so those that an earlier layer has taken
            // must be skipped here.
            if (e.done) continue;
            const int32_t type = layer->objectType;
            // For these two actions the action code is compared directly with the layer's object
            // type, so the two sets of codes have to agree.
            if ((e.action == MOVE_BRUSH || e.action == MOVE_TEXTOBJECT) && type == e.action) {
                ApplyMoveToLayer(L, layer, list, *k, 0);
            } else if (e.action == MOVE_HIDEBRUSH && type == OBJTYPE_BRUSH) {
                RecordMoveArea(L, layer, list, *k);
                layer->hidden = 1;
            } else if (e.action == MOVE_NEXTFRAME && type == OBJTYPE_ANIM) {
                // The layer record may be made anew; it shows the same anim.
                if (vcErrorCode err = StepAnimLayer(L, target, &layer, list, *k)) return err;
            } else {
                // The object fits but the kind of layer does not. The entry keeps waiting, for a
                // layer farther forward or for the pass that makes new layers.
                continue;
            }
            // Only counts down so that both loops can end early; the sorted range itself does not
            // shrink.
            --waiting;
        }
    }
    return 0;
}

// An anim frame of the entry as a new front layer.
vcErrorCode AppendAnimLayer(vcState* L, const vcMoveEntry& e, vcLayer** layer) {
    vcAnim* anim;
    if (vcErrorCode err = FindAnimById(L, e.object, &anim, 0)) return err;
    vcDisplayTransform transform;
    vcLayerOptions options;
    InitDisplayTransform(&transform);
    InitLayerOptions(&options);
    // No layer exists yet whose size could be used, so special coordinates are resolved against
    // the anim's own size and the default anchor.
    const int32_t x = ResolveSpecialX(e.x, anim->width, 0, transform.anchorX);
    const int32_t y = ResolveSpecialY(e.y, anim->height, 0, transform.anchorY);
    int32_t frame;
    // Scripts count frames from 1, the display call from 0: 3 becomes 2, and -1 means the last
    // frame. 0 steps on from the first frame to the second, index 1, unless the anim has only one.
    // With 5 frames, 7 or -2 gives ERR_ANIMFRAME.
    if (e.extra > 0 && e.extra <= anim->frameCount) frame = e.extra - 1;
    else if (e.extra == -1) frame = anim->frameCount - 1;
    else if (e.extra == 0) frame = anim->frameCount == 1 ? 0 : 1;
    else return ERR_ANIMFRAME;
    return DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = e.object, .frame = frame, .x = x, .y = y,
                                  .transform = &transform, .layerOptions = &options, .outLayer = layer,
                                  .flags = LAYERADD_QUIET});
}

// Entries whose object no layer shows get a layer at the front.
vcErrorCode RunNewLayerEntries(vcState* L, vcMoveList* list) {
    for (int32_t i = 0; i < list->count; ++i) {
        vcMoveEntry& e = list->entries[i];
        if (e.done) continue;
        vcLayer* layer = nullptr;
        vcErrorCode err;
        switch (e.action) {
        case MOVE_BRUSH:
        // The action doubles as the object type of the new layer, as in the comparison that
        // RunObjectEntries makes.
        case MOVE_TEXTOBJECT: err = InsertLayerCore(L, 0, e.action, e.object, e.x, e.y, 1, 0, &layer); break;
        case MOVE_NEXTFRAME: err = AppendAnimLayer(L, e, &layer); break;
        // Hiding a brush that no layer shows ends up here, as does an unknown action: neither can
        // be met by adding a layer.
        default: return ERR_WRONGUSAGE;
        }
        if (err) return err;
        if (!layer) return ERR_LAYERRANGE;
        RecordMoveArea(L, layer, list, i);
    }
    return 0;
}

}  // namespace

// Takes in only entries that are both done and have a rectangle, and changes them in place. n may
// be at most MOVELIST_CAPACITY.
void MergeMoveAreas(vcMoveEntry* entries, int32_t n) { MergeAreas(entries, n); }

void ApplyMoveToLayer(vcState* L, vcLayer* layer, vcMoveList* list, int32_t index, int withVisibility) {
    vcMoveEntry* e = &list->entries[index];
    int32_t ox, oy, ow, oh;
    // The old area has to be measured before the layer moves, or the place it leaves would not be
    // redrawn.
    GetLayerArea(L, layer, layer->displayPlacement, &ox, &oy, &ow, &oh);
    const vcLayerPlacement* base = layer->basePlacement;
    const int32_t x = ResolveSpecialX(e->x, base->width, 0, layer->anchorX);
    const int32_t y = ResolveSpecialY(e->y, base->height, 0, layer->anchorY);
    RelocateLayer(L, layer, nullptr, x, y, 1, 0, nullptr);
    int32_t nx, ny, nw, nh;
    GetLayerArea(L, layer, layer->displayPlacement, &nx, &ny, &nw, &nh);
    // Without withVisibility the layer is always shown. With it, extra 0 shows the layer, 1 hides
    // it, and any other value leaves it as it was.
    if (!withVisibility) layer->hidden = 0;
    else if (e->extra == 0 || e->extra == 1) layer->hidden = e->extra;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (target && !layer->hidden && OnTarget(target, nx, ny, nw, nh)) {
        // The bounding box of both extents, whatever their sizes.
        SetRect(e, std::min(ox, nx), std::min(oy, ny), std::max(int64_t(ox) + ow, int64_t(nx) + nw) - 1,
                std::max(int64_t(oy) + oh, int64_t(ny) + nh) - 1);
    } else if (target && OnTarget(target, ox, oy, ow, oh)) {
        // The layer is now hidden or off the picture, so only the place it left needs drawing.
        SetRect(e, ox, oy, int64_t(ox) + ow - 1, int64_t(oy) + oh - 1);
    }
    // Set even when nothing needs redrawing, or a later pass would handle the entry a second time.
    e->done = 1;
}

vcErrorCode FindMoveList(vcObjectId id, vcMoveList** out) {
    *out = static_cast<vcMoveList*>(FindObjectInList(&GetLayerGlobals()->moveLists, id));
    // On failure *out is null and the error comes from ObjectNotFound.
    return *out ? 0 : ObjectNotFound(id, ERR_FINDMOVE);
}

vcErrorCode DoMoveList(vcState* L, vcMoveList* list) {
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    // An entry that moves, hides or steps a layer being removed refuses the
    // list before any entry runs.
    for (int32_t i = 0; i < list->count; ++i) {
        // Positions are checked as they stand before the run. Removals are not part of this test;
        // they have their own check when their turn comes.
        const vcMoveEntry& e = list->entries[i];
        if (e.action == MOVE_LAYER || e.action == MOVE_HIDELAYER || e.action == MOVE_NEXTFRAME2)
            if (vcErrorCode err = RefuseLayerBeingRemoved(GetLayerByIndex(target, e.object.number))) return err;
    }
    target->layersChanged = 1;
    // The flags of an earlier run are cleared, which is what lets the same list be run again.
    for (int32_t i = 0; i < list->count; ++i) list->entries[i].done = 0;
    // The order matters: the object pass needs to know which entries the position pass has
    // finished, and new layers may be added only for objects that neither pass could place. An
    // error skips the remaining passes, and nothing is rolled back.
    vcErrorCode err = RunPositionEntries(L, target, list);
    if (!err) err = RunObjectEntries(L, target, list);
    if (!err) err = RunNewLayerEntries(L, list);
    // What the entries before an error did reaches the screen too.
    RefreshMoveAreas(L, list);
    return err;
}

int CmdAddMove(vcState* L) {
    CheckArgCount(L, 3, 6, 0, 0);
    vcMoveEntry e{};
    e.action = ToInt32Saturated(CheckNumber(L, 2));
    const vcBGPic* target = GetBGPicState()->currentTarget;
    auto* layerTarget = const_cast<vcBGPic*>(target);
    // An undo has its own argument layout: the third argument goes into x, the id is optional and
    // comes fourth, and the fifth, the undo level, goes into y. RunPositionEntries reads the
    // fields back in the same way.
    if (e.action == MOVE_UNDO) {
        e.x = ToInt32Saturated(CheckNumber(L, 3));
        e.object = GetStackTop(L) >= 4 ? CheckObjectId(L, 4) : vcObjectId{0, nullptr};
        e.y = ToInt32Saturated(OptNumber(L, 5, 0));
    } else {
        // A layer name is turned into a position now, not when the list runs. If the layers change
        // order in between, the entry acts on whichever layer stands at that position then.
        if (e.action == MOVE_LAYER || e.action == MOVE_HIDELAYER || e.action == MOVE_REMOVELAYER ||
            e.action == MOVE_NEXTFRAME2)
            e.object = {GetLayerArgument(L, 3, layerTarget), nullptr};
        else
            e.object = CheckObjectId(L, 3);
        e.x = ToInt32Saturated(OptNumber(L, 4, 0));
        e.y = ToInt32Saturated(OptNumber(L, 5, 0));
    }
    // For an insertion the last argument may also be a layer's name; left out, it gives 0. Other
    // actions read it as a plain number, such as a frame or a visibility flag.
    if (e.action == MOVE_INSERTBRUSH)
        e.extra = GetStackTop(L) >= 6 ? GetLayerArgument(L, 6, layerTarget) : 0;
    else
        e.extra = ToInt32Saturated(OptNumber(L, 6, 0));

    vcMoveList* list = nullptr;
    // Nil as the first argument asks for a new list with an automatic id. An unused number makes a
    // new list under that number, and a number already in use adds to its list.
    const bool automatic = GetValueType(L, 1) == VMT_NIL;
    vcObjectId id{0, nullptr};
    if (!automatic) {
        id = CheckObjectId(L, 1);
        list = static_cast<vcMoveList*>(FindObjectInList(&GetLayerGlobals()->moveLists, id));
        // A stale handle never names a new list.
        if (!list && id.pointer) return ERR_FINDARRAY;
    }
    if (!list) {
        list = static_cast<vcMoveList*>(AllocHostMem(sizeof(vcMoveList), 1));
        if (!list) return ERR_MEM;
        SetObjectHeaderId(list, OBJTYPE_MOVELIST, id.number, automatic);
        AppendObjectToList(&GetLayerGlobals()->moveLists, list);
    }
    // The count is tested before the write, so a full list is refused unchanged. A new list's
    // count is not set here and relies on the allocation being zeroed.
    if (list->count == MOVELIST_CAPACITY) return ERR_INTERNAL;
    list->entries[list->count++] = e;
    // Only an automatic list returns a value, since the script has no other way to learn its id.
    return automatic ? PushNewObjectId(L, list) : 0;
}

int CmdDoMove(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcDisplay* display;
    if (vcErrorCode err = GetCurrentDisplay(&display)) return err;
    // Layers are tested before the output selection here.
    if (!display->layersOn) return ERR_NOLAYERS;
    if (vcErrorCode err = CheckLayerCommand(nullptr, nullptr)) return err;
    vcMoveList* list;
    if (vcErrorCode err = FindMoveList(CheckObjectId(L, 1), &list)) return err;
    // The list stays linked after the run and can be run again until CmdClearMove frees it.
    return DoMoveList(L, list);
}

int CmdClearMove(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcMoveList* list;
    if (vcErrorCode err = FindMoveList(CheckObjectId(L, 1), &list)) return err;
    // Unlinked before it is freed, so that later searches by id do not walk over released memory.
    UnlinkObjectFromList(&GetLayerGlobals()->moveLists, list);
    FreeHostMem(list);
    return 0;
}
