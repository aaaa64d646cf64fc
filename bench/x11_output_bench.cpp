// Output into display windows against the plain libraries, in one run:
// - X11PutBitMap of 640x480 against XPutImage of the same pixels (both
//   synced, so the server's work is counted alike);
// - the alpha window's premultiplied compose of that rectangle against
//   pixman's SRC through an a8 mask, one thread;
// - the shape region of a 1920x1080 mask of 50 000 runs against a plain
//   loop that makes one rectangle of each run and the same XFixes region
//   of them (both sent with XFlush).
// Needs an X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "bench_x11_window.h"
#include "core/runtime/memory.h"
#include "core/runtime/player_settings.h"
#include "core/text/strings_bounded.h"
#include "display/x11/window_shape.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_drawing.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/x11/lib_slots_x11.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

#ifdef VC_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One shown 640 x 480 display window and a bitmap of its size.
struct OpenWindow : BenchWindow {
    vcBitMap* bitmap = nullptr;
    OpenWindow() : BenchWindow(kWidth, kHeight) {
        if (!ok) return;
        ok = false;
        bitmap = AllocColorBitMap(kWidth, kHeight, 0, nullptr);
        if (!bitmap) return;
        for (int y = 0; y < kHeight; y += 16) RectFillBitMap(bitmap, 0, y, kWidth, 16, 0xFF000000u | uint32_t(y) * 0x10203);
        ok = true;
    }
    ~OpenWindow() {
        if (bitmap) FreeColorBitMap(bitmap);
    }
};

void BM_X11PutBitMap640x480(benchmark::State& state) {
    OpenWindow w;
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    for (auto _ : state) {
        X11PutBitMap(w.bitmap, 0, 0, &w.display, 0, 0, kWidth, kHeight, 0);
        XSync(w.window()->display, False);
    }
}
BENCHMARK(BM_X11PutBitMap640x480)->Unit(benchmark::kMicrosecond);

