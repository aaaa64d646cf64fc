// Moving objects on a 640 x 480 display with layers off, beside memcpy of
// the same pixels: one direct MoveBrush step of a 64 x 64 brush (the old
// and the new place restored from the saved background, the brush drawn,
// the union sent to the display's picture) against copying that union
// rectangle row by row.
//
// Sprites on a 640 x 480 display with layers off, beside memcpy of the same
// pixels: a frame of 32 opaque 32 x 32 sprites each moved 4 pixels (every
// move redraws the union of its old and new place: picture, sprites on
// it, presented) against copying those union rectangles row by row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_display_scene.h"
#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/move/move_job.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kBrushSide = 64, kSpeed = 15;
// A step's union: the brush's width plus one step, its height.
constexpr int32_t kUnionWidth = kBrushSide + kSpeed;

// A closed 640 x 480 display showing a bgpic, the current target.
struct DisplayScene : BenchDisplayScene {
    DisplayScene() : BenchDisplayScene(kWidth, kHeight, 0x203040, false) {}
};

struct MoveScene : DisplayScene {
    MoveScene() {
        vcObjectId id{1, nullptr};
        vcBrush* brush = nullptr;
        CreateBrushBitMaps(&id, kBrushSide, kBrushSide, 0xFF8040, 0, 0, 0, 0, 0, 0, nullptr, &brush);
    }
    ~MoveScene() { FreeAllBrushes(nullptr); }
};

void BM_MoveBrushStep(benchmark::State& state) {
    MoveScene scene;
    auto* job = static_cast<vcMoveJob*>(AllocHostMem(sizeof(vcMoveJob), 1));
    job->objectType = OBJTYPE_BRUSH;
    job->id = {1, nullptr};
    job->x = 0;
    job->y = job->endY = 100;
    job->endX = kWidth - kBrushSide;
    job->speed = kSpeed;
    job->frameDelay = NORMALSPEED;
    if (PrepareMoveJob(job)) {
        state.SkipWithError("the move could not be prepared");
        FreeMoveJob(job);
        return;
    }
    for (auto _ : state) {
        int done = 0;
        MoveStep(job, &done);
        if (done) {  // back to the start along the same path
            job->x = job->prevX = 0;
            job->pathIndex = 0;
        }
    }
    // The brush must really be where the step left it.
    if (ReadMaskOrPixel(scene.display.backgroundBuffer, job->x + 1, 101, 0) != 0xFF8040)
        state.SkipWithError("the brush is not in the picture");
    FreeMoveJob(job);
    state.SetBytesProcessed(state.iterations() * kUnionWidth * kBrushSide * 4);
}
BENCHMARK(BM_MoveBrushStep);

void BM_MoveBrushStepMemcpyPeer(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x203040), dst(src.size());
    int32_t x = 0;
    for (auto _ : state) {
        for (int32_t row = 0; row < kBrushSide; ++row) {
            const size_t at = size_t(100 + row) * kWidth + size_t(x);
            std::memcpy(&dst[at], &src[at], size_t(kUnionWidth) * 4);
        }
        benchmark::DoNotOptimize(dst.data());
        x = x + kSpeed + kUnionWidth > kWidth ? 0 : x + kSpeed;
    }
    state.SetBytesProcessed(state.iterations() * kUnionWidth * kBrushSide * 4);
}
BENCHMARK(BM_MoveBrushStepMemcpyPeer);

constexpr int32_t kSpriteSide = 32, kSprites = 32, kStep = 4;
// Eight a row, four rows; each sprite runs along its own 80-pixel lane.
constexpr int32_t kLane = kWidth / 8, kRowGap = kHeight / 4;
constexpr int64_t kUnionPixels = int64_t(kSpriteSide + kStep) * kSpriteSide;

struct SpriteScene : DisplayScene {
    SpriteScene() {
        for (int32_t i = 0; i < kSprites; ++i) {
            auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
            auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
            auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
            bitmaps[0] = AllocColorBitMap(kSpriteSide, kSpriteSide, 0, nullptr);
            RectFillBitMap(bitmaps[0], 0, 0, kSpriteSide, kSpriteSide, 0xFF8040 + uint32_t(i));
            vcObjectId id{i + 1, nullptr};
            AddSprite(&id, kSpriteSide, kSpriteSide, nullptr, nullptr, bitmaps, masks, alphas, 1, 0xFFFFFFFF,
                      nullptr, nullptr);
        }
    }
    ~SpriteScene() { FreeAllSprites(nullptr); }
};

// Where sprite i stands at step n of its lane.
int32_t LaneX(int32_t i, int32_t n) { return (i % 8) * kLane + (n * kStep) % (kLane - kSpriteSide); }
int32_t LaneY(int32_t i) { return (i / 8) * kRowGap + 40; }

void BM_SpriteFrame32(benchmark::State& state) {
    SpriteScene scene;
    int32_t n = 0;
    for (int32_t i = 0; i < kSprites; ++i) ShowSpriteAt(nullptr, {i + 1, nullptr}, LaneX(i, n), LaneY(i), 1);
    for (auto _ : state) {
        ++n;
        for (int32_t i = 0; i < kSprites; ++i) ShowSpriteAt(nullptr, {i + 1, nullptr}, LaneX(i, n), LaneY(i), 1);
    }
    state.SetBytesProcessed(state.iterations() * kSprites * kUnionPixels * 4);
}
BENCHMARK(BM_SpriteFrame32);

void BM_SpriteFrame32MemcpyPeer(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0x203040), dst(src.size());
    int32_t n = 0;
    for (auto _ : state) {
        ++n;
        for (int32_t i = 0; i < kSprites; ++i) {
            const int32_t x = LaneX(i, n - 1), y = LaneY(i);
            for (int32_t row = 0; row < kSpriteSide; ++row) {
                const size_t at = size_t(y + row) * kWidth + size_t(x);
                std::memcpy(&dst[at], &src[at], size_t(kSpriteSide + kStep) * 4);
            }
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kSprites * kUnionPixels * 4);
}
BENCHMARK(BM_SpriteFrame32MemcpyPeer);

}  // namespace
