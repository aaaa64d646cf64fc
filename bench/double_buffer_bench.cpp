// Flip of a 1024 x 768 back buffer on the built-in route with the present
// itself a no-op (the display sits in a refresh bracket): 64 scattered
// 16 x 16 changes beside memcpy of those rectangles' rows, and a flip of
// the whole buffer beside memcpy of all its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/output_selection.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Measures what a flip costs when nothing reaches a screen, once for many small marked rectangles
// and once for the whole buffer, with memcpy loops over as many bytes for comparison. A scene
// makes its own display the current one in global state, starts double buffering on it and then
// holds the refresh flag up. The flip benchmarks mark what changed before every flip, so the
// marking is timed with it.
constexpr int32_t kWidth = 1024, kHeight = 768, kSide = 16, kChanges = 64;

// Global state points at the display member while a scene lives, so a scene must stay where it was
// built, and two must not overlap.
struct FlipScene {
    vcDisplay display{};
    vcBGPic* bgpic = static_cast<vcBGPic*>(AllocHostMem(sizeof(vcBGPic), 1));
    vcBitMap* picture = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
    std::vector<std::pair<int32_t, int32_t>> spots;
    bool ok = false;

    FlipScene() {
        const vcObjectId id{0, bgpic};
        InitBGPicRecord(bgpic, 0, nullptr, 0, &id, picture, nullptr, nullptr, kWidth, kHeight, 1);
        display.outputKind = OUTPUTKIND_DISPLAY;
        display.bgpic = bgpic;
        GetDisplayListState()->currentDisplay = &display;
        // The display has its bgpic and is current before this call. A nonzero result leaves ok
        // false, which the flip benchmarks test before timing.
        ok = BeginDoubleBuffer(nullptr, &display, 0) == 0;
        display.refreshInProgress = 1;  // presents return at once
        // An 8 x 8 grid of spots, none touching another.
        for (int32_t i = 0; i < kChanges; ++i)
            spots.push_back({(i % 8) * 128 + 7 * (i / 8), (i / 8) * 96 + 3 * (i % 8)});
    }
    ~FlipScene() {
        // Teardown lowers the flag first, then stops buffering while the bgpic and picture still
        // exist; these are freed last, after the global pointers are cleared.
        display.refreshInProgress = 0;
        StopDoubleBuffering(nullptr, &display);
        FreeDisplayOutputRecords(&display);
        GetDisplayListState()->currentDisplay = nullptr;
        GetBGPicState()->currentTarget = nullptr;
        FreeColorBitMap(picture);
        FreeHostMem(bgpic);
    }
};

void BM_FlipScatteredChanges(benchmark::State& state) {
    FlipScene s;
    if (!s.ok) state.SkipWithError("no double buffer");
    for (auto _ : state) {
        // Marked anew for every flip: 64 * 16 * 16 * 4 = 65,536 bytes a pass.
        for (const auto& [x, y] : s.spots) AddDoubleBufferRect(&s.display, x, y, kSide, kSide);
        if (FlipDoubleBuffer(nullptr, &s.display, 0)) state.SkipWithError("flip failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChanges * kSide * kSide * 4);
}
BENCHMARK(BM_FlipScatteredChanges);

void BM_MemcpyScatteredRects(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x123456), to(size_t(kWidth) * kHeight);
    // Built only for its spots, so ok doesn't matter here.
    FlipScene s;
    for (auto _ : state) {
        for (const auto& [x, y] : s.spots)
            for (int32_t row = 0; row < kSide; ++row) {
                // Index in pixels: spot 10, row 0 gives 102 * 1024 + 263 = 104,711.
                const size_t at = size_t(y + row) * kWidth + size_t(x);
                std::memcpy(&to[at], &from[at], kSide * 4);
            }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChanges * kSide * kSide * 4);
}
BENCHMARK(BM_MemcpyScatteredRects);

void BM_FlipWholeBuffer(benchmark::State& state) {
    FlipScene s;
    if (!s.ok) state.SkipWithError("no double buffer");
    for (auto _ : state) {
        // Raised in every pass, so each flip starts with a full refresh requested and no
        // rectangles added.
        s.display.fullRefreshPending = 1;
        if (FlipDoubleBuffer(nullptr, &s.display, 0)) state.SkipWithError("flip failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_FlipWholeBuffer);

void BM_MemcpyWholeBuffer(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0x123456), to(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_MemcpyWholeBuffer);

}  // namespace
