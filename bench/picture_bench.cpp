// Pictures from files and scaled background pictures beside their peers:
// LoadBrush of a 1024 x 1024 PNG against a bare libpng decode of the same
// file into ARGB words, and ScaleBGPic with smoothing from 1024 x 768 to
// 512 x 384 against single-threaded cv::resize INTER_LINEAR.
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "brush/bgpic_create.h"
#include "brush/bgpic_show.h"
#include "brush/brush.h"
#include "brush/brush_library.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "photo_picture.h"
#include "scene/bgpic.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSide = 1024;

// The photo-like picture as an opaque RGB PNG in /tmp, removed at exit.
struct PngFixture {
    std::string path = "/tmp/vc_picture_bench_" + std::to_string(getpid()) + ".png";
    PngFixture() {
        std::vector<uint32_t> argb = PhotoPicture(kSide, kSide, 7);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        // Words 0xAARRGGBB are the bytes B, G, R, A in memory; written
        // without alpha, as an RGB file.
        image.format = PNG_FORMAT_BGR;
        std::vector<uint8_t> bgr(size_t(kSide) * kSide * 3);
        for (size_t i = 0; i < argb.size(); ++i) {
            bgr[i * 3] = uint8_t(argb[i]);
            bgr[i * 3 + 1] = uint8_t(argb[i] >> 8);
            bgr[i * 3 + 2] = uint8_t(argb[i] >> 16);
        }
        png_image_write_to_file(&image, path.c_str(), 0, bgr.data(), kSide * 3, nullptr);
    }
    ~PngFixture() { std::remove(path.c_str()); }
};
PngFixture& Fixture() {
    static PngFixture fixture;
    return fixture;
}

void BM_LoadBrushPng(benchmark::State& state) {
    vcState* L = OpenVM();
    PushValue(L, VM_GLOBALSINDEX);
    OpenBrushLibrary(L);
    SetStackTop(L, 0);
    SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
    const std::string& path = Fixture().path;
    for (auto _ : state) {
        PushString(L, "loadbrush");
        GetTable(L, VM_GLOBALSINDEX);
        PushNumber(L, 1);
        PushString(L, path.c_str());
        if (ProtectedCall(L, 2, 0, 0) != 0) state.SkipWithError("LoadBrush failed");
    }
    FreeAllBrushes(L);
    CloseVM(L);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LoadBrushPng)->Unit(benchmark::kMillisecond);

void BM_LibpngDecodePeer(benchmark::State& state) {
    const std::string& path = Fixture().path;
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), kSide * 4, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LibpngDecodePeer)->Unit(benchmark::kMillisecond);

void BM_ScaleBGPicSmooth(benchmark::State& state) {
    const std::vector<uint32_t> argb = PhotoPicture(1024, 768, 3);
    vcBitMap* bitmap = nullptr;
    CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, 1024, 768, 1024, 0, 0, nullptr, &bitmap, nullptr, nullptr);
    vcBGPic* b = nullptr;
    AddBGPic({1, nullptr}, BGPICKIND_RASTER, 1024, 768, 1024, nullptr, bitmap, nullptr, NOTRANSPARENCY, nullptr,
             nullptr, nullptr, &b);
    for (auto _ : state) {
        // Each new size is made from the base picture: alternate the two
        // halves so that every call scales.
        ResizeBGPic(nullptr, b, 512, 384, 1);
        state.PauseTiming();
        ResizeBGPic(nullptr, b, 1024, 768, 0);
        state.ResumeTiming();
    }
    FreeAllBGPics(nullptr);
    state.SetItemsProcessed(state.iterations() * 512 * 384);
}
BENCHMARK(BM_ScaleBGPicSmooth)->Unit(benchmark::kMillisecond);

#ifdef VC_HAVE_OPENCV
void BM_ResizeHalfLinearPeer(benchmark::State& state) {
    cv::setNumThreads(1);
    const std::vector<uint32_t> argb = PhotoPicture(1024, 768, 3);
    cv::Mat src(768, 1024, CV_8UC4, const_cast<uint32_t*>(argb.data())), dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(512, 384), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * 512 * 384);
}
BENCHMARK(BM_ResizeHalfLinearPeer)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
