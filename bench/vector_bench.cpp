// The extents of a closed 1000-segment path (a move, 999 lines and the
// closing line) through the built-in engine, against its peer: the same
// FT_Outline built by hand and measured with FT_Outline_Get_BBox. DrawPath
// of a filled anti-aliased circle of radius 100 into a 256 x 256 brush,
// against single-threaded cv::circle (LINE_AA, FILLED) on a buffer of the
// same size and FT_Outline_Get_Bitmap of the same outline.
// No row shuts FreeType down: the font layer shares the library and takes it
// for running, so rows after these would find no font.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "brush/draw/draw_style.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "scene/bgpic.h"
#include "surface/bitmap.h"
#include "surface/display.h"
#include "text/fonts/truetype_engine.h"
#include "text/fonts/truetype_font.h"
#include "text/vector/builtin_engine.h"
#include "text/vector/path_items.h"
#include "text/vector/path_render.h"
#include "text/vector/vector_paths.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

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
}

BENCHMARK(BM_PathExtentsBuiltin);
BENCHMARK(BM_PathExtentsFreeTypeByHand);

constexpr int32_t kBrushSide = 256;

// A display drawing into a 256 x 256 brush, the fill style FILLCOLOR with
// anti-aliasing, and path 1: a circle of radius 100 about (100, 100).
struct CircleScene {
    vcState* L = OpenVM();
    vcDisplay display{};
    vcBGPic target{};
    vcBitMap* brush = AllocColorBitMap(kBrushSide, kBrushSide, 0, nullptr);
    bool ready = false;

    CircleScene() {
        if (InitTrueTypeEngine() || InitDrawState()) return;
        display.outputKind = OUTPUTKIND_BRUSH;
        display.outputBitMap = brush;
        display.scaleRatioX = display.scaleRatioY = 1;
        target.width = target.height = kBrushSide;
        target.selectionModified = 1;  // the brush is selected and ready
        GetDisplayListState()->currentDisplay = &display;
        GetBGPicState()->currentTarget = &target;
        GetDrawStyle()->fillStyle = FILLCOLOR;
        GetDrawStyle()->formStyle = FORMSTYLE_NORMAL | FORMSTYLE_ANTIALIAS;
        vcVectorPath* path = nullptr;
        if (StartVectorPath(L, 1, 0, &path)) return;
        const vcPathValue arc[] = {PathF64(100), PathF64(100), PathF64(100), PathF64(100),
                                   PathF64(0),   PathF64(360), PathU32(1)};
        ready = !AddPathItem({1, nullptr}, PATHITEM_ARC, arc, 7) &&
                !AddPathItem({1, nullptr}, PATHITEM_CLOSEPATH, nullptr, 0);
    }
    ~CircleScene() {
        GetDisplayListState()->currentDisplay = nullptr;
        GetBGPicState()->currentTarget = nullptr;
        FreeAllVectorPaths(L);
        FreeColorBitMap(brush);
        FreeDrawBuffers(L);
        CloseVM(L);
    }
};

void BM_DrawPathCircle(benchmark::State& state) {
    CircleScene s;
    if (!s.ready) {
        state.SkipWithError("the scene does not start");
        return;
    }
    for (auto _ : state) {
        if (vcErrorCode err = DrawPathAt(s.L, {1, nullptr}, 28, 28, 0x336699, 0)) {
            state.SkipWithError(("DrawPath failed: " + std::to_string(err)).c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPathCircle);

void BM_CircleOutlineBitmapPeer(benchmark::State& state) {
    CircleScene s;
    if (!s.ready) {
        state.SkipWithError("the scene does not start");
        return;
    }
    vcVectorPath* path = nullptr;
    FindVectorPathById({1, nullptr}, &path);
    FT_Library library = GetFreeTypeLibrary();
    FT_Outline* outline = BuildPathOutline(path->items, nullptr, 1, 1, 0, 0, nullptr, nullptr);
    std::vector<uint8_t> coverage(200 * 200);
    for (auto _ : state) {
        std::fill(coverage.begin(), coverage.end(), 0);
        FT_Bitmap bitmap{};
        bitmap.rows = bitmap.width = 200;
        bitmap.pitch = -200;
        bitmap.buffer = coverage.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline_Get_Bitmap(library, outline, &bitmap);
        benchmark::DoNotOptimize(coverage.data());
    }
    FreeOutline(library, outline);
}
BENCHMARK(BM_CircleOutlineBitmapPeer);

#ifdef VC_HAVE_OPENCV
void BM_CircleCvPeer(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat m(kBrushSide, kBrushSide, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    for (auto _ : state) {
        cv::circle(m, cv::Point(128, 128), 100, cv::Scalar(0x99, 0x66, 0x33, 255), cv::FILLED, cv::LINE_AA);
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_CircleCvPeer);
#endif

}  // namespace
