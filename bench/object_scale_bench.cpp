// Costs that must not grow with the number of objects a program keeps.
//
// Scenes of N opaque 32 x 32 brush layers, each with its own brush, on a
// grid 16 pixels apart from the top left, so that four layers stand over
// any inner point whatever N is. The picture holds 10000 of them for every
// N, so only the number of layers differs. Rows: moving one inner layer by
// one pixel (found by its position, one redraw of the moved area); building
// the scene (brushes made and shown); freeing it (every brush freed while
// its layer keeps it, then the layers from the front, each area redrawn
// without it). Moving among 10000 should cost what it costs among 100;
// building and freeing 10000 about ten times 1000.
//
// Then 10^5 brushes, sprites and samples made and freed (newest first, so
// that no list is freed from its head only), and a lookup by id of the
// oldest and of the newest of 10^5: the two should cost the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_display_scene.h"
#include "brush/brush.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/memory.h"
#include "layers/layer_position.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"

namespace {

constexpr int32_t kSide = 32, kStep = 16;

int32_t Columns(int32_t n) { return int32_t(std::ceil(std::sqrt(double(n)))); }

// 100 columns and rows: room for 10000 layers.
constexpr int32_t kPictureSide = 100 * kStep + kSide;

// A closed display whose picture holds the grid of the most layers.
struct GridScene : BenchDisplayScene {
    int32_t count;
    GridScene(int32_t n) : BenchDisplayScene(kPictureSide, kPictureSide, 0x203040, true), count(n) {}

    void Build() {
        const int32_t columns = Columns(count);
        for (int32_t i = 0; i < count; ++i) {
            vcObjectId id{i + 1, nullptr};
            vcBrush* brush = nullptr;
            CreateBrushBitMaps(&id, kSide, kSide, 0x010101u * uint32_t(i * 7 + 1), 0, 0, 0, 0, 0, 0, nullptr,
                               &brush);
            ShowBrush(nullptr, i + 1, (i % columns) * kStep, (i / columns) * kStep);
        }
    }
    // Every brush freed while its layer shows it, then the layers from the
    // front, each area redrawn without it.
    void Free() {
        for (int32_t i = 0; i < count; ++i) DeleteBrush(nullptr, {i + 1, nullptr}, 1);
        while (vcLayer* layer = bgpic->layers.tail) RemoveLayerCore(nullptr, layer, 0);
    }
    // The position of a layer with three layers under and over its middle.
    int32_t InnerPosition() const {
        const int32_t columns = Columns(count), rows = (count + columns - 1) / columns;
        return std::min(count, (rows / 2) * columns + columns / 2 + 1);
    }
};

void BM_MoveOneLayer(benchmark::State& state) {
    GridScene s(int32_t(state.range(0)));
    s.Build();
    const int32_t position = s.InnerPosition();
    int32_t dx = 1;
    for (auto _ : state) {
        vcLayer* layer = GetLayerByIndex(s.bgpic, position);
        RelocateLayer(nullptr, layer, nullptr, dx, 0, 0, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE, nullptr);
        dx = -dx;
    }
}
BENCHMARK(BM_MoveOneLayer)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

void BM_BuildScene(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<GridScene>(int32_t(state.range(0)));
        state.ResumeTiming();
        s->Build();
        state.PauseTiming();
        s->Free();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FreeScene(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<GridScene>(int32_t(state.range(0)));
        s->Build();
        state.ResumeTiming();
        s->Free();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FreeScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int32_t kObjects = 100000;

// Kinds of object under numbers 1..10^5: made, freed, found, all freed.
struct Brushes {
    static void Make(int32_t number) {
        vcObjectId id{number, nullptr};
        CreateBrushBitMaps(&id, 1, 1, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    }
    static void Free(int32_t number) { DeleteBrush(nullptr, {number, nullptr}, 1); }
    static void* Find(vcObjectId id) {
        vcBrush* b = nullptr;
        FindBrushById(nullptr, id, &b, 0);
        return b;
    }
    static void FreeAll() { FreeAllBrushes(nullptr); }
};

struct Sprites {
    static void Make(int32_t number) {
        vcObjectId id{number, nullptr};
        AddSprite(&id, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0xFFFFFFFF, nullptr, nullptr);
    }
    static void Free(int32_t number) { DeleteSprite(nullptr, {number, nullptr}, 1); }
    static void* Find(vcObjectId id) {
        vcSprite* s = nullptr;
        FindSpriteById(nullptr, id, &s, 0);
        return s;
    }
    static void FreeAll() { FreeAllSprites(nullptr); }
};

struct Samples {
    static void Make(int32_t number) {
        auto* data = static_cast<uint8_t*>(AllocHostMem(2, 1));
        vcAudioSample* audio = nullptr;
        uint32_t format = 0;
        CreateAudioSample(data, 2, 8000, SAMPLEFMT_MONO8, &audio, &format);
        vcSample* sample = nullptr;
        AddSample(nullptr, number, 0, audio, 8000, 0, &sample);
    }
    static void Free(int32_t number) { FreeSampleById(nullptr, {number, nullptr}); }
    static void* Find(vcObjectId id) {
        vcSample* s = nullptr;
        FindSampleById(id, &s);
        return s;
    }
    static void FreeAll() { FreeAllSamples(nullptr); }
};

// The audio engine stays closed: no channel plays a sample that goes.
struct ClosedAudioEngine {
    int32_t saved = GetAudioEngineState()->channelCount;
    ClosedAudioEngine() { GetAudioEngineState()->channelCount = 0; }
    ~ClosedAudioEngine() { GetAudioEngineState()->channelCount = saved; }
};

template <typename Kind>
void BM_MakeAndFree(benchmark::State& state) {
    ClosedAudioEngine closed;
    for (auto _ : state) {
        for (int32_t i = 1; i <= kObjects; ++i) Kind::Make(i);
        for (int32_t i = kObjects; i >= 1; --i) Kind::Free(i);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK_TEMPLATE(BM_MakeAndFree, Brushes)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MakeAndFree, Sprites)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MakeAndFree, Samples)->Unit(benchmark::kMillisecond);

// A lookup of id 1 (newest:0) or id 10^5 (newest:1) among 10^5 of a kind.
template <typename Kind>
void BM_Find(benchmark::State& state) {
    ClosedAudioEngine closed;
    for (int32_t i = 1; i <= kObjects; ++i) Kind::Make(i);
    const vcObjectId id{state.range(0) ? kObjects : 1, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(Kind::Find(id));
    Kind::FreeAll();
}
BENCHMARK_TEMPLATE(BM_Find, Brushes)->ArgName("newest")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Find, Sprites)->ArgName("newest")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Find, Samples)->ArgName("newest")->Arg(0)->Arg(1);

}  // namespace
