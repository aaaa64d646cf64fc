// The layer style engine on one thread beside its peers: SetLayerStyle
// moving 64 brush layers of a 640 x 480 display in one call (one merged
// redraw) against RedrawLayerArea of the same merged rectangles alone, and
// {rotate = 30} on a 256 x 256 brush layer against TransformBitMap of the
// same picture and the redraw of the rectangles the call redraws. Presents
// go into a spy.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "display/present/present.h"
#include "layers/layer_globals.h"
#include "layers/layer_style.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "surface/effects/transform_bitmap.h"
#include "surface/scale_rotate_matrix.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kSide = 32, kLayers = 64, kTurned = 256;

// A closed 640 x 480 display with layers on showing a bgpic, and brush
// layers of the given numbers, sides and places.
struct StyleScene : BenchDisplayScene {
    vcState* L = OpenVM();

    StyleScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, true) { InitLayerGlobals(); }
    ~StyleScene() {
        Close(L);
        FreeLayerGlobals(L);
        CloseVM(L);
    }
    void Show(int32_t number, int32_t side, int32_t x, int32_t y) {
        vcObjectId id{number, nullptr};
        vcBrush* brush = nullptr;
        CreateBrushBitMaps(&id, side, side, 0x010101u * uint32_t(number * 3), 0, 0, 0, 0, 0, 0, nullptr, &brush);
        ShowBrush(L, number, x, y);
    }
    // SetLayerStyle(1, t, 2, t, ...) for the first n layers, with t one
    // {key = value}, run as a command is.
    struct Request {
        int n;
        const char* key;
        double value;
        int noRedraw;
    };
    vcErrorCode StyleAll(int n, const char* key, double value, int noRedraw = 0) {
        Request r{n, key, value, noRedraw};
        return ProtectedNativeCall(L, RunStyle, &r);
    }
    static int RunStyle(vcState* L) {
        const Request* r = static_cast<const Request*>(GetUserData(L, 1));
        SetStackTop(L, 0);
        CheckStackSpace(L, 2 * r->n + 8);
        NewTable(L);
        SetTableFieldNumber(L, r->key, r->value);
        for (int i = 1; i <= r->n; ++i) {
            PushNumber(L, i);
            PushValue(L, 1);
        }
        RemoveValue(L, 1);
        return SetLayerStyleCore(L, 2 * r->n, r->noRedraw);
    }
};

void BM_SetLayerStyleMoves64(benchmark::State& state) {
    StyleScene s;
    for (int32_t i = 0; i < kLayers; ++i) s.Show(i + 1, kSide, 16 + (i % 8) * 76, 16 + (i / 8) * 56);
    int32_t dx = 1;
    for (auto _ : state) {
        if (s.StyleAll(kLayers, "translatex", dx)) state.SkipWithError("SetLayerStyle failed");
        dx = -dx;
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(BM_SetLayerStyleMoves64);

// The merged rectangles of one such call, redrawn alone.
void BM_MovesPeerRedrawLayerArea(benchmark::State& state) {
    StyleScene s;
    for (int32_t i = 0; i < kLayers; ++i) s.Show(i + 1, kSide, 16 + (i % 8) * 76, 16 + (i / 8) * 56);
    s.StyleAll(kLayers, "translatex", 1);
    std::vector<vcRect> rects;
    const vcRectList* list = &GetLayerGlobals()->sharedRects;
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t* r = list->rects[i];
        if (r[0] != RECT_DEAD) rects.push_back({r[0], r[1], r[2] + 1 - r[0], r[3] + 1 - r[1]});
    }
    for (auto _ : state)
        for (const vcRect& r : rects)
            RedrawLayerArea(s.L, &s.display, s.bgpic, s.display.compositionBuffer, r.x, r.y, r.w, r.h, 0);
    state.SetItemsProcessed(state.iterations() * kLayers);
    state.counters["rects"] = double(rects.size());
}
BENCHMARK(BM_MovesPeerRedrawLayerArea);

void BM_SetLayerStyleRotate30(benchmark::State& state) {
    StyleScene s;
    s.Show(1, kTurned, 180, 100);
    for (auto _ : state) {
        if (s.StyleAll(1, "rotate", 30)) state.SkipWithError("SetLayerStyle failed");
    }
}
BENCHMARK(BM_SetLayerStyleRotate30);

// The same without the final redraw: the style engine and the turn alone.
void BM_SetLayerStyleRotate30Unshown(benchmark::State& state) {
    StyleScene s;
    s.Show(1, kTurned, 180, 100);
    for (auto _ : state)
        if (s.StyleAll(1, "rotate", 30, 1)) state.SkipWithError("SetLayerStyle failed");
}
BENCHMARK(BM_SetLayerStyleRotate30Unshown);

// The work the style call cannot do without: the turn of the picture, then
// the redraw and present of the rectangles the call itself redraws (the
// layer's area before and after, merged).
void BM_Rotate30PeerTransformRedraw(benchmark::State& state) {
    StyleScene s;
    s.Show(1, kTurned, 180, 100);
    s.StyleAll(1, "rotate", 30);
    std::vector<vcRect> rects;
    const vcRectList* list = &GetLayerGlobals()->sharedRects;
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t* r = list->rects[i];
        if (r[0] != RECT_DEAD) rects.push_back({r[0], r[1], r[2] + 1 - r[0], r[3] + 1 - r[1]});
    }
    vcBrush* brush = nullptr;
    FindBrushById(s.L, {1, nullptr}, &brush, FIND_HARDWARE);
    double matrix[4];
    InitScaleRotateMatrix(matrix, 0, 0, kTurned, kTurned, 1, 1, 30);
    for (auto _ : state) {
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        int32_t w = 0, h = 0;
        TransformBitMap(brush->bitmap, brush->mask, brush->alpha, 0, 0, kTurned, kTurned, matrix, 0, nullptr, &b, &m,
                        &a, &w, &h);
        if (b) FreeColorBitMap(b);
        if (m) FreeMask(m);
        if (a) FreeAlphaChannel(a);
        for (const vcRect& r : rects) RedrawDisplayRect(s.L, r.x, r.y, r.w, r.h, 0);
    }
    state.counters["rects"] = double(rects.size());
}
BENCHMARK(BM_Rotate30PeerTransformRedraw);

}  // namespace
