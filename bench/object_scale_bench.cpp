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
#include "layers/layer_list.h"
#include "layers/layer_lookup.h"
#include "layers/layer_position.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"
#include "platform/memory.h"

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

void MakeBrushes(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        vcObjectId id{i, nullptr};
        CreateBrushBitMaps(&id, 1, 1, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    }
}

void MakeSprites(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        vcObjectId id{i, nullptr};
        AddSprite(&id, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0xFFFFFFFF, nullptr, nullptr);
    }
}

// The audio engine stays closed: no channel plays what is freed.
struct ClosedAudioEngine {
    int32_t saved = GetAudioEngineState()->channelCount;
    ClosedAudioEngine() { GetAudioEngineState()->channelCount = 0; }
    ~ClosedAudioEngine() { GetAudioEngineState()->channelCount = saved; }
};

void MakeSamples(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
        auto* data = static_cast<uint8_t*>(AllocHostMem(2, 1));
        vcAudioSample* audio = nullptr;
        uint32_t format = 0;
        CreateAudioSample(data, 2, 8000, SAMPLEFMT_MONO8, &audio, &format);
        vcSample* sample = nullptr;
        AddSample(nullptr, i, 0, audio, 8000, 0, &sample);
    }
}

void BM_MakeAndFreeBrushes(benchmark::State& state) {
    for (auto _ : state) {
        MakeBrushes(kObjects);
        for (int32_t i = kObjects; i >= 1; --i) DeleteBrush(nullptr, {i, nullptr}, 1);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MakeAndFreeBrushes)->Unit(benchmark::kMillisecond);

void BM_MakeAndFreeSprites(benchmark::State& state) {
    for (auto _ : state) {
        MakeSprites(kObjects);
        for (int32_t i = kObjects; i >= 1; --i) DeleteSprite(nullptr, {i, nullptr}, 1);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MakeAndFreeSprites)->Unit(benchmark::kMillisecond);

void BM_MakeAndFreeSamples(benchmark::State& state) {
    ClosedAudioEngine closed;
    for (auto _ : state) {
        MakeSamples(kObjects);
        for (int32_t i = kObjects; i >= 1; --i) FreeSampleById(nullptr, {i, nullptr});
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_MakeAndFreeSamples)->Unit(benchmark::kMillisecond);

// Lookups of id 1 (range 0) or id 10^5 (range 1) among 10^5 of a kind.
int32_t WantedId(const benchmark::State& state) { return state.range(0) ? kObjects : 1; }

void BM_FindBrush(benchmark::State& state) {
    MakeBrushes(kObjects);
    const vcObjectId id{WantedId(state), nullptr};
    for (auto _ : state) {
        vcBrush* brush = nullptr;
        FindBrushById(nullptr, id, &brush, 0);
        benchmark::DoNotOptimize(brush);
    }
    FreeAllBrushes(nullptr);
}
BENCHMARK(BM_FindBrush)->ArgName("newest")->Arg(0)->Arg(1);

void BM_FindSprite(benchmark::State& state) {
    MakeSprites(kObjects);
    const vcObjectId id{WantedId(state), nullptr};
    for (auto _ : state) {
        vcSprite* sprite = nullptr;
        FindSpriteById(nullptr, id, &sprite, 0);
        benchmark::DoNotOptimize(sprite);
    }
    FreeAllSprites(nullptr);
}
BENCHMARK(BM_FindSprite)->ArgName("newest")->Arg(0)->Arg(1);

void BM_FindSample(benchmark::State& state) {
    ClosedAudioEngine closed;
    MakeSamples(kObjects);
    const vcObjectId id{WantedId(state), nullptr};
    for (auto _ : state) {
        vcSample* sample = nullptr;
        FindSampleById(id, &sample);
        benchmark::DoNotOptimize(sample);
    }
    FreeAllSamples(nullptr);
}
BENCHMARK(BM_FindSample)->ArgName("newest")->Arg(0)->Arg(1);

}  // namespace
