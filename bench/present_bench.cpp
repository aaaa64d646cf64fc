// Presentation into a display window against the plain libraries, in one
// run (every row synced with the server, so its work is counted alike):
// - PresentBitMap of a 640x480 picture against XPutImage of those pixels;
// - an autoscaled 640x480 picture presented in a 1280x960 window (smooth
//   scaling) against cv::resize with INTER_LINEAR on one thread plus
//   XPutImage of the result.
// Needs an X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bench_x11_window.h"
#include "display/present/present.h"
#include "display/present/window_output.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

#ifdef VC_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kScaledWidth = 1280, kScaledHeight = 960;

// A shown window of the given size and a 640 x 480 picture of stripes.
struct PresentWindow : BenchWindow {
    vcBitMap* picture = nullptr;
    PresentWindow(int32_t width, int32_t height) : BenchWindow(width, height) {
        if (!ok) return;
        ok = false;
        picture = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
        if (!picture) return;
        for (int y = 0; y < kHeight; y += 16)
            RectFillBitMap(picture, 0, y, kWidth, 16, 0xFF000000u | uint32_t(y) * 0x10203);
        ok = true;
    }
    ~PresentWindow() {
        if (picture) FreeColorBitMap(picture);
        FreeScaleCache();
    }
};

// An image over pixels the caller keeps.
XImage* Wrap(vcX11Window* x, void* pixels, int width, int height, int bytesPerLine) {
    return XCreateImage(x->display, x->visual, unsigned(x->depth), ZPixmap, 0, static_cast<char*>(pixels),
                        unsigned(width), unsigned(height), 32, bytesPerLine);
}

void Unwrap(XImage* image) {
    image->data = nullptr;
    XDestroyImage(image);
}

void BM_PresentBitMap640x480(benchmark::State& state) {
    PresentWindow w(kWidth, kHeight);
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    for (auto _ : state) {
        PresentBitMap(w.picture, 0, 0, &w.display, 0, 0, kWidth, kHeight, PRESENT_SCALE);
        XSync(w.window()->display, False);
    }
}
BENCHMARK(BM_PresentBitMap640x480)->Unit(benchmark::kMicrosecond);

void BM_PresentPeerXPutImage640x480(benchmark::State& state) {
    PresentWindow w(kWidth, kHeight);
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    vcBitMapLock lock;
    LockBitMapPixels(w.picture, LOCKBITMAP_READ, &lock);
    vcX11Window* x = w.window();
    XImage* image = Wrap(x, lock.pixels, kWidth, kHeight, lock.rowLength * 4);
    for (auto _ : state) {
        XPutImage(x->display, x->window, x->gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XSync(x->display, False);
    }
    Unwrap(image);
    UnlockBitMapPixels(&lock);
}
BENCHMARK(BM_PresentPeerXPutImage640x480)->Unit(benchmark::kMicrosecond);

void BM_PresentAutoscaled640x480To1280x960(benchmark::State& state) {
    PresentWindow w(kScaledWidth, kScaledHeight);
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    w.display.autoScale = 1;
    w.display.smoothScale = 1;
    w.display.scaleWidth = kScaledWidth;
    w.display.scaleHeight = kScaledHeight;
    for (auto _ : state) {
        PresentBitMap(w.picture, 0, 0, &w.display, 0, 0, 16, 16, PRESENT_SCALE);
        XSync(w.window()->display, False);
    }
}
BENCHMARK(BM_PresentAutoscaled640x480To1280x960)->Unit(benchmark::kMicrosecond);

#ifdef VC_HAVE_OPENCV
void BM_PresentPeerResizeXPutImage1280x960(benchmark::State& state) {
    PresentWindow w(kScaledWidth, kScaledHeight);
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    cv::setNumThreads(1);
    vcBitMapLock lock;
    LockBitMapPixels(w.picture, LOCKBITMAP_READ, &lock);
    const cv::Mat source(kHeight, kWidth, CV_8UC4, lock.pixels, size_t(lock.rowLength) * 4);
    cv::Mat scaled(kScaledHeight, kScaledWidth, CV_8UC4);
    vcX11Window* x = w.window();
    XImage* image = Wrap(x, scaled.data, kScaledWidth, kScaledHeight, int(scaled.step));
    for (auto _ : state) {
        cv::resize(source, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
        XPutImage(x->display, x->window, x->gc, image, 0, 0, 0, 0, kScaledWidth, kScaledHeight);
        XSync(x->display, False);
    }
    Unwrap(image);
    UnlockBitMapPixels(&lock);
}
BENCHMARK(BM_PresentPeerResizeXPutImage1280x960)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
