// Layer transforms on one thread beside their peer: RenderLayerTransform of
// a 256 x 256 brush layer turned by 30 degrees (a new placement, the
// picture turned through the display routine, the old placement freed, no
// refresh) against TransformBitMap of the same picture alone.
#include <benchmark/benchmark.h>

#include "brush/bgpic.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_buffers.h"
#include "brush/display_object.h"
#include "brush/display_options.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"
#include "display/present/present.h"
#include "layers/layer_list.h"
#include "layers/layer_transform.h"
#include "pixel/effects/transform_bitmap.h"

namespace {

constexpr int32_t kSide = 256;

void Spy(vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t, uint32_t) {}

// A closed 640 x 480 display with layers on and one brush layer turned by
// 30 degrees.
struct TurnedLayer {
    vcDisplay display{};
    vcBGPic* bgpic = nullptr;
    vcBrush* brush = nullptr;
    vcLayer* layer = nullptr;
    vcDisplayTransform transform;

    TurnedLayer() {
        display.outputKind = OUTPUTKIND_DISPLAY;
        display.layersOn = 1;
        display.scaleRatioX = display.scaleRatioY = 1.0;
        GetDisplayListState()->currentDisplay = &display;
        CreateBGPic(nullptr, {0, reinterpret_cast<void*>(1)}, 640, 480, 0x203040, &bgpic);
        display.bgpic = bgpic;
        InitDisplayBGBuffers(&display, bgpic);
        GetBGPicState()->currentTarget = bgpic;
        ResetDisplayOptionTemplates();
        GetPresentState()->spy = Spy;
        vcObjectId id{1, nullptr};
        CreateBrushBitMaps(&id, kSide, kSide, 0x804020, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        InitDisplayTransform(&transform);
        transform.rotate = 30;
        ComputeTransformMatrix(&transform, 0, 0, kSide, kSide);
        DisplayImageObject(nullptr, nullptr, 0, nullptr, OBJTYPE_BRUSH, &id, nullptr, 0, 0, 0, 100, 100, 0, 0, 0, 0,
                           &transform, nullptr, nullptr, nullptr, nullptr, 0);
        layer = bgpic->layers.tail;
    }
    ~TurnedLayer() {
        GetPresentState()->spy = nullptr;
        FreeDisplayLayers(nullptr, bgpic, 1, 0);
        FreeAllBrushes(nullptr);
        FreeDisplayBGBuffers(&display);
        display.bgpic = nullptr;
        FreeAllBGPics(nullptr);
        GetDisplayListState()->currentDisplay = nullptr;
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
