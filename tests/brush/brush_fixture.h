// A VM with the display, graphics and brush libraries and a closed 64 x 64
// display showing a black bgpic with its work bitmaps; the checks read the
// display's buffers. Layers are switched on by the test (until EnableLayers
// exists).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/brush_constants.h"
#include "brush/brush_library.h"
#include "core/runtime/memory.h"
#include "display/graphics/graphics_fixture.h"
#include "display/present/present.h"
#include "media/anim/anim_list.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace brushtest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// Every rectangle presented while a test runs.
struct Presented {
    vcBitMap* bitmap;
    int32_t x, y, width, height;
};
inline std::vector<Presented> presented;
inline void RecordPresent(vcBitMap* bitmap, int32_t, int32_t, vcDisplay*, int32_t x, int32_t y, int32_t w, int32_t h,
                          uint32_t) {
    presented.push_back({bitmap, x, y, w, h});
}

// A memory anim of w x h frames, one colour each; the second frame has a
// mask that hides its left column. Freed with FreeAllAnims.
inline vcAnim* MakeTestAnim(vcObjectId id, int32_t w, int32_t h, const std::vector<uint32_t>& colours) {
    const int32_t n = int32_t(colours.size());
    auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n), 1));
    for (int32_t i = 0; i < n; ++i) {
        bitmaps[i] = AllocColorBitMap(w, h, 0, nullptr);
        RectFillBitMap(bitmaps[i], 0, 0, w, h, colours[size_t(i)]);
    }
    if (n > 1) {
        masks[1] = AllocMask(bitmaps[1], w, h, 1, nullptr, 0);
        FillMaskRect(masks[1], 1, 0, w - 1, h, 0);
    }
    vcAnim* anim = nullptr;
    EXPECT_EQ(AllocAnim(&id, w, h, nullptr, bitmaps, masks, alphas, n, 0xFFFFFFFF, 0, 0, 0, &anim), 0);
    return anim;
}

class BrushTest : public graphicstest::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // The two libraries open together, as in the player: EndSelect is
        // a bgpic command.
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenBrushLibrary(L), 0);
        ASSERT_EQ(OpenBGPicLibrary(L), 0);
        SetStackTop(L, 0);
        display = NewDisplay(1, 64, 64);
        ASSERT_EQ(CreateBGPic(L, {0, reinterpret_cast<void*>(1)}, 64, 64, 0x000000, &bgpic), 0);
        ShowBGPic(bgpic);
        presented.clear();
        GetPresentState()->spy = RecordPresent;
    }
    void TearDown() override {
        GetPresentState()->spy = nullptr;
        FreeDisplayBGBuffers(display);
        display->bgpic = nullptr;
        FreeAllBrushes(L);
        FreeAllBGPics(L);
        GraphicsTest::TearDown();
    }
    void ShowBGPic(vcBGPic* b) {
        display->bgpic = b;
        ASSERT_EQ(InitDisplayBGBuffers(display, b), 0);
        GetBGPicState()->currentTarget = b;
    }
    // 0x00RRGGBB of the display's picture (layers off) or composition
    // buffer (layers on).
    uint32_t Picture(int32_t x, int32_t y) { return ReadMaskOrPixel(display->backgroundBuffer, x, y, 0); }
    uint32_t Composed(int32_t x, int32_t y) { return ReadMaskOrPixel(display->compositionBuffer, x, y, 0); }
    // The rectangle of the given colour in the bitmap: {x1, y1, x2, y2},
    // or {-1, ...} when none.
    std::vector<int32_t> Box(vcBitMap* b, uint32_t colour) {
        std::vector<int32_t> box{-1, -1, -1, -1};
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) {
                if (ReadMaskOrPixel(b, x, y, 0) != colour) continue;
                if (box[0] < 0 || x < box[0]) box[0] = x;
                if (box[1] < 0) box[1] = y;
                box[2] = std::max(box[2], x);
                box[3] = y;
            }
        return box;
    }
    vcBrush* Brush(int32_t number) {
        vcBrush* b = nullptr;
        FindBrushById(L, {number, nullptr}, &b, FIND_HARDWARE);
        return b;
    }

    vcDisplay* display = nullptr;
    vcBGPic* bgpic = nullptr;
};

// The name the layer tests use for the same session.
using BrushAndBGPicTest = BrushTest;

}  // namespace brushtest
