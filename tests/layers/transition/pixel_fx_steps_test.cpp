// DISSOLVE, the pixel zooms, WATER and STRUDEL driven step by step on
// their own bitmaps: speeds and step counts, what cannot be allocated, the
// two-picture zoom (also over an alpha channel), the fixed centre of the
// ripple, and a kernel that runs out of memory in the middle of a run.
#include <gtest/gtest.h>

#include <string>

#include "layers/transition/pixel_fx_model.h"
#include "layers/transition/transition_fixture.h"

namespace transitiontest {
namespace {

using pixelfxmodel::BlockOf;
using pixelfxmodel::kDissolve;
using pixelfxmodel::kPixelZoom1;
using pixelfxmodel::kPixelZoom2;
using pixelfxmodel::kStrudel;

using PixelFxStepTest = TransitionTest;

TEST_F(PixelFxStepTest, SpeedsAndStepCounts) {
    struct Case {
        int32_t id, speed, normalised, steps;
    } cases[] = {
        {kDissolve, 1, 1, 256},     {kDissolve, -1, 4, 64},     {kDissolve, -2, 8, 32},   {kDissolve, -3, 2, 128},
        {kDissolve, 100, 8, 32},    {kDissolve, 0, 1, 256},     {kDissolve, -4, 1, 256},  {kDissolve, 3, 3, 86},
        {kPixelZoom1, -1, -1, 25},  {kPixelZoom1, 9, 9, 25},    {kPixelZoom2, -1, -1, 49},
        {134, -1, 25, 50},          {137, -2, 10, 20},          {135, -3, 50, 100},       {136, 3, 5, 10},
        {134, 500, 100, 200},       {134, 4, 5, 10},            {134, 6, 6, 12},
        {kStrudel, -1, 8, 90},      {kStrudel, -2, 16, 45},     {kStrudel, -3, 4, 180},   {kStrudel, 1, 2, 360},
        {kStrudel, 100, 16, 45},    {kStrudel, 7, 7, 103},
    };
    for (const Case& c : cases) {
        StepBench b(L, c.id, c.speed, 6, 4);
        ASSERT_EQ(b.SetUp(), 0) << c.id;
        EXPECT_EQ(b.ctx.speed, c.normalised) << c.id << " speed " << c.speed;
        EXPECT_EQ(b.ctx.stepCount, c.steps) << c.id << " speed " << c.speed;
        int32_t steps = 0;
        for (int done = 0; !done; ++steps) ASSERT_EQ(b.ctx.step(&b.ctx, &done), 0);
        EXPECT_EQ(steps, c.steps) << c.id << " speed " << c.speed;
    }
}

TEST_F(PixelFxStepTest, WhatCannotBeMadeGivesItsCode) {
    struct Case {
        int32_t id;
        bool mask, alpha;
        int32_t failAt;
        vcErrorCode code;
    } cases[] = {
        {kDissolve, false, false, 1, ERR_MEM},         {kDissolve, false, false, 2, ERR_BITMAP},
        {kDissolve, false, false, 3, ERR_ALLOCMASK},   {kDissolve, false, false, 4, ERR_MEM},
        {kPixelZoom1, false, false, 1, ERR_MEM},       {kPixelZoom1, false, false, 2, ERR_BITMAP},
        {kPixelZoom1, true, false, 3, ERR_BITMAP},     {kPixelZoom1, true, false, 4, ERR_ALLOCMASK},
        {kPixelZoom2, false, true, 4, ERR_ALLOCALPHA}, {134, false, false, 1, ERR_MEM},
        {134, false, false, 2, ERR_BITMAP},            {134, false, false, 3, ERR_MEM},
        {137, false, false, 4, ERR_MEM},               {kStrudel, false, false, 1, ERR_MEM},
        {kStrudel, false, false, 2, ERR_BITMAP},       {kStrudel, false, false, 3, ERR_MEM},
        {kStrudel, false, false, 4, ERR_MEM},
    };
    for (const Case& c : cases) {
        StepBench b(L, c.id, -1, 8, 5);
        if (c.mask) b.ctx.newMask = AllocMask(b.ctx.newImage, 8, 5, 1, nullptr, 0);
        if (c.alpha) b.ctx.newAlpha = AllocAlphaChannel(8, 5, 1, nullptr, 0);
        FailHostAllocationAt(c.failAt);
        EXPECT_EQ(b.SetUp(), c.code) << c.id << " failing " << c.failAt;
        FailHostAllocationAt(0);
    }
}

// PIXELZOOM2 coarsens the old picture (blocks 2 .. 24), then sharpens the
// new one (25 .. 1). Over an alpha channel the old picture's blocks stay
// opaque, as they do over a mask.
TEST_F(PixelFxStepTest, PixelZoomTwoGoesThroughBothPictures) {
    for (const char* planes : {"none", "alpha", "mask"}) {
        const int32_t w = 37, h = 23;
        StepBench b(L, kPixelZoom2, -1, w, h);
        if (std::string(planes) == "alpha") {
            b.ctx.newAlpha = AllocAlphaChannel(w, h, 1, nullptr, 0);
            FillAlphaRect(b.ctx.newAlpha, 0, 0, w, h, 255);
        } else if (std::string(planes) == "mask") {
            b.ctx.newMask = AllocMask(b.ctx.newImage, w, h, 1, nullptr, 0);
            FillMaskRect(b.ctx.newMask, 0, 0, w, h, 0);
        }
        ASSERT_EQ(b.SetUp(), 0);
        int32_t k = 0;
        for (int done = 0; !done;) {
            ASSERT_EQ(b.ctx.step(&b.ctx, &done), 0);
            ++k;
            const bool old = k <= 23;
            const int32_t size = old ? k + 1 : std::max(49 - k, 1);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const pixelfxmodel::Point p = BlockOf(x, y, size);
                    const uint32_t want = (old ? OldColour(p.x, p.y) : NewColour(p.x, p.y)) & 0xFFFFFF;
                    ASSERT_EQ(b.At(x, y), want) << planes << " step " << k << " at " << x << "," << y;
                }
        }
        EXPECT_EQ(k, 49) << planes;
    }
}

// The centre of the ripple stays where it is in every frame; the wave
// moves pixels at its peak and has settled by the last step.
TEST_F(PixelFxStepTest, WaterKeepsItsCentre) {
    const int32_t w = 41, h = 31;
    StepBench b(L, 134, -1, w, h);
    ASSERT_EQ(b.SetUp(), 0);
    for (int done = 0, k = 1; !done; ++k) {
        ASSERT_EQ(b.ctx.step(&b.ctx, &done), 0);
        const int32_t level = k * 255 / 50;
        auto still = [&](int32_t x, int32_t y) {
            return done ? NewColour(x, y) & 0xFFFFFF : pixelfxmodel::Mix(OldColour(x, y), NewColour(x, y), level);
        };
        EXPECT_EQ(b.At(w / 2, h / 2), still(w / 2, h / 2)) << k;
        int32_t moved = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) moved += b.At(x, y) != still(x, y);
        if (k == 25) {
            EXPECT_GT(moved, w * h / 4);
        }
        if (done) {
            EXPECT_EQ(moved, 0);
        }
    }
}

// A ripple or swirl kernel without memory ends the run with 1000; the
// source is released and the brush is not left locked.
TEST_F(PixelFxStepTest, AKernelOutOfMemoryEndsTheRun) {
    MakePictureBrush(1, 30, 20, false);
    for (int32_t id : {134, 136, kStrudel}) {
        int frame = 0;
        onFrame = [&](vcTransition*) {
            if (++frame == 3) FailHostAllocationAt(1);
        };
        EXPECT_EQ(Call("displaybrushfx", {1, 4, 4, Options({{"type", id}})}), ERR_MEM) << id;
        FailHostAllocationAt(0);
        onFrame = nullptr;
        EXPECT_EQ(frame, 3) << id;
        EXPECT_EQ(Brush(1)->lockCount, 0u) << id;
    }
    // The step itself reports it and does not advance.
    StepBench b(L, kStrudel, -1, 30, 20);
    ASSERT_EQ(b.SetUp(), 0);
    int done = 0;
    ASSERT_EQ(b.ctx.step(&b.ctx, &done), 0);
    FailHostAllocationAt(1);
    EXPECT_EQ(b.ctx.step(&b.ctx, &done), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(b.ctx.stepIndex, 1);
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace transitiontest
