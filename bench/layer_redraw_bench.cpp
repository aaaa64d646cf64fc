// The layer redraw on one thread beside its peers: RedrawLayerArea of a
// 640 x 480 display under 32 opaque 64 x 64 brush layers against the same
// 33 SafeBlt calls (the background and each layer) timed alone, presents
// going into a spy; and a new picture on the uncovered top layer
// (RefreshLayer's short way) shown in a window of the display against
// PresentBitMap of the layer's picture into the same rectangle of that
// window, both synced with the X server (needs DISPLAY).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "bench_display_scene.h"
#include "bench_x11_window.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSide = 64, kLayers = 32;

// A closed 640 x 480 display with layers on showing a bgpic, 32 opaque
// brush layers spread over it in an overlapping grid, and one more brush
// layer standing alone at the top.
struct LayerScene : BenchDisplayScene {
    vcLayer* top = nullptr;

    LayerScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, true) {
        for (int32_t i = 1; i <= kLayers + 1; ++i) {
            vcObjectId id{i, nullptr};
            vcBrush* brush = nullptr;
            CreateBrushBitMaps(&id, kSide, kSide, 0x010101u * uint32_t(i * 7), 0, 0, 0, 0, 0, 0, nullptr, &brush);
        }
        for (int32_t i = 0; i < kLayers; ++i) Show(i + 1, 20 + (i % 8) * 48, 20 + (i / 8) * 48);
        Show(kLayers + 1, kWidth - kSide - 8, kHeight - kSide - 8);
        top = bgpic->layers.tail;
    }
    void Show(int32_t number, int32_t x, int32_t y) { ShowBrush(nullptr, number, x, y); }
};

void BM_RedrawLayerArea(benchmark::State& state) {
    LayerScene s;
    for (auto _ : state)
        RedrawLayerArea(nullptr, &s.display, s.bgpic, s.display.compositionBuffer, 0, 0, kWidth, kHeight, 0);
    state.SetItemsProcessed(state.iterations() * (kLayers + 1));
}
BENCHMARK(BM_RedrawLayerArea);

// The blits the redraw makes, with their flags, and nothing else.
void BM_RedrawPeer33SafeBlts(benchmark::State& state) {
    LayerScene s;
    vcBitMap* dest = s.display.compositionBuffer;
    vcBitMap* background = s.display.backgroundBuffer;
    vcBrush* brushes[kLayers + 1];
    for (int32_t i = 0; i <= kLayers; ++i) FindBrushById(nullptr, {i + 1, nullptr}, &brushes[i], FIND_HARDWARE);
    for (auto _ : state) {
        SafeBlt(nullptr, background, 0, 0, dest, 0, 0, kWidth, kHeight, kWidth, kHeight, kWidth, kHeight,
                SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP, nullptr, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < kLayers; ++i)
            SafeBlt(nullptr, brushes[i]->bitmap, 0, 0, dest, 20 + (i % 8) * 48, 20 + (i / 8) * 48, kSide, kSide,
                    kSide, kSide, kWidth, kHeight, SAFEBLT_NOSPRITECHECK | SAFEBLT_NOUPKEEP, nullptr, nullptr,
                    nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * (kLayers + 1));
}
BENCHMARK(BM_RedrawPeer33SafeBlts);

// The scene with its display shown in a borderless window of the X
// server: presents reach the window instead of the spy.
struct ShownLayerScene : LayerScene {
    bool ok = false;
    ShownLayerScene() {
        ok = OpenBenchWindow(&display, kWidth, kHeight);
        if (ok) GetPresentState()->spy = nullptr;
    }
    ~ShownLayerScene() { CloseBenchWindow(&display); }
    void Sync() { XSync(X11WindowOf(&display)->display, False); }
};

void BM_TopLayerNewPicture(benchmark::State& state) {
    ShownLayerScene s;
    if (!s.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    for (auto _ : state) {
        RefreshLayer(nullptr, s.top, 1);
        s.Sync();
    }
}
BENCHMARK(BM_TopLayerNewPicture);

// The present the short way ends in, of the same picture into the same
// rectangle of the window.
void BM_TopLayerPeerPresentBitMap(benchmark::State& state) {
    ShownLayerScene s;
    if (!s.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    vcBrush* brush = nullptr;
    FindBrushById(nullptr, {kLayers + 1, nullptr}, &brush, FIND_HARDWARE);
    const vcLayerPlacement* p = s.top->displayPlacement;
    for (auto _ : state) {
        PresentBitMap(brush->bitmap, 0, 0, &s.display, p->screenX, p->screenY, kSide, kSide, 0);
        s.Sync();
    }
}
BENCHMARK(BM_TopLayerPeerPresentBitMap);

}  // namespace