void BM_PlainXPutImage640x480(benchmark::State& state) {
    OpenWindow w;
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    vcBitMapLock lock;
    LockBitMapPixels(w.bitmap, LOCKBITMAP_READ, &lock);
    vcX11Window* x = w.window();
    XImage* image = XCreateImage(x->display, x->visual, unsigned(x->depth), ZPixmap, 0, static_cast<char*>(lock.pixels),
                                 kWidth, kHeight, 32, lock.rowLength * 4);
    for (auto _ : state) {
        XPutImage(x->display, x->window, x->gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XSync(x->display, False);
    }
    image->data = nullptr;
    XDestroyImage(image);
    UnlockBitMapPixels(&lock);
}
BENCHMARK(BM_PlainXPutImage640x480)->Unit(benchmark::kMicrosecond);

struct ComposeData {
    std::vector<uint32_t> source = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(size_t(kWidth) * kHeight);
    std::vector<uint32_t> out = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    ComposeData() {
        uint32_t seed = 7;
        for (size_t i = 0; i < source.size(); ++i) {
            seed = seed * 1664525 + 1013904223;
            source[i] = 0xFF000000 | seed >> 8;
            alpha[i] = uint8_t(seed >> 3);
        }
    }
};

void BM_AlphaWindowCompose640x480(benchmark::State& state) {
    ComposeData d;
    for (auto _ : state) {
        ComposeAlphaWindowPixels(d.source.data(), kWidth, d.alpha.data(), kWidth, d.out.data(), kWidth, kWidth,
                                 kHeight, false);
        benchmark::DoNotOptimize(d.out.data());
    }
}
BENCHMARK(BM_AlphaWindowCompose640x480)->Unit(benchmark::kMicrosecond);

#ifdef VC_HAVE_PIXMAN
void BM_PixmanSrcA8Mask640x480(benchmark::State& state) {
    ComposeData d;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, d.source.data(), kWidth * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(d.alpha.data()),
                                                 kWidth);
    pixman_image_t* o = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, d.out.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, m, o, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(d.out.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(o);
}
BENCHMARK(BM_PixmanSrcA8Mask640x480)->Unit(benchmark::kMicrosecond);
#endif

constexpr int kMaskWidth = 1920, kMaskHeight = 1080, kRuns = 50000;

// A 1920 x 1080 mask with 50 000 runs of set pixels (rows of about 46 runs
// of varied lengths, no two rows alike).
std::vector<uint8_t> RunMask(int64_t row) {
    std::vector<uint8_t> mask(size_t(row * kMaskHeight));
    uint32_t seed = 99;
    const int perRow = kRuns / kMaskHeight + 1;
    int made = 0;
    for (int y = 0; y < kMaskHeight && made < kRuns; ++y) {
        int x = 0;
        for (int r = 0; r < perRow && made < kRuns; ++r, ++made) {
            seed = seed * 1664525 + 1013904223;
            const int gap = 1 + int(seed >> 28), length = 1 + int((seed >> 20) & 31);
            x += gap;
            for (int i = 0; i < length && x < kMaskWidth; ++i, ++x) mask[size_t(y * row + x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return mask;
}

// A connection to the X server DISPLAY names, shut down with the back end;
// error says why there is none.
struct BenchConnection {
    vcX11Connection* c = nullptr;
    const char* error = nullptr;
    bool initialised = false;
    BenchConnection() {
        if (!std::getenv("DISPLAY") || X11Init() != 0) {
            error = "no X server (DISPLAY)";
            return;
        }
        initialised = true;
        PlayerSettings()->noPointerWatch = 1;
        if (X11OpenConnection(nullptr, &c) != 0) error = "no connection to the X server";
    }
    ~BenchConnection() {
        if (!initialised) return;
        X11Shutdown();
        PlayerSettings()->noPointerWatch = 0;
    }
    BenchConnection(const BenchConnection&) = delete;
    BenchConnection& operator=(const BenchConnection&) = delete;
};

void BM_ShapeRegion1920x1080(benchmark::State& state) {
    BenchConnection server;
    if (server.error) {
        state.SkipWithError(server.error);
        return;
    }
    vcBitMap* plane = AllocMask(nullptr, kMaskWidth, kMaskHeight, 1, nullptr, 0);
    const int64_t row = QueryBitMapAttr(plane, BITMAPATTR_MASKROWBYTES);
    const std::vector<uint8_t> mask = RunMask(row);
    std::memcpy(reinterpret_cast<void*>(QueryBitMapAttr(plane, BITMAPATTR_MASKPIXELS)), mask.data(), mask.size());
    for (auto _ : state) {
        XserverRegion region = 0;
        BuildShapeRegion(server.c->display, plane, kMaskWidth, kMaskHeight, &region);
        GetXFixesFuncs()->XFixesDestroyRegion(server.c->display, region);
        XFlush(server.c->display);
    }
    FreeMask(plane);
}
BENCHMARK(BM_ShapeRegion1920x1080)->Unit(benchmark::kMicrosecond);

// The rectangles alone, without the server.
void BM_ShapeRects1920x1080(benchmark::State& state) {
    const int64_t row = MaskRowBytes(kMaskWidth);
    const std::vector<uint8_t> mask = RunMask(row);
    for (auto _ : state) {
        XRectangle* rects = nullptr;
        int count = 0;
        BuildShapeRects(mask.data(), row, 1, kMaskWidth, kMaskHeight, &rects, &count);
        benchmark::DoNotOptimize(rects);
        FreeHostMem(rects);
    }
}
BENCHMARK(BM_ShapeRects1920x1080)->Unit(benchmark::kMicrosecond);

// The peer: every run of set bits of every row as one rectangle, read bit
// by bit, then the region of those rectangles, as the row makes it.
void BM_PlainShapeRegion1920x1080(benchmark::State& state) {
    BenchConnection server;
    if (server.error) {
        state.SkipWithError(server.error);
        return;
    }
    const int64_t row = MaskRowBytes(kMaskWidth);
    const std::vector<uint8_t> mask = RunMask(row);
    Display* display = server.c->display;
    std::vector<XRectangle> rects;
    for (auto _ : state) {
        rects.clear();
        for (int y = 0; y < kMaskHeight; ++y) {
            const uint8_t* bits = mask.data() + y * row;
            for (int x = 0; x < kMaskWidth;) {
                if (!(bits[x >> 3] & (0x80 >> (x & 7)))) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < kMaskWidth && (bits[x >> 3] & (0x80 >> (x & 7)))) ++x;
                rects.push_back({short(start), short(y), static_cast<unsigned short>(x - start), 1});
            }
        }
        XserverRegion region = GetXFixesFuncs()->XFixesCreateRegion(display, rects.data(), int(rects.size()));
        GetXFixesFuncs()->XFixesDestroyRegion(display, region);
        XFlush(display);
    }
    state.counters["rects"] = double(rects.size());
}
BENCHMARK(BM_PlainShapeRegion1920x1080)->Unit(benchmark::kMicrosecond);

}  // namespace
