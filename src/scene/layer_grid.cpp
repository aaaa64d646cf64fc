#include "scene/layer_grid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "scene/bgpic.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"
#include "surface/display.h"

namespace {

constexpr int kGridCellShift = 6;          // cells of 64 x 64 pixels
constexpr int64_t kGridMaxCells = 1 << 14;  // larger pictures get larger cells

enum : int32_t {
    GRIDSTATE_NONE = 0,        // in no part of the grid
    GRIDSTATE_NOTED = 1,       // to be measured
    GRIDSTATE_FILED = 2,       // in the cells of indexing.cells
    GRIDSTATE_EVERYWHERE = 3,  // its area is not known: found by every query
};

}  // namespace

struct vcLayerGrid {
    int32_t shift = kGridCellShift;
    int32_t columns = 1, rows = 1;
    int32_t basisWidth = 0, basisHeight = 0;  // the picture's size the cells cover
    double scaleX = 1.0, scaleY = 1.0;        // the layer-scale factors areas were measured with
    std::vector<std::vector<vcLayer*>> cells;
    std::vector<vcLayer*> noted;
    std::vector<vcLayer*> everywhere;
    uint32_t stamp = 0;
};

namespace {

int32_t ClampGridCell(int64_t v, int32_t count) { return int32_t(std::clamp<int64_t>(v, 0, count - 1)); }

// The cells a rectangle meets: {left, top, right, bottom} inclusive; false
// for an empty rectangle.
bool GridCellSpan(const vcLayerGrid& g, const vcRect& r, int32_t span[4]) {
    if (r.w <= 0 || r.h <= 0) return false;
    span[0] = ClampGridCell(int64_t(r.x) >> g.shift, g.columns);
    span[1] = ClampGridCell(int64_t(r.y) >> g.shift, g.rows);
    span[2] = ClampGridCell((int64_t(r.x) + r.w - 1) >> g.shift, g.columns);
    span[3] = ClampGridCell((int64_t(r.y) + r.h - 1) >> g.shift, g.rows);
    return true;
}

template <typename Visit>
void ForEachGridCell(vcLayerGrid* g, const int32_t span[4], Visit&& visit) {
    for (int32_t row = span[1]; row <= span[3]; ++row)
        for (int32_t column = span[0]; column <= span[2]; ++column)
            visit(g->cells[size_t(row) * size_t(g->columns) + size_t(column)]);
}

void PushGridSlot(std::vector<vcLayer*>* v, vcLayer* layer) {
    layer->indexing.gridSlot = uint32_t(v->size());
    v->push_back(layer);
}

void PopGridSlot(std::vector<vcLayer*>* v, vcLayer* layer) {
    const uint32_t slot = layer->indexing.gridSlot;
    vcLayer* last = v->back();
    (*v)[slot] = last;
    last->indexing.gridSlot = slot;
    v->pop_back();
}

void UnfileFromGrid(vcLayerGrid* g, vcLayer* layer) {
    vcLayerIndexing& li = layer->indexing;
    switch (li.gridState) {
    case GRIDSTATE_NOTED: PopGridSlot(&g->noted, layer); break;
    case GRIDSTATE_EVERYWHERE: PopGridSlot(&g->everywhere, layer); break;
    case GRIDSTATE_FILED:
        if (li.cells[0] <= li.cells[2])
            ForEachGridCell(g, li.cells, [&](std::vector<vcLayer*>& cell) {
                // The newest entries are at the end, and go first most often.
                for (size_t i = cell.size(); i-- > 0;)
                    if (cell[i] == layer) {
                        cell[i] = cell.back();
                        cell.pop_back();
                        break;
                    }
            });
        break;
    default: break;
    }
    li.gridState = GRIDSTATE_NONE;
}

void NoteInGrid(vcLayerGrid* g, vcLayer* layer) {
    if (layer->indexing.gridState == GRIDSTATE_NOTED) return;
    UnfileFromGrid(g, layer);
    PushGridSlot(&g->noted, layer);
    layer->indexing.gridState = GRIDSTATE_NOTED;
}

void FileInGrid(vcLayerGrid* g, vcLayer* layer, const vcRect& area) {
    vcLayerIndexing& li = layer->indexing;
    if (GridCellSpan(*g, area, li.cells)) {
        ForEachGridCell(g, li.cells, [&](std::vector<vcLayer*>& cell) { cell.push_back(layer); });
    } else {
        li.cells[0] = 1;
        li.cells[2] = 0;
    }
    li.gridState = GRIDSTATE_FILED;
}

// A grid over the picture as it is now, every layer noted.
vcLayerGrid* MakeLayerGrid(const vcBGPic* bgpic) {
    auto made = std::make_unique<vcLayerGrid>();
    vcLayerGrid* g = made.get();
    g->basisWidth = bgpic->width;
    g->basisHeight = bgpic->height;
    GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &g->scaleX, &g->scaleY);
    const int64_t w = std::max<int64_t>(bgpic->width, 1), h = std::max<int64_t>(bgpic->height, 1);
    auto count = [&](int shift) { return ((w + (int64_t(1) << shift) - 1) >> shift) * ((h + (int64_t(1) << shift) - 1) >> shift); };
    while (count(g->shift) > kGridMaxCells) ++g->shift;
    g->columns = int32_t((w + (int64_t(1) << g->shift) - 1) >> g->shift);
    g->rows = int32_t((h + (int64_t(1) << g->shift) - 1) >> g->shift);
    g->cells.resize(size_t(g->columns) * size_t(g->rows));
    for (vcLayer* l = bgpic->layers.head; l; l = l->next) {
        l->indexing.gridState = GRIDSTATE_NONE;
        l->indexing.stamp = 0;
        NoteInGrid(g, l);
    }
    return made.release();
}

