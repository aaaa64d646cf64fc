// The layer command session with the transitionfx library open: a mirror
// of the window is kept from every presented rectangle, and the frame hook
// keeps a copy of it after every step.
#pragma once

#include <cstdlib>
#include <functional>
#include <vector>

#include "core/runtime/memory.h"
#include "layers/layer_command_fixture.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_commands.h"
#include "layers/transition/transition_registry.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace transitiontest {

using brushtest::Arg;
using brushtest::Kept;
using brushtest::Nil;

constexpr int32_t kScreen = 64;

// What the window shows: kScreen x kScreen 0xRRGGBB words.
using Frame = std::vector<uint32_t>;

// An old and a new picture whose pixels tell where they came from.
inline uint32_t OldColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | 0x80;
}
inline uint32_t NewColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t((x * 5 + 1) & 0xFF) << 16 | uint32_t((y * 11 + 2) & 0xFF) << 8 | 0x33;
}

// A context over a w x h new picture (NewColour), old picture and
// destination (both OldColour), freed with it.
struct StepBench {
    vcTransition ctx{};
    StepBench(vcState* L, int32_t id, int32_t speed, int32_t w, int32_t h, int32_t parameter = 0) {
        ctx.vm = L;
        ctx.effect = id;
        ctx.speed = ctx.speedGiven = speed;
        ctx.parameter = parameter;
        ctx.width = ctx.targetWidth = w;
        ctx.height = ctx.targetHeight = h;
        ctx.newImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.oldImage = AllocColorBitMap(w, h, 0, nullptr);
        ctx.destBitMap = AllocColorBitMap(w, h, 0, nullptr);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                WritePixelBitMap(ctx.newImage, x, y, NewColour(x, y), 0);
                WritePixelBitMap(ctx.oldImage, x, y, OldColour(x, y), 0);
                WritePixelBitMap(ctx.destBitMap, x, y, OldColour(x, y), 0);
            }
        ctx.step = GetEffectInfo(id)->step;
        ctx.cleanup = GetEffectInfo(id)->cleanup;
    }
    ~StepBench() {
        if (ctx.state && ctx.cleanup) ctx.cleanup(&ctx, 0);
        FreeHostMem(ctx.state);
        FreeColorBitMap(ctx.newImage);
        FreeColorBitMap(ctx.oldImage);
        FreeColorBitMap(ctx.destBitMap);
        if (ctx.newAlpha) FreeAlphaChannel(ctx.newAlpha);
        if (ctx.newMask) FreeMask(ctx.newMask);
    }
    vcErrorCode SetUp() {
        const vcErrorCode err = ctx.step(&ctx, nullptr);
        ctx.phase = 1;
        return err;
    }
    uint32_t At(int32_t x, int32_t y) { return ReadMaskOrPixel(ctx.destBitMap, x, y, 0) & 0xFFFFFF; }
};

inline Frame* mirror = nullptr;

inline void MirrorPresent(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay*, int32_t x, int32_t y, int32_t w,
                          int32_t h, uint32_t) {
    brushtest::presented.push_back({bitmap, x, y, w, h});
    if (!mirror) return;
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            if (x + i < 0 || y + j < 0 || x + i >= kScreen || y + j >= kScreen) continue;
            (*mirror)[size_t((y + j) * kScreen + x + i)] = ReadMaskOrPixel(bitmap, srcX + i, srcY + j, 0) & 0xFFFFFF;
        }
}

class TransitionTest : public brushtest::LayerCommandTest {
protected:
    void SetUp() override {
        LayerCommandTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenTransitionLibrary(L), 0);
        SetStackTop(L, 0);
        display->layersOn = 0;
        screen.assign(size_t(kScreen * kScreen), 0);
        mirror = &screen;
        GetPresentState()->spy = MirrorPresent;
        GetTransitionState()->frameHook = [](vcTransition* ctx, void* user) {
            auto* self = static_cast<TransitionTest*>(user);
            self->frames.push_back(self->screen);
            if (self->onFrame) self->onFrame(ctx);
        };
        GetTransitionState()->frameHookUser = this;
    }
    void TearDown() override {
        GetTransitionState()->frameHook = nullptr;
        GetTransitionState()->frameHookUser = nullptr;
        mirror = nullptr;
        LayerCommandTest::TearDown();
    }
    // The mirror starts as what the display's buffers hold now.
    void SyncMirror() {
        vcBitMap* source = display->layersOn ? display->compositionBuffer : display->backgroundBuffer;
        if (display->layersOn) RedrawLayerArea(L, display, bgpic, source, 0, 0, kScreen, kScreen, 0);
        for (int32_t y = 0; y < kScreen; ++y)
            for (int32_t x = 0; x < kScreen; ++x)
                screen[size_t(y * kScreen + x)] = ReadMaskOrPixel(source, x, y, 0) & 0xFFFFFF;
        frames.clear();
    }
    // A w x h brush whose pixels all differ (never black); with masked,
    // the pixels with (x + y) % 3 == 0 are left out.
    void MakePictureBrush(int32_t number, int32_t w, int32_t h, bool masked) {
        Ok("createbrush", {number, w, h, 0});
        vcBrush* b = Brush(number);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) WritePixelBitMap(b->bitmap, x, y, PictureColour(x, y), 0);
        if (masked) {
            b->mask = AllocMask(b->bitmap, w, h, 1, nullptr, 0);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if ((x + y) % 3 != 0) WritePixelBitMap(b->mask, x, y, 0, 1);
        }
    }
    static uint32_t PictureColour(int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t((x * 5 + 40) << 16) | uint32_t((y * 9 + 20) << 8) | uint32_t(x + y + 1);
    }

    // AsyncDrawFrame until it reports the end; the number of calls.
    int RunToEnd(Kept handle) {
        for (int calls = 1; calls < 1000; ++calls) {
            Ok("asyncdrawframe", {handle});
            if (Num(1) == 1) return calls;
        }
        return -1;
    }
    vcLayer* Layer() { return bgpic->layers.head; }

    Frame screen;
    std::vector<Frame> frames;
    std::function<void(vcTransition*)> onFrame;
};

}  // namespace transitiontest
