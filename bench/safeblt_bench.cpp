// SafeBlt of 64 x 64 masked and alpha sprites into a 640 x 480 picture,
// beside the plain masked and alpha blits on the same rectangle: the cost
// of clipping and the checks of the current output. Through a shaped clip
// region the masked peer first cuts the sprite's mask down to the shape by
// hand, as SafeBlt merges them, and blits through the cut mask (every
// other 8 pixels, as the row's blit sees it).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/runtime/memory.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/safe_blt.h"
#include "scene/bgpic.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/display.h"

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

// The sprite's mask AND the shape's bits under it, written into `merged`
// row by row with plain byte arithmetic.
void CutMaskToShape(const SafeBltScene& s, vcBitMap* merged) {
    const auto* mask = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(s.mask, BITMAPATTR_MASKPIXELS));
    const int64_t maskRow = QueryBitMapAttr(s.mask, BITMAPATTR_MASKROWBYTES);
    const auto* shape = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(s.shape, BITMAPATTR_MASKPIXELS));
    const int64_t shapeRow = QueryBitMapAttr(s.shape, BITMAPATTR_MASKROWBYTES);
    auto* out = reinterpret_cast<uint8_t*>(QueryBitMapAttr(merged, BITMAPATTR_MASKPIXELS));
    const int64_t outRow = QueryBitMapAttr(merged, BITMAPATTR_MASKROWBYTES);
    const int shift = kX & 7;
    for (int y = 0; y < 64; ++y) {
        const uint8_t* under = shape + (kY + y) * shapeRow + (kX >> 3);
        for (int k = 0; k < 8; ++k) {
            const uint8_t bits = uint8_t(under[k] << shift | under[k + 1] >> (8 - shift));
            out[y * outRow + k] = mask[y * maskRow + k] & bits;
        }
    }
}

void BM_BltColorBitMapMaskedShaped(benchmark::State& state) {
    SafeBltScene s;
    vcBitMap* merged = AllocMask(s.sprite, 64, 64, 1, nullptr, 0);
    for (auto _ : state) {
        CutMaskToShape(s, merged);
        BltColorBitMapMasked(s.sprite, 0, 0, s.picture, kX, kY, 64, 64, merged);
    }
    FreeMask(merged);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_BltColorBitMapMaskedShaped);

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
