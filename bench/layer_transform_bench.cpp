// Layer transforms on one thread beside their peer: RenderLayerTransform of
// a 256 x 256 brush layer turned by 30 degrees (a new placement, the
// picture turned through the display routine, the old placement freed, no
// refresh) against TransformBitMap of the same picture alone.
#include <benchmark/benchmark.h>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "display/present/present.h"
#include "layers/layer_transform.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/effects/transform_bitmap.h"

namespace {

constexpr int32_t kSide = 256;

// A closed 640 x 480 display with layers on and one brush layer turned by
// 30 degrees.
struct TurnedLayer : BenchDisplayScene {
    vcBrush* brush = nullptr;
    vcLayer* layer = nullptr;
    vcDisplayTransform transform;

    TurnedLayer() : BenchDisplayScene(640, 480, 0x203040, true) {
        vcObjectId id{1, nullptr};
        CreateBrushBitMaps(&id, kSide, kSide, 0x804020, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        InitDisplayTransform(&transform);
        transform.rotate = 30;
        ComputeTransformMatrix(&transform, 0, 0, kSide, kSide);
        ShowBrush(nullptr, 1, 100, 100, &transform);
        layer = bgpic->layers.tail;
    }
};

void BM_RenderLayerTransform30(benchmark::State& state) {
    TurnedLayer s;
    if (!s.layer || s.layer->renderedPlacement == s.layer->basePlacement) {
        state.SkipWithError("no turned layer");
        return;
    }
    for (auto _ : state) RenderLayerTransform(nullptr, s.layer, LAYERRENDER_KEEPSIZE);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RenderLayerTransform30);

void BM_RenderLayerPeerTransformBitMap30(benchmark::State& state) {
    TurnedLayer s;
    for (auto _ : state) {
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        int32_t w = 0, h = 0;
        TransformBitMap(s.brush->bitmap, nullptr, nullptr, 0, 0, kSide, kSide, s.transform.matrix, 0, nullptr, &b,
                        &m, &a, &w, &h);
        if (b) FreeColorBitMap(b);
        if (m) FreeMask(m);
        if (a) FreeAlphaChannel(a);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_RenderLayerPeerTransformBitMap30);

}  // namespace
