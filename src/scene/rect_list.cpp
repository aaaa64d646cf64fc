/*
 * Collects the areas of a display that have to be redrawn, merges those that meet and replays them
 * as redraw calls. Areas enter as position and size, are stored as inclusive corners, and are
 * turned back into sizes when they are drawn. Merging keeps count and array order: an absorbed
 * entry is only marked RECT_DEAD, so readers of a merged list have to skip it. The helpers at the
 * end work on single rectangles and touch no list.
 */
#include "scene/rect_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "scene/output_selection.h"
#include "surface/display.h"

namespace {

// Edge sums are made in 64 bits and clamped here, so a huge area ends at the int32 limit instead
// of wrapping to a negative edge.
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void AddRectToList(vcRectList* list, int32_t x, int32_t y, int32_t width, int32_t height, int grow) {
    if (list->count >= list->capacity) {
        if (!grow) return;
        const int64_t capacity = int64_t(list->capacity) + RECTLIST_GROWTH;
        if (capacity > INT32_MAX) return;
        auto* rects = static_cast<int32_t(*)[4]>(AllocHostMem(size_t(capacity) * sizeof *list->rects, 0));
        if (!rects) return;
        // The old block is freed only after the copy, so a failed allocation leaves the list as it
        // was and loses just the new rectangle. An empty list may have no block yet, hence the
        // count test.
        if (list->count) std::memcpy(rects, list->rects, size_t(list->count) * sizeof *list->rects);
        FreeHostMem(list->rects);
        list->rects = rects;
        list->capacity = int32_t(capacity);
    }
    int32_t* r = list->rects[list->count++];
    r[0] = x;
    r[1] = y;
    // Inclusive right edge: x = 10 with width 5 is stored as 14.
    r[2] = Saturate(int64_t(x) + width - 1);
    r[3] = Saturate(int64_t(y) + height - 1);
}

void AddDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // Once a full refresh is pending, single areas add nothing and are not recorded.
    if (!d || d->fullRefreshPending || width <= 0 || height <= 0) return;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (target && x <= 0 && y <= 0 && width >= target->scaledWidth && height >= target->scaledHeight) {
        d->fullRefreshPending = 1;
        return;
    }
    // A rectangle that cannot be kept is not lost: the whole display goes.
    if (EnsureDisplayRectList(d, 0) || d->pendingRects->count >= d->pendingRects->capacity) {
        d->fullRefreshPending = 1;
        return;
    }
    AddRectToList(d->pendingRects, x, y, width, height, 0);
}

void AddLayerDirtyRect(vcState* L, vcRectList* list, vcLayer* layer, vcLayerPlacement* placement) {
    int32_t x, y, w, h;
    GetLayerArea(L, layer, placement, &x, &y, &w, &h);
    AddRectToList(list, x, y, w, h, 1);
}

namespace {

// Whether two entries (inclusive corners) overlap or touch.
bool EntriesMeet(const int32_t a[4], const int32_t b[4]) {
    // Each difference is the step from one right or bottom edge to the other's left or top edge.
    // With a right edge of 9, a left edge of 10 gives 1 and meets, while 11 leaves a free column
    // and does not. The subtraction is 64-bit because corners may sit at the int32 limits.
    return int64_t(b[0]) - a[2] <= 1 && int64_t(a[0]) - b[2] <= 1 && int64_t(b[1]) - a[3] <= 1 &&
           int64_t(a[1]) - b[3] <= 1;
}

// Whether any two live entries meet. Sorted by left edge, an entry need
// only be held against those whose left edge is at most one past its right
// edge.
bool AnyEntriesMeet(const vcRectList* list) {
    std::vector<const int32_t*> live;
    live.reserve(size_t(list->count));
    for (int32_t i = 0; i < list->count; ++i)
        if (list->rects[i][0] != RECT_DEAD) live.push_back(list->rects[i]);
    // Sorts pointers into the list's own block, so the entries keep their places and the list must
    // not grow while they are in use.
    std::sort(live.begin(), live.end(), [](const int32_t* a, const int32_t* b) { return a[0] < b[0]; });
    for (size_t k = 0; k < live.size(); ++k) {
        const int32_t* a = live[k];
        for (size_t m = k + 1; m < live.size() && int64_t(live[m][0]) - a[2] <= 1; ++m)
            if (EntriesMeet(a, live[m])) return true;
    }
    return false;
}

}  // namespace

void MergeDirtyRects(vcRectList* list) {
    // Entries that meet none other stay as they are, which spares the pass
    // over every pair for the many small areas of a command.
    if (!AnyEntriesMeet(list)) return;
    const int32_t n = list->count;
    for (int32_t i = 0; i < n; ++i) {
        int32_t* a = list->rects[i];
        if (a[0] == RECT_DEAD) continue;
        // Starts at 0, not i + 1, because an earlier entry may have grown since and now meet this
        // one. The box also grows within the loop, and entries already passed are not tried again,
        // so boxes that meet can remain.
        for (int32_t j = 0; j < n; ++j) {
            int32_t* b = list->rects[j];
            if (j == i || b[0] == RECT_DEAD) continue;
            if (!EntriesMeet(a, b)) continue;
            a[0] = std::min(a[0], b[0]);
            a[1] = std::min(a[1], b[1]);
            a[2] = std::max(a[2], b[2]);
            a[3] = std::max(a[3], b[3]);
            b[0] = RECT_DEAD;
        }
    }
}

void RedrawDirtyRects(vcState* L, vcRectList* list) {
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t* r = list->rects[i];
        if (r[0] == RECT_DEAD) continue;
        // Turns inclusive corners back into a size: 10 to 14 gives 14 + 1 - 10 = 5. The list is
        // not emptied here.
        RedrawDisplayRect(L, r[0], r[1], Saturate(int64_t(r[2]) + 1 - r[0]), Saturate(int64_t(r[3]) + 1 - r[1]), 0);
    }
}

void FreeRectList(vcRectList* list) {
    FreeHostMem(list->rects);
    *list = vcRectList{};
}

int RectsOverlap(const int32_t a[4], const int32_t b[4]) {
    // A shared edge counts, since corners are inclusive, but mere neighbours do not, unlike in
    // EntriesMeet.
    return !(b[0] > a[2] || a[0] > b[2] || b[1] > a[3] || a[1] > b[3]);
}

int RectsOverlapWH(const vcRect& a, const vcRect& b) {
    // The size tests are needed: a zero-width rectangle at x = 5 would pass the edge tests against
    // 0 to 10.
    return int64_t(b.x) < int64_t(a.x) + a.w && int64_t(a.x) < int64_t(b.x) + b.w &&
           int64_t(b.y) < int64_t(a.y) + a.h && int64_t(a.y) < int64_t(b.y) + b.h && a.w > 0 && a.h > 0 &&
           b.w > 0 && b.h > 0;
}

void UnionRect(vcRect* r, const vcRect& o) {
    if (o.w <= 0 || o.h <= 0) return;
    if (r->w <= 0 || r->h <= 0) {
        *r = o;
        return;
    }
    // {0, 0, 10, 10} with {20, 5, 10, 10} gives right 30 and bottom 15, so {0, 0, 30, 15}.
    const int64_t x = std::min(r->x, o.x), y = std::min(r->y, o.y);
    const int64_t right = std::max(int64_t(r->x) + r->w, int64_t(o.x) + o.w);
    const int64_t bottom = std::max(int64_t(r->y) + r->h, int64_t(o.y) + o.h);
    *r = {int32_t(x), int32_t(y), Saturate(right - x), Saturate(bottom - y)};
}
