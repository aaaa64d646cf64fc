// Keyboard input against the plain library, in one run: 100 000 KeyPress
// events of "a" through the whole translation (raw key, key, typed
// character through the input context) with the queue drained after each,
// against XLookupString alone on the same events.
// Needs an X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>

#include "bench_x11_window.h"
#include "core/runtime/event_queue.h"
#include "display/x11/x11_keyboard.h"

namespace {

constexpr int kEvents = 100000;

XKeyEvent PressOfA(vcX11Window* w) {
    XKeyEvent e = {};
    e.type = KeyPress;
    e.display = w->display;
    e.window = w->window;
    e.root = w->root;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(w->display, 'a');
    return e;
}

void BM_TranslateKeyPress(benchmark::State& state) {
    std::setlocale(LC_ALL, "");
    BenchWindow w(64, 64);
    if (!w.ok || InitEventQueue() != 0) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    vcX11Window* x = w.window();
    XKeyEvent event = PressOfA(x);
    int quit = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            XKeyEvent e = event;
            X11TranslateKey(&w.display, x, &e, &quit);
            DropQueuedEvents(nullptr, -1, 1);
        }
    }
    state.counters["text"] = x->inputContext ? 1 : 0;
    FreeEventQueue();
}
BENCHMARK(BM_TranslateKeyPress)->Unit(benchmark::kMillisecond);

void BM_PlainXLookupString(benchmark::State& state) {
    std::setlocale(LC_ALL, "");
    BenchWindow w(64, 64);
    if (!w.ok) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    XKeyEvent event = PressOfA(w.window());
    char bytes[10];
    KeySym symbol;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            XKeyEvent e = event;
            benchmark::DoNotOptimize(XLookupString(&e, bytes, sizeof bytes, &symbol, nullptr));
        }
    }
}
BENCHMARK(BM_PlainXLookupString)->Unit(benchmark::kMillisecond);

}  // namespace
