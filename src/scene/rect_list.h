// Lists of pending rectangles and the small rectangle helpers of the layer
// redraw. Lists hold inclusive corners {x1, y1, x2, y2}; an entry whose x1
// is RECT_DEAD was merged into another and is skipped by every reader.
#pragma once

#include <algorithm>
#include <cstdint>

struct vcLayer;
struct vcLayerPlacement;
struct vcState;

constexpr int32_t RECT_DEAD = 100000;
constexpr int32_t RECTLIST_GROWTH = 1024;

struct vcRectList {
    int32_t (*rects)[4];
    int32_t count;
    int32_t capacity;
};

// Adds the rectangle; a full list grows by 1024 entries with grow, else
// drops it (as when growing fails).
void AddRectToList(vcRectList* list, int32_t x, int32_t y, int32_t width, int32_t height, int grow);
// The current display's pending list, without growth: a rectangle from
// (0, 0) or beyond covering the current target marks the whole display
// (its full-refresh flag), as does one that no longer fits.
void AddDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height);
// The area the layer covers (with shadow and border), with growth.
void AddLayerDirtyRect(vcState* L, vcRectList* list, vcLayer* layer, vcLayerPlacement* placement);
// One pass: entries that overlap or touch (also at a corner) become their
// bounding box.
void MergeDirtyRects(vcRectList* list);
// RedrawDisplayRect for each live entry.
void RedrawDirtyRects(vcState* L, vcRectList* list);
void FreeRectList(vcRectList* list);

// Rectangles {x, y, w, h} with exclusive right and bottom edges.
struct vcRect {
    int32_t x, y, w, h;
};
// The common part (w or h <= 0 when there is none).
// Inline: the per-layer paths call it with rectangles built in registers,
// which a call would make go through memory.
inline vcRect IntersectRects(const vcRect& a, const vcRect& b) {
    const int64_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    const int64_t bottom = std::min(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    return {int32_t(x), int32_t(y), int32_t(std::clamp<int64_t>(right - x, INT32_MIN, INT32_MAX)),
            int32_t(std::clamp<int64_t>(bottom - y, INT32_MIN, INT32_MAX))};
}
// Inclusive-corner rectangles {x1, y1, x2, y2}: 1 unless one lies wholly
// beyond the other.
int RectsOverlap(const int32_t a[4], const int32_t b[4]);
// Strict overlap: touching edges do not count.
int RectsOverlapWH(const vcRect& a, const vcRect& b);
// Cuts r to the bounds; 0 when nothing is left.
inline int ClipRect(vcRect* r, const vcRect& bounds) {
    *r = IntersectRects(*r, bounds);
    return r->w > 0 && r->h > 0;
}
// Grows r to the bounding box of r and other (an empty r takes other).
void UnionRect(vcRect* r, const vcRect& other);
