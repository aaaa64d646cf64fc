// A text object shown by a transition: it is held for the run, lands at
// its text position moved by its offsets, and with layers on becomes a
// text-object layer.
#include <gtest/gtest.h>

#include "layers/transition/transition_fixture.h"
#include "surface/bitmap_fixtures.h"
#include "text/font_cache.h"
#include "text/text_library.h"
#include "text/text_object.h"

namespace {

class TextObjectTransition : public transitiontest::TransitionTest {
protected:
    void SetUp() override {
        TransitionTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenTextLibrary(L), 0);
        SetStackTop(L, 0);
        ASSERT_EQ(InitFonts(L), 0);
    }
    void TearDown() override {
        FreeDisplayLayers(L, bgpic, 1, 1);
        FreeAllText(L);
        TransitionTest::TearDown();
    }
    vcTextObject* Object(int32_t n) {
        vcTextObject* o = nullptr;
        FindTextObjectById(L, {n, nullptr}, &o, FIND_DEFERRED);
        return o;
    }
    // Every pixel of the object's mask is in the picture at (x, y) in the
    // object's colour.
    void ExpectShownAt(const vcTextObject* o, vcBitMap* picture, int32_t x, int32_t y) {
        const std::vector<uint32_t> words = bitmap_test::Words(o->bitmap);
        int set = 0;
        for (int32_t j = 0; j < o->height; ++j)
            for (int32_t i = 0; i < o->width; ++i) {
                if (!bitmap_test::Bit(o->mask, i, j)) continue;
                ++set;
                EXPECT_EQ(ReadMaskOrPixel(picture, x + i, y + j, 0) & 0xFFFFFF, words[size_t(j) * o->width + i] & 0xFFFFFF)
                    << i << "," << j;
            }
        EXPECT_GT(set, 10);
    }
};

TEST_F(TextObjectTransition, AnObjectIsHeldForTheRunAndLandsAtItsOffsets) {
    Ok("setfontstyle", {64, 0x0000FF, 1});  // EDGE: offsets of -1
    Ok("createtextobject", {1, "Hi"});
    const vcTextObject* o = Object(1);
    ASSERT_EQ(o->xOffset, -1);
    uint32_t lockDuring = 0;
    onFrame = [&](vcTransition*) { lockDuring = o->lock; };
    Ok("displaytextobjectfx", {1, 10, 20, Options({{"type", 83}})});
    EXPECT_EQ(lockDuring, 1u);
    EXPECT_EQ(o->lock, 0u);
    ExpectShownAt(o, display->backgroundBuffer, 9, 19);
}

TEST_F(TextObjectTransition, WithLayersTheObjectBecomesALayer) {
    display->layersOn = 1;
    Ok("createtextobject", {1, "Hi"});
    Ok("displaytextobjectfx", {1, 10, 20, Options({{"type", 83}})});
    const vcLayer* layer = bgpic->layers.tail;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->objectType, OBJTYPE_TEXTOBJECT);
    EXPECT_EQ(layer->hidden, 0);
    EXPECT_EQ(layer->displayPlacement->screenX, 10);
    EXPECT_EQ(Object(1)->lock, 0u);
    RedrawLayerArea(L, display, bgpic, display->compositionBuffer, 0, 0, 64, 64, 0);
    ExpectShownAt(Object(1), display->compositionBuffer, 10, 20);
}

}  // namespace
