// Group commands on one thread beside their peer: HideLayer of a 64-member
// group (8 x 8 touching 32 x 32 brush layers, merged into one redraw of
// their 256 x 256 union) against RedrawLayerArea of that union alone, on a
// 640 x 480 display with 16 more layers; both present into a spy.
#include <benchmark/benchmark.h>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "display/present/present.h"
#include "layers/layer_position.h"
#include "layers/layer_visibility_commands.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "surface/display.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSide = 32, kMembers = 64, kOthers = 16;
constexpr int32_t kLeft = 100, kTop = 80;

struct GroupScene : BenchDisplayScene {
    vcLayer* members[kMembers] = {};

    GroupScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, true) {
        vcBrush* brush = nullptr;
        vcObjectId small{1, nullptr}, large{2, nullptr};
        CreateBrushBitMaps(&small, kSide, kSide, 0xC04020, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        CreateBrushBitMaps(&large, 64, 64, 0x40C020, 0, 0, 0, 0, 0, 0, nullptr, &brush);
        for (int32_t i = 0; i < kOthers; ++i) Show(large, 40 + (i % 4) * 90, 40 + (i / 4) * 90);
        for (int32_t i = 0; i < kMembers; ++i) {
            Show(small, kLeft + (i % 8) * kSide, kTop + (i / 8) * kSide);
            members[i] = bgpic->layers.tail;
        }
    }
    void Show(vcObjectId id, int32_t x, int32_t y) { ShowBrush(nullptr, id.number, x, y); }
};

void BM_HideLayerGroup64(benchmark::State& state) {
    GroupScene s;
    for (auto _ : state)
        ShowHideLayers(nullptr, &s.display, s.bgpic, s.members, kMembers, LAYERPOS_KEEP, LAYERPOS_KEEP, 1);
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_HideLayerGroup64);

// The one redraw of the union, with the group hidden as HideLayer leaves it.
void BM_HideLayerPeerRedrawUnion(benchmark::State& state) {
    GroupScene s;
    ShowHideLayers(nullptr, &s.display, s.bgpic, s.members, kMembers, LAYERPOS_KEEP, LAYERPOS_KEEP, 1);
    for (auto _ : state)
        RedrawLayerArea(nullptr, &s.display, s.bgpic, s.display.compositionBuffer, kLeft, kTop, 8 * kSide, 8 * kSide,
                        0);
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_HideLayerPeerRedrawUnion);

}  // namespace
