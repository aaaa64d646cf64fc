// A real window with the layers, bgpic and transitionfx libraries open, a
// frame-rate limit that does not sleep, and a hook on the frame in the
// middle of a transition run.
#pragma once

#include <functional>
#include <utility>

#include "brush/brush.h"
#include "brush/library_window.h"
#include "display/events/system_clock.h"
#include "layers/layers_library.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_commands.h"
#include "scene/bgpic.h"
#include "surface/bitmap_draw.h"

namespace transitiontest {

class TransitionWindowTest : public brushtest::LibraryWindow {
protected:
    vcErrorCode OpenMoreLibraries() override {
        if (vcErrorCode err = OpenLayersLibrary(L)) return err;
        return OpenTransitionLibrary(L);
    }
    void FreeMoreObjects() override { FreeAllBGPics(L); }
    // Frames are read back from the hook, so the frame-rate limit need not
    // wait between them.
    void SetUp() override {
        static const vcSystemClock kNoFrameWait{nullptr, nullptr, nullptr, [](int32_t) {}};
        SetSystemClock(&kNoFrameWait);
        LibraryWindow::SetUp();
    }
    void TearDown() override {
        GetTransitionState()->frameHook = nullptr;
        LibraryWindow::TearDown();
        SetSystemClock(nullptr);
    }
    // Calls body on the frame in the middle of the run; frames counts them all.
    void OnMiddleFrame(std::function<void(vcTransition*)> body) {
        middle = std::move(body);
        frames = 0;
        GetTransitionState()->frameHookUser = this;
        GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
            auto* self = static_cast<TransitionWindowTest*>(user);
            ++self->frames;
            if (ctx->stepIndex == ctx->stepCount / 2 && self->middle) self->middle(ctx);
        };
    }
    // A kSide square window with brush 1 (kW x kH, BrushColour) and two
    // black bgpics, 9 and 10, to start every run from.
    vcDisplay* OpenBrushScene() {
        vcDisplay* d = OpenDisplay(kSide);
        if (!d) return nullptr;
        Ok("createbrush", {1, kW, kH, 0});
        vcBrush* b = nullptr;
        if (FindBrushById(L, {1, nullptr}, &b, 0) != 0) return nullptr;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) WritePixelBitMap(b->bitmap, x, y, 0xFF000000u | BrushColour(x, y), 0);
        Ok("createbgpic", {9, kSide, kSide, 0});
        Ok("createbgpic", {10, kSide, kSide, 0});
        return d;
    }
    // Shows a black picture again, the other one of 9 and 10 each time.
    void ShowBlackPicture() {
        Ok("displaybgpic", {blackNext});
        blackNext = blackNext == 9 ? 10 : 9;
    }
    static uint32_t BrushColour(int32_t x, int32_t y) { return uint32_t(x * 3) << 16 | uint32_t(y * 4) << 8 | 0xC0; }

    static constexpr int kSide = 96;
    // Where brush 1 is shown, and its size.
    static constexpr int32_t kW = 80, kH = 60, kX = 8, kY = 20;
    std::function<void(vcTransition*)> middle;
    int frames = 0;
    int32_t blackNext = 9;
};

}  // namespace transitiontest
