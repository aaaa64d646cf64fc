// Video frames, one thread, beside their peers in the same run: a 640 x 480
// YUV 4:2:0 picture into a 1280 x 960 frame slot with smooth scaling
// against cv::cvtColor (I420 to BGRA) followed by cv::resize (INTER_LINEAR);
// PresentVideoFrame of a 640 x 480 slot from a player thread (the draw
// request for the main thread) against a memcpy of its rows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "core/runtime/memory.h"
#include "display/present/video_frames.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "surface/display.h"

#if VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Y, U and V planes of a picture with some detail, one after the other.
std::vector<uint8_t> I420() {
    std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) yuv[size_t(y) * kWidth + x] = uint8_t((x * 7 + y * 3 + (x ^ y)) & 0xFF);
    uint8_t* u = yuv.data() + size_t(kWidth) * kHeight;
    for (size_t i = 0; i < size_t(kWidth) * kHeight / 2; ++i) u[i] = uint8_t(64 + (i * 13) % 128);
    return yuv;
}

// A player record with the decoder's planes, for the conversion alone.
struct BenchPlayer {
    BenchPlayer(uint32_t outWidth, uint32_t outHeight, uint32_t smooth) {
        p = new (AllocHostMem(sizeof(vcVideoPlayer), 1)) vcVideoPlayer();
        p->sourceWidth = kWidth;
        p->sourceHeight = kHeight;
        p->width = outWidth;
        p->height = outHeight;
        p->smooth = smooth;
        yuv = I420();
        p->planes[0] = yuv.data();
        p->planes[1] = yuv.data() + size_t(kWidth) * kHeight;
        p->planes[2] = p->planes[1] + size_t(kWidth) * kHeight / 4;
        p->pitches[0] = kWidth;
        p->pitches[1] = p->pitches[2] = kWidth / 2;
        ok = AllocFrameSlots(p, 2) == 0;
    }
    ~BenchPlayer() {
        FreeFrameSlots(p, 2);
        FreeHostMem(p->scaleTableX);
        FreeHostMem(p->scaleTableY);
        FreeHostMem(p->yuvTemp);
        p->~vcVideoPlayer();
        FreeHostMem(p);
    }
    vcVideoPlayer* p;
    std::vector<uint8_t> yuv;
    bool ok;
};

void BM_VideoYuvIntoScaledSlot(benchmark::State& state) {
    BenchPlayer b(2 * kWidth, 2 * kHeight, 1);
    if (!b.ok) {
        state.SkipWithError("no slots");
        return;
    }
    for (auto _ : state) {
        ConvertFrameIntoSlot(&b.p->slots[0], b.p, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoYuvIntoScaledSlot)->Unit(benchmark::kMillisecond);

#if VC_HAVE_OPENCV
void BM_VideoYuvIntoScaledSlotOpenCV(benchmark::State& state) {
    std::vector<uint8_t> yuv = I420();
    cv::Mat i420(kHeight * 3 / 2, kWidth, CV_8UC1, yuv.data());
    cv::Mat bgra(kHeight, kWidth, CV_8UC4), scaled(2 * kHeight, 2 * kWidth, CV_8UC4);
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::cvtColor(i420, bgra, cv::COLOR_YUV2BGRA_I420);
        cv::resize(bgra, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoYuvIntoScaledSlotOpenCV)->Unit(benchmark::kMillisecond);
#endif

void BM_PresentVideoFrame(benchmark::State& state) {
    BenchPlayer b(kWidth, kHeight, 0);
    auto* display = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
    display->width = kWidth;
    display->height = kHeight;
    display->displayLock = CreateMutex();
    ConvertFrameIntoSlot(&b.p->slots[0], b.p, 1);
    for (auto _ : state) {
        // Each request replaces the previous one of the player.
        PresentVideoFrame(display, &b.p->slots[0], b.p, 1);
        benchmark::ClobberMemory();
    }
    FreePendingVideoFrames(display);
    FreeMutex(display->displayLock);
    FreeHostMem(display);
}
BENCHMARK(BM_PresentVideoFrame)->Unit(benchmark::kMicrosecond);

void BM_PresentVideoFrameMemcpyRows(benchmark::State& state) {
    BenchPlayer b(kWidth, kHeight, 0);
    ConvertFrameIntoSlot(&b.p->slots[0], b.p, 1);
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    const vcVideoFrameSlot& slot = b.p->slots[0];
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(out.data() + size_t(y) * kWidth, slot.pixels + size_t(y) * slot.rowLength, kWidth * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentVideoFrameMemcpyRows)->Unit(benchmark::kMicrosecond);

}  // namespace