bool LayerGridFits(const vcLayerGrid* g, const vcBGPic* bgpic) {
    double fx, fy;
    GetLayerScaleFactors(GetDisplayListState()->currentDisplay, &fx, &fy);
    return g->basisWidth == bgpic->width && g->basisHeight == bgpic->height && g->scaleX == fx && g->scaleY == fy;
}

// Runs a change of the grid; without memory the grid goes and queries walk
// the list until one can make it again.
template <typename Change>
void ChangeLayerGrid(vcLayerList* list, Change&& change) {
    if (!list->grid) return;
    try {
        change(list->grid);
    } catch (const std::bad_alloc&) {
        FreeLayerGrid(list);
    }
}

// Areas are measured as the redraw measures them; a border that could not
// be made yet leaves the area open. A layer stays noted until it is filed,
// so nothing is lost when measuring is cut short. False when the grid went
// meanwhile (no memory to note a layer).
bool MeasureNotedLayers(vcState* L, vcLayerList* list) {
    for (vcLayerGrid* g = list->grid; !g->noted.empty(); g = list->grid) {
        vcLayer* layer = g->noted.back();
        vcLayerPlacement* p = layer->displayPlacement;
        vcRect area{};
        if (p) GetLayerArea(L, layer, p, &area.x, &area.y, &area.w, &area.h);
        if (list->grid != g) return false;
        // Measuring noted another layer: that one goes first.
        if (g->noted.back() != layer) continue;
        PopGridSlot(&g->noted, layer);
        layer->indexing.gridState = GRIDSTATE_NONE;
        if (!p || (layer->border.enabled && !p->borderImage)) {
            PushGridSlot(&g->everywhere, layer);
            layer->indexing.gridState = GRIDSTATE_EVERYWHERE;
        } else {
            FileInGrid(g, layer, area);
        }
    }
    return true;
}

#ifndef NDEBUG
// Every filed layer still stands where it was filed: a change of a
// layer's area that was not noted would leave it out of redraws.
void VerifyFiledLayers(vcState* L, vcLayerGrid* g, const vcBGPic* bgpic) {
    for (vcLayer* l = bgpic->layers.head; l; l = l->next) {
        if (l->indexing.gridState != GRIDSTATE_FILED) continue;
        vcLayerPlacement* p = l->displayPlacement;
        bool same = p && !(l->border.enabled && !p->borderImage);
        if (same) {
            vcRect area{};
            GetLayerArea(L, l, p, &area.x, &area.y, &area.w, &area.h);
            int32_t span[4];
            const int32_t* filed = l->indexing.cells;
            const bool filedEmpty = filed[0] > filed[2];
            same = GridCellSpan(*g, area, span) ? !filedEmpty && std::equal(span, span + 4, filed) : filedEmpty;
        }
        if (!same) {
            std::fprintf(stderr, "layer grid: a layer's area changed without NoteLayerGeometry\n");
            std::abort();
        }
    }
}
#endif

}  // namespace

void NoteLayerGeometry(vcLayer* layer) {
    if (vcBGPic* owner = layer->indexing.owner) ChangeLayerGrid(&owner->layers, [&](vcLayerGrid* g) { NoteInGrid(g, layer); });
}

void JoinLayerGrid(vcLayerList* list, vcLayer* layer) {
    layer->indexing.gridState = GRIDSTATE_NONE;
    layer->indexing.stamp = 0;
    ChangeLayerGrid(list, [&](vcLayerGrid* g) { NoteInGrid(g, layer); });
}

void LeaveLayerGrid(vcLayerList* list, vcLayer* layer) {
    if (list->grid) UnfileFromGrid(list->grid, layer);
    layer->indexing.gridState = GRIDSTATE_NONE;
}

void FreeLayerGrid(vcLayerList* list) {
    delete list->grid;
    list->grid = nullptr;
}

bool CollectLayersOver(vcState* L, vcBGPic* bgpic, const vcRect& rect, bool areas, std::vector<vcLayer*>* out) {
    out->clear();
    vcLayerList* list = &bgpic->layers;
    // An empty list has no grid, so a picture record cleared for reuse
    // loses nothing.
    if (!list->head) return true;
    try {
        if (list->grid && !LayerGridFits(list->grid, bgpic)) FreeLayerGrid(list);
        if (!list->grid) list->grid = MakeLayerGrid(bgpic);
        vcLayerGrid* g = list->grid;
        if (areas) {
#ifndef NDEBUG
            VerifyFiledLayers(L, g, bgpic);
#endif
            if (!MeasureNotedLayers(L, list)) return false;
        }
        if (++g->stamp == 0) {
            for (vcLayer* l = list->head; l; l = l->next) l->indexing.stamp = 0;
            g->stamp = 1;
        }
        auto take = [&](vcLayer* layer) {
            if (layer->indexing.stamp == g->stamp) return;
            layer->indexing.stamp = g->stamp;
            out->push_back(layer);
        };
        int32_t span[4];
        if (GridCellSpan(*g, rect, span))
            ForEachGridCell(g, span, [&](std::vector<vcLayer*>& cell) {
                for (vcLayer* l : cell) take(l);
            });
        for (vcLayer* l : g->everywhere) take(l);
        for (vcLayer* l : g->noted) take(l);
    } catch (const std::bad_alloc&) {
        FreeLayerGrid(list);
        out->clear();
        return false;
    }
    std::sort(out->begin(), out->end(),
              [](const vcLayer* a, const vcLayer* b) { return a->indexing.order < b->indexing.order; });
    return true;
}
