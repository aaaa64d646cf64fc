// Group commands on one thread beside their peer: HideLayer of a 64-member
// group (8 x 8 touching 32 x 32 brush layers, merged into one redraw of
// their 256 x 256 union) against RedrawLayerArea of that union alone, on a
// 640 x 480 display with 16 more layers; both present into a spy.
#include <benchmark/benchmark.h>

#include "brush/bgpic.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_buffers.h"
#include "brush/display_object.h"
#include "brush/display_options.h"
#include "display/display.h"
#include "display/present/present.h"
#include "layers/layer_list.h"
#include "layers/layer_position.h"
#include "layers/layer_visibility_commands.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSide = 32, kMembers = 64, kOthers = 16;
constexpr int32_t kLeft = 100, kTop = 80;

void Spy(vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t, uint32_t) {}

struct GroupScene {
    vcDisplay display{};
    vcBGPic* bgpic = nullptr;
    vcLayer* members[kMembers] = {};

    GroupScene() {
        display.outputKind = OUTPUTKIND_DISPLAY;
        display.layersOn = 1;
        display.scaleRatioX = display.scaleRatioY = 1.0;
        GetDisplayListState()->currentDisplay = &display;
        CreateBGPic(nullptr, {0, reinterpret_cast<void*>(1)}, kWidth, kHeight, 0x203040, &bgpic);
        display.bgpic = bgpic;
        InitDisplayBGBuffers(&display, bgpic);
        GetBGPicState()->currentTarget = bgpic;
        ResetDisplayOptionTemplates();
        GetPresentState()->spy = Spy;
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
    ~GroupScene() {
        GetPresentState()->spy = nullptr;
        FreeDisplayLayers(nullptr, bgpic, 1, 0);
        FreeAllBrushes(nullptr);
        FreeDisplayBGBuffers(&display);
        display.bgpic = nullptr;
        FreeAllBGPics(nullptr);
        GetDisplayListState()->currentDisplay = nullptr;
    }
    void Show(vcObjectId id, int32_t x, int32_t y) {
        DisplayImageObject(nullptr, nullptr, 0, nullptr, OBJTYPE_BRUSH, &id, nullptr, 0, 0, 0, x, y, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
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
