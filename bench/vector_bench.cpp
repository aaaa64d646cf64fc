// The extents of a closed 1000-segment path (a move, 999 lines and the
// closing line) through the built-in engine, against its peer: the same
// FT_Outline built by hand and measured with FT_Outline_Get_BBox.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "text/fonts/truetype_engine.h"
#include "text/fonts/truetype_font.h"
#include "text/vector/builtin_engine.h"
#include "text/vector/path_items.h"

#include FT_BBOX_H

namespace {

constexpr int kPoints = 1000;

// A star: every other point on the inner circle.
void StarPoint(int i, double* x, double* y) {
    double t = i * 2 * M_PI / kPoints, r = (i & 1) ? 200 : 300;
    *x = 400 + r * std::cos(t);
    *y = 400 + r * std::sin(t);
}

std::vector<uint8_t> StarItems() {
    std::vector<uint8_t> items(kPoints * PATH_POINT_ITEM_SIZE + 2 * 4);
    uint8_t* p = items.data();
    for (int i = 0; i < kPoints; ++i, p += PATH_POINT_ITEM_SIZE) {
        double x, y;
        StarPoint(i, &x, &y);
        WritePathU32(p, i ? PATHITEM_LINETO : PATHITEM_MOVETO);
        WritePathU32(p + 4, 0);
        WritePathF64(p + 8, x);
        WritePathF64(p + 16, y);
    }
    WritePathU32(p, PATHITEM_CLOSEPATH);
    WritePathU32(p + 4, PATHITEM_END);
    return items;
}

void BM_PathExtentsBuiltin(benchmark::State& state) {
    if (InitTrueTypeEngine()) {
        state.SkipWithError("FreeType does not start");
        return;
    }
    std::vector<uint8_t> items = StarItems();
    vcVectorStyle style{};
    vcPathExtentsJob job{};
    job.items = items.data();
    job.style = &style;
    job.noStroke = 1;
    for (auto _ : state) {
        BuiltinGetPathExtents(&job);
        benchmark::DoNotOptimize(job.x2);
    }
    ShutdownTrueTypeEngine();
}

void BM_PathExtentsFreeTypeByHand(benchmark::State& state) {
    if (InitTrueTypeEngine()) {
        state.SkipWithError("FreeType does not start");
        return;
    }
    FT_Library library = GetFreeTypeLibrary();
    std::vector<double> points(2 * kPoints);
    for (int i = 0; i < kPoints; ++i) StarPoint(i, &points[2 * i], &points[2 * i + 1]);
    for (auto _ : state) {
        FT_Outline outline;
        FT_Outline_New(library, kPoints, 1, &outline);
        for (int i = 0; i < kPoints; ++i) {
            outline.points[i] = {static_cast<FT_Pos>(points[2 * i] * 64), static_cast<FT_Pos>(points[2 * i + 1] * 64)};
            outline.tags[i] = FT_CURVE_TAG_ON;
        }
        outline.contours[0] = kPoints - 1;
        FT_BBox box;
        FT_Outline_Get_BBox(&outline, &box);
        benchmark::DoNotOptimize(box.xMax);
        FT_Outline_Done(library, &outline);
    }
    ShutdownTrueTypeEngine();
}

BENCHMARK(BM_PathExtentsBuiltin);
BENCHMARK(BM_PathExtentsFreeTypeByHand);

}  // namespace
