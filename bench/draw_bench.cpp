// Shapes of the draw library into a 512 x 512 brush selected as output,
// beside their peers on the same sizes: a filled 256 x 256 box against
// memcpy of as many bytes, a filled anti-aliased circle of radius 100
// against single-threaded cv::circle (LINE_AA, FILLED), a filled polygon
// of 100 vertices against cv::fillPoly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_display_scene.h"
#include "brush/brush.h"
#include "brush/draw/draw_style.h"
#include "brush/draw/shape_cores.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "scene/display_options.h"
#include "scene/output_selection.h"
#include "surface/display.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kSide = 512;
constexpr int kVertices = 100;

// The vertices of a star of 100 points about the brush's centre, as the
// polygon command hands them on (moved to the origin) and as OpenCV takes
// them.
std::vector<double> StarVertices(std::vector<int32_t>* integer, int32_t* w, int32_t* h) {
    std::vector<double> v;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * M_PI * i / kVertices, r = i % 2 ? 150 : 240;
        const double x = std::rint(256 + r * std::cos(a)), y = std::rint(256 + r * std::sin(a));
        v.push_back(x);
        v.push_back(y);
        integer->push_back(int32_t(x));
        integer->push_back(int32_t(y));
        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    v.push_back(v[0]);
    v.push_back(v[1]);
    for (size_t i = 0; i < v.size(); i += 2) v[i] -= minX, v[i + 1] -= minY;
    *w = int32_t(maxX + 1 - minX);
    *h = int32_t(maxY + 1 - minY);
    return v;
}

// A display whose drawing goes into a 512 x 512 brush selected as output.
struct DrawScene : BenchDisplayScene {
    vcState* L = OpenVM();
    vcDisplayTransform transform;
    vcLayerOptions options;

    DrawScene() : BenchDisplayScene(kSide, kSide, 0, false) {
        InitDrawState();
        vcObjectId id{1, nullptr};
        vcBrush* brush = nullptr;
        if (CreateBrushBitMaps(&id, kSide, kSide, 0, 0, 0, 0, 0, 0, 0, &display, &brush) ||
            SelectOutputTarget(L, OBJTYPE_BRUSH, id, OUTPUTKIND_BRUSH, 0, 0, 0))
            std::abort();
        InitDisplayTransform(&transform);
        InitLayerOptions(&options);
        GetDrawStyle()->fillStyle = 1;
    }
    ~DrawScene() {
        EndOutputSelection(L, &display, 1);
        Close(L);
        FreeDrawBuffers(L);
        CloseVM(L);
    }
};

// A failed draw ends the run, so an error is never timed as a draw.
bool Drawn(benchmark::State& state, vcErrorCode err) {
    if (!err) return true;
    state.SkipWithError(("draw failed: " + std::to_string(err)).c_str());
    return false;
}

void BM_DrawFilledBox(benchmark::State& state) {
    DrawScene s;
    const int32_t corners[4] = {0, 0, 0, 0};
    for (auto _ : state)
        if (!Drawn(state, DrawBoxShape(s.L, {}, GetDrawStyle(), 128, 128, 256, 256, 0x336699, corners, &s.transform,
                                       &s.options, 0)))
            break;
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_DrawFilledBox);

void BM_DrawBoxMemcpyPeer(benchmark::State& state) {
    std::vector<uint32_t> from(256 * 256, 0x336699), to(256 * 256);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_DrawBoxMemcpyPeer);

void BM_DrawAntialiasedCircle(benchmark::State& state) {
    DrawScene s;
    GetDrawStyle()->formStyle = FORMSTYLE_NORMAL | FORMSTYLE_ANTIALIAS;
    for (auto _ : state)
        if (!Drawn(state, DrawEllipseShape(s.L, {}, GetDrawStyle(), SHAPE_CIRCLE, 156, 156, 100, 100, 0x336699,
                                           &s.transform, &s.options, 0)))
            break;
}
BENCHMARK(BM_DrawAntialiasedCircle);

void BM_DrawPolygon(benchmark::State& state) {
    DrawScene s;
    std::vector<int32_t> integer;
    int32_t w = 0, h = 0;
    const std::vector<double> v = StarVertices(&integer, &w, &h);
    for (auto _ : state)
        if (!Drawn(state, DrawPolygonShape(s.L, {}, GetDrawStyle(), 16, 16, w, h, v.data(), int32_t(v.size() / 2),
                                           0x336699, &s.transform, &s.options, 0)))
            break;
}
BENCHMARK(BM_DrawPolygon);

#ifdef VC_HAVE_OPENCV
void BM_CircleAntialiasedPeer(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat m(kSide, kSide, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    for (auto _ : state) {
        cv::circle(m, cv::Point(256, 256), 100, cv::Scalar(0x99, 0x66, 0x33, 255), cv::FILLED, cv::LINE_AA);
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_CircleAntialiasedPeer);

void BM_FillPolyPeer(benchmark::State& state) {
    cv::setNumThreads(1);
    cv::Mat m(kSide, kSide, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    std::vector<int32_t> integer;
    int32_t w = 0, h = 0;
    StarVertices(&integer, &w, &h);
    std::vector<cv::Point> points;
    for (size_t i = 0; i < integer.size(); i += 2) points.emplace_back(integer[i], integer[i + 1]);
    const cv::Point* list[1] = {points.data()};
    const int counts[1] = {int(points.size())};
    for (auto _ : state) {
        cv::fillPoly(m, list, counts, 1, cv::Scalar(0x99, 0x66, 0x33, 255));
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_FillPolyPeer);
#endif

}  // namespace
