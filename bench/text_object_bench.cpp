// DisplayTextObject of a text object of about 200 x 40 pixels into a
// 640 x 480 display with layers off, against its peer: SafeBlt of the same
// image alone, with the same blit flags, onto the same place.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_display_scene.h"
#include "core/vm/api.h"
#include "display/graphics/safe_blt.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"
#include "text/text_object.h"

namespace {

constexpr int32_t kX = 201, kY = 173;

// A closed 640 x 480 display without layers and text object 1: Vera Sans
// 40 anti-aliased, two words.
struct TextObjectScene : BenchDisplayScene {
    vcState* L = OpenVM();
    vcFont* font = nullptr;
    vcTextObject* object = nullptr;

    TextObjectScene() : BenchDisplayScene(640, 480, 0x203040, false) {
        if (!L || LoadFont("Bitstream Vera Sans", 40, FONTENGINE_INBUILT, 1, 0, 0, &font)) return;
        vcTextRecord r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.style = {FONTSTYLE_NORMAL | FONTSTYLE_ANTIALIAS, 0xFFFFFF, 0, 0, 1, 3, 1, font};
        r.text = const_cast<char*>("Text objects");
        r.alignment = TEXTALIGN_LEFT;
        vcObjectId id{1, nullptr};
        CreateTextObjectFromRecord(L, &id, &r, &object);
    }
    ~TextObjectScene() {
        FreeAllTextObjects(L);
        Close(L);
        if (font) UnloadFont(font);
        if (L) CloseVM(L);
    }
};

void Report(benchmark::State& state, const vcTextObject* o) {
    state.counters["width"] = o->width;
    state.counters["height"] = o->height;
    state.SetItemsProcessed(state.iterations() * int64_t(o->width) * o->height);
}

void BM_DisplayTextObject(benchmark::State& state) {
    TextObjectScene s;
    if (!s.object) {
        state.SkipWithError("no text object");
        return;
    }
    for (auto _ : state) {
        if (DisplayTextObjectAt(s.L, 0, {1, nullptr}, kX, kY, nullptr, 0)) {
            state.SkipWithError("DisplayTextObject failed");
            break;
        }
    }
    Report(state, s.object);
}
BENCHMARK(BM_DisplayTextObject);

void BM_SafeBltTextImagePeer(benchmark::State& state) {
    TextObjectScene s;
    if (!s.object) {
        state.SkipWithError("no text object");
        return;
    }
    const vcTextObject* o = s.object;
    const uint32_t flags = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;
    for (auto _ : state)
        SafeBlt(s.L, o->bitmap, 0, 0, nullptr, kX + o->xOffset, kY + o->yOffset, o->width, o->height, o->width,
                o->height, 640, 480, flags, o->alpha ? nullptr : o->mask, o->alpha, s.bgpic->clipRegion, nullptr);
    Report(state, o);
}
BENCHMARK(BM_SafeBltTextImagePeer);

}  // namespace
