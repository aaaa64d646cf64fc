// SafeBlt of 64 x 64 masked and alpha sprites into a 640 x 480 picture,
// beside the plain masked and alpha blits on the same rectangle: the cost
// of clipping, the checks of the current output and, through a shaped
// clip region, the shape merge.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/bgpic.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/safe_blt.h"
#include "core/runtime/memory.h"

namespace {

struct SafeBltScene {
    vcDisplay display{};
    vcBitMap* picture = AllocColorBitMap(640, 480, 0, nullptr);
    vcBitMap* sprite = AllocColorBitMap(64, 64, 0, nullptr);
    vcBitMap* mask = AllocMask(sprite, 64, 64, 1, nullptr, 0);
    vcBitMap* alpha = AllocAlphaChannel(64, 64, 1, nullptr, 0);
    vcBitMap* shape = AllocMask(nullptr, 640, 480, 1, nullptr, 0);
    vcClipRegion box{};
    vcClipRegion shaped{};

    SafeBltScene() {
        display.outputKind = OUTPUTKIND_DISPLAY;
        GetDisplayListState()->currentDisplay = &display;
        RectFillBitMap(sprite, 0, 0, 64, 64, 0x00FF8040);
        // A disc of visible pixels, alpha rising from left to right.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 30 * 30) WritePixelBitMap(mask, x, y, 0, 1);
                WritePixelBitMap(alpha, x, y, uint32_t(x * 4), 0);
            }
        // Every other 8-pixel column of the picture is inside the shape.
        for (int x = 0; x < 640; x += 16) FillMaskRect(shape, x, 0, 8, 480, 0);
        box.x = box.y = 0;
        box.width = 640;
        box.height = 480;
        shaped = box;
        shaped.shape = shape;
        EnsureShapeMergeBuffer(SHAPEMERGE_INITIAL_BYTES);
    }
    ~SafeBltScene() {
        GetDisplayListState()->currentDisplay = nullptr;
        FreeShapeMergeBuffer();
        FreeMask(shape);
        FreeAlphaChannel(alpha);
        FreeMask(mask);
        FreeColorBitMap(sprite);
        FreeColorBitMap(picture);
    }
};

constexpr int32_t kX = 301, kY = 203;

void BM_BltColorBitMapMasked(benchmark::State& state) {
    SafeBltScene s;
    for (auto _ : state) BltColorBitMapMasked(s.sprite, 0, 0, s.picture, kX, kY, 64, 64, s.mask);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_BltColorBitMapMasked);

void BM_SafeBltMasked(benchmark::State& state) {
    SafeBltScene s;
    const vcClipRegion* region = state.range(0) ? &s.shaped : &s.box;
    for (auto _ : state)
        SafeBlt(nullptr, s.sprite, 0, 0, s.picture, kX, kY, 64, 64, 64, 64, 640, 480, SAFEBLT_NOSPRITECHECK, s.mask,
                nullptr, region, nullptr);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_SafeBltMasked)->Arg(0)->Arg(1)->ArgName("shape");

void BM_BltColorBitMapAlpha(benchmark::State& state) {
    SafeBltScene s;
    for (auto _ : state) BltColorBitMapAlpha(s.sprite, 0, 0, s.picture, kX, kY, 64, 64, s.alpha);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_BltColorBitMapAlpha);

void BM_SafeBltAlpha(benchmark::State& state) {
    SafeBltScene s;
    const vcClipRegion* region = state.range(0) ? &s.shaped : &s.box;
    for (auto _ : state)
        SafeBlt(nullptr, s.sprite, 0, 0, s.picture, kX, kY, 64, 64, 64, 64, 640, 480, SAFEBLT_NOSPRITECHECK,
                nullptr, s.alpha, region, nullptr);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_SafeBltAlpha)->Arg(0)->Arg(1)->ArgName("shape");

}  // namespace
