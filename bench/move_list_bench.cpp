// Move lists and collision on one thread beside their peers. DoMove of 64
// moving 32 x 32 brush layers (8 x 8 of them, 40 pixels apart, each moved
// 4 pixels and back on alternate runs) against RedrawLayerArea of the
// rectangles that run refreshes, alone; Collision of two 256 x 256 masked
// layers lying on each other without a common set pixel (so the whole
// intersection is scanned) against a byte-wise AND of the two masks over
// that intersection. The display is 640 x 480 and presents into a spy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_display_scene.h"
#include "core/runtime/memory.h"
#include "layers/layer_collision.h"
#include "layers/layer_move_list.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSide = 32, kMoved = 64, kStep = 40, kLeft = 100, kTop = 60;

struct MoveScene : BenchDisplayScene {
    vcMoveList* there = nullptr;
    vcMoveList* back = nullptr;

    MoveScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, true) {
        vcBrush* brush = nullptr;
        there = NewList();
        back = NewList();
        for (int32_t i = 0; i < kMoved; ++i) {
            vcObjectId id{i + 1, nullptr};
            CreateBrushBitMaps(&id, kSide, kSide, 0xC04020 + uint32_t(i), 0, 0, 0, 0, 0, 0, nullptr, &brush);
            const int32_t x = kLeft + (i % 8) * kStep, y = kTop + (i / 8) * kStep;
            ShowBrush(nullptr, id.number, x, y);
            Add(there, id, x + 4, y + 4);
            Add(back, id, x, y);
        }
    }
    ~MoveScene() {
        FreeHostMem(there);
        FreeHostMem(back);
    }
    static vcMoveList* NewList() { return static_cast<vcMoveList*>(AllocHostMem(sizeof(vcMoveList), 1)); }
    static void Add(vcMoveList* list, vcObjectId id, int32_t x, int32_t y) {
        vcMoveEntry& e = list->entries[list->count++];
        e.action = MOVE_BRUSH;
        e.object = id;
        e.x = x;
        e.y = y;
    }
};

void BM_DoMove64Brushes(benchmark::State& state) {
    MoveScene s;
    bool forth = true;
    for (auto _ : state) {
        DoMoveList(nullptr, forth ? s.there : s.back);
        forth = !forth;
    }
    state.SetItemsProcessed(state.iterations() * kMoved);
}
BENCHMARK(BM_DoMove64Brushes);

// The rectangles one run refreshes, redrawn alone over the same scene.
void BM_DoMovePeerRedrawRects(benchmark::State& state) {
    MoveScene s;
    DoMoveList(nullptr, s.there);
    std::vector<vcMoveEntry> rects;
    for (int32_t i = 0; i < s.there->count; ++i)
        if (s.there->entries[i].hasRect) rects.push_back(s.there->entries[i]);
    for (auto _ : state)
        for (const vcMoveEntry& e : rects)
            RedrawLayerArea(nullptr, &s.display, s.bgpic, s.display.compositionBuffer, e.x1, e.y1, e.x2 + 1 - e.x1,
                            e.y2 + 1 - e.y1, 0);
    state.counters["rects"] = double(rects.size());
    state.SetItemsProcessed(state.iterations() * kMoved);
}
BENCHMARK(BM_DoMovePeerRedrawRects);

constexpr int32_t kPlane = 256;

// Two masked 256 x 256 brush layers at one place: the first opaque in its
// even columns, the second in its odd ones.
struct CollisionScene : BenchDisplayScene {
    vcLayer* first = nullptr;
    vcLayer* second = nullptr;

    CollisionScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, true) {
        for (int32_t n = 1; n <= 2; ++n) {
            vcBrush* brush = nullptr;
            vcObjectId id{n, nullptr};
            CreateBrushBitMaps(&id, kPlane, kPlane, 0x808080, 1, 0, 1, 0, 0, 0, nullptr, &brush);
            for (int32_t x = n - 1; x < kPlane; x += 2) FillMaskRect(brush->mask, x, 0, 1, kPlane, 0);
            ShowBrush(nullptr, n, 50, 40);
        }
        first = bgpic->layers.head;
        second = first->next;
    }
};

void BM_CollisionLayersFullScan(benchmark::State& state) {
    CollisionScene s;
    int hit = 0;
    for (auto _ : state) {
        TestLayerCollision(nullptr, s.first, s.second, &hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit"] = hit;
    state.SetBytesProcessed(state.iterations() * kPlane * kPlane / 8);
}
BENCHMARK(BM_CollisionLayersFullScan);

// The same two masks ANDed byte by byte over their intersection.
void BM_CollisionPeerMaskAnd(benchmark::State& state) {
    CollisionScene s;
    vcBitMapLock a{}, b{};
    vcBrush *first = nullptr, *second = nullptr;
    FindBrushById(nullptr, {1, nullptr}, &first, 0);
    FindBrushById(nullptr, {2, nullptr}, &second, 0);
    LockBitMapPixels(first->mask, LOCKBITMAP_READ, &a);
    LockBitMapPixels(second->mask, LOCKBITMAP_READ, &b);
    int hit = 0;
    for (auto _ : state) {
        hit = 0;
        for (int32_t y = 0; y < kPlane && !hit; ++y) {
            const auto* ra = static_cast<const uint8_t*>(a.pixels) + y * a.rowLength;
            const auto* rb = static_cast<const uint8_t*>(b.pixels) + y * b.rowLength;
            uint8_t any = 0;
            for (int32_t i = 0; i < kPlane / 8; ++i) any |= uint8_t(ra[i] & rb[i]);
            hit = any != 0;
        }
        benchmark::DoNotOptimize(hit);
    }
    UnlockBitMapPixels(&a);
    UnlockBitMapPixels(&b);
    state.counters["hit"] = hit;
    state.SetBytesProcessed(state.iterations() * kPlane * kPlane / 8);
}
BENCHMARK(BM_CollisionPeerMaskAnd);

}  // namespace
