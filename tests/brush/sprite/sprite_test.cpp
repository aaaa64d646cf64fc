// Sprites on the display's picture: frames cut from a brush, shown over
// the picture in the composition buffer (never in the picture itself),
// stacked, removed, copied, linked, flipped, scaled and freed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "brush/brush_fixture.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "core/runtime/memory.h"
#include "display/graphics/attributes.h"
#include "display/graphics/graphics_library.h"
#include "scene/layer_redraw.h"
#include "scene/screen_entry.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"

namespace brushtest {
namespace {

// Makes sprites from brushes, places them with the commands and checks three places: the
// composition buffer through Composed, the picture itself through Picture, and the recorded
// presentations in presented. Placing a sprite adds an entry to the target picture's list, whose
// order is the stacking order, and redraws the areas concerned. Most tests start from MakeStripes,
// where a frame is known by its colour. The later ones work below the commands, on entries,
// displays and redraw calls, and put the shared display state back themselves.
class Sprites : public BrushAndBGPicTest {
protected:
    void SetUp() override {
        BrushAndBGPicTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        // Sprites are freed while the display and picture that show them still exist, since
        // freeing a shown sprite also redraws.
        FreeAllSprites(L);
        BrushAndBGPicTest::TearDown();
    }
    // Brush 2: 30 x 10, red, green and blue stripes of 10 x 10 (three
    // frames of a grid).
    void MakeStripes() {
        Ok("createbrush", {2, 30, 10, double(RED)});
        vcBrush* b = Brush(2);
        RectFillBitMap(b->bitmap, 10, 0, 10, 10, GREEN);
        RectFillBitMap(b->bitmap, 20, 0, 10, 10, BLUE);
        // The 30 x 10 brush holds exactly three frames of 10 x 10, and frame numbers count from 1:
        // red is 1, green 2, blue 3.
        Ok("createsprite", {1, BRUSH, 2, 10, 10, 3});
    }
    int32_t Attribute(int32_t id, int32_t attribute) {
        // The stack is emptied first and the value read from the top. EXPECT lets the caller go on
        // after an error, so a failed query can bring a second message about the value.
        SetStackTop(L, 0);
        EXPECT_EQ(Call("getattribute", {SPRITE, id, attribute}), 0);
        return int32_t(GetNumber(L, -1));
    }
};

TEST_F(Sprites, GridFramesCycleOverThePictureNotIntoIt) {
    MakeStripes();
    EXPECT_EQ(Attribute(1, ATTRNUMFRAMES), 3);
    EXPECT_EQ(Attribute(1, ATTRWIDTH), 10);
    const uint32_t expected[] = {RED, GREEN, BLUE, RED};
    // Without a frame number a call shows the next frame: three calls go through the stripes, and
    // the fourth wraps round to red.
    for (uint32_t colour : expected) {
        Ok("displaysprite", {1, 0, 0});
        EXPECT_EQ(Composed(5, 5), colour);
        // The picture under the sprite stays black throughout.
        EXPECT_EQ(Picture(5, 5), 0u);
    }
    EXPECT_EQ(CountScreenSprites(bgpic), 1);
    EXPECT_EQ(Attribute(1, ATTRCURFRAME), 1);
    // The window gets the composition buffer.
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back().bitmap, display->compositionBuffer);
}

TEST_F(Sprites, UnchangedDisplayRedrawsNothingAndMovesRedrawBothPlaces) {
    MakeStripes();
    // The frame is given as 2 in each call here. Left out, it would move on, and the second call
    // would no longer be without a change.
    Ok("displaysprite", {1, 0, 0, 2});
    presented.clear();
    Ok("displaysprite", {1, 0, 0, 2});
    EXPECT_TRUE(presented.empty());
    // Overlapping move: one redraw of the union.
    Ok("displaysprite", {1, 5, 0, 2});
    ASSERT_EQ(presented.size(), 1u);
    // From columns 0 to 9 to columns 5 to 14 makes a union 15 wide, with the height unchanged.
    EXPECT_EQ((std::vector<int32_t>{presented[0].x, presented[0].y, presented[0].width, presented[0].height}),
              (std::vector<int32_t>{0, 0, 15, 10}));
    // Apart: the old place, then the new one.
    presented.clear();
    Ok("displaysprite", {1, 40, 40, 2});
    ASSERT_EQ(presented.size(), 2u);
    // The old place is presented first, at x 5. Its pixel (7, 5) then shows the background again.
    EXPECT_EQ(presented[0].x, 5);
    EXPECT_EQ(presented[1].x, 40);
    EXPECT_EQ(Composed(7, 5), 0u);
    EXPECT_EQ(Composed(45, 45), GREEN);
    EXPECT_EQ(Attribute(1, ATTRXPOS), 40);
}

TEST_F(Sprites, StackingOrderDecidesWhatIsOnTop) {
    MakeStripes();
    // The copy gives a second sprite with the same stripes, so two frames can lie on one spot and
    // the colour tells which is on top.
    Ok("copysprite", {1, 3});
    Ok("displaysprite", {1, 0, 0, 1});  // red
    Ok("displaysprite", {3, 0, 0, 3});  // blue, later: on top
    EXPECT_EQ(Composed(5, 5), BLUE);
    // Position 0 means the end of the list. Asking for the place a sprite already has is an error
    // and not a silent success.
    EXPECT_EQ(Call("setspritezpos", {3, 0}), ERR_WRONGUSAGE);  // already last
    EXPECT_EQ(Call("setspritezpos", {3, 2}), ERR_WRONGUSAGE);  // already second
    Ok("setspritezpos", {3, 1});
    // Position 1 is the bottom: with blue moved there, red covers it. Moving red to 1 next turns
    // them round again.
    EXPECT_EQ(Composed(5, 5), RED);
    EXPECT_EQ(Attribute(3, ATTRZPOS), 1);
    Ok("setspritezpos", {1, 1});
    EXPECT_EQ(Composed(5, 5), BLUE);
}

TEST_F(Sprites, RemovingRestoresTheBackgroundOrKeepsThePicture) {
    MakeStripes();
    Ok("displaysprite", {1, 0, 0, 1});
    Ok("removesprite", {1});
    EXPECT_EQ(Composed(5, 5), 0u);
    // Sprite 1 still exists but has no entry on the picture any more.
    EXPECT_EQ(Call("removesprite", {1}), ERR_SPRITEONSCREEN);
    Ok("displaysprite", {1, 20, 20, 2});
    // With 1 the sprites leave the list but their look stays: green is written into the picture
    // itself, so later redraws keep it. The call without the argument, further on, leaves no
    // trace.
    Ok("removesprites", {1});
    EXPECT_EQ(CountScreenSprites(bgpic), 0);
    EXPECT_EQ(Picture(25, 25), GREEN);
    EXPECT_EQ(Composed(25, 25), GREEN);
    Ok("displaysprite", {1, 40, 40, 3});
    Ok("removesprites");
    EXPECT_EQ(Composed(45, 45), 0u);
    EXPECT_EQ(Picture(45, 45), 0u);
}

TEST_F(Sprites, MaskedBrushShowsThroughItsMask) {
    Ok("createbrush", {2, 4, 4, double(WHITE)});
    vcBrush* b = Brush(2);
    b->mask = AllocMask(b->bitmap, 4, 4, 1, nullptr, 0);
    FillMaskRect(b->mask, 0, 0, 2, 4, 0);  // a clear mask; the left half shown
    Ok("createsprite", {1, BRUSH, 2});
    Ok("displaysprite", {1, 10, 10});
    // Columns 10 and 11 are the sprite's shown half; 12 is the first column of the hidden one,
    // where the black picture appears.
    EXPECT_EQ(Composed(10, 10), WHITE);
    EXPECT_EQ(Composed(12, 10), 0u);
    EXPECT_EQ(Attribute(1, ATTRHASMASK), 1);
}

// Without layers, a redraw leaves the background out where an opaque
// sprite covers the area: every area, inside, across or around the sprites,
// shows what the background and then each sprite's blit make, and nothing
// outside it changes. Sprites a redraw skips (tag -1) or that a clip
// region cuts do not count as covering.
TEST_F(Sprites, ARedrawShowsTheBackgroundThenTheSpritesWhateverCoversIt) {
    vcBitMap* back = display->backgroundBuffer;
    // Every column gets a colour of its own, so background drawn at a wrong x is noticed. The
    // largest, 64 * 0x010203 = 0x4080C0, keeps the three bytes from running into each other.
    for (int32_t x = 0; x < 64; ++x) RectFillBitMap(back, x, 0, 1, 64, 0x010203u * uint32_t(x + 1));
    // Sprite frames of w x h in columns of colours from base, with a mask
    // of alternate columns or a falling alpha when asked.
    auto add = [&](int32_t id, int32_t w, int32_t h, uint32_t base, bool masked, bool blended) {
        // A sprite has an array of bitmaps, masks and alpha channels with one place per frame,
        // here one. The arrays go to AddSprite, and nothing in this test frees them afterwards.
        auto** bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
        auto** masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
        auto** alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*), 1));
        bitmaps[0] = AllocColorBitMap(w, h, 0, nullptr);
        // A step of 0x000801 adds 8 to green and 1 to blue for each column, so neighbouring
        // columns of a sprite differ.
        for (int32_t x = 0; x < w; ++x) RectFillBitMap(bitmaps[0], x, 0, 1, h, base + uint32_t(x) * 0x000801u);
        if (masked) {
            masks[0] = AllocMask(bitmaps[0], w, h, 1, nullptr, 0);
            for (int32_t x = 0; x < w; x += 2) FillMaskRect(masks[0], x, 0, 1, h, 1);
        }
        if (blended) {
            alphas[0] = AllocAlphaChannel(w, h, 1, nullptr, 0);
            // The alpha falls by 20 a row. The one blended sprite is 12 high and goes from 255 to
            // 35, so it mixes with whatever is below instead of hiding it.
            for (int32_t y = 0; y < h; ++y) FillAlphaRect(alphas[0], 0, y, w, 1, uint32_t(255 - 20 * y));
        }
        vcObjectId sprite{id, nullptr};
        // ASSERT_EQ works here because the lambda returns nothing. A failure leaves the lambda and
        // not the whole test.
        ASSERT_EQ(AddSprite(&sprite, w, h, nullptr, nullptr, bitmaps, masks, alphas, 1, 0xFFFFFFFF, nullptr, nullptr),
                  0);
    };
    add(1, 20, 20, 0x800000, false, false);
    add(2, 12, 12, 0x008000, true, false);
    add(3, 12, 12, 0x000080, false, true);
    add(4, 14, 9, 0x404000, false, false);
    struct Shown {
        int32_t id, x, y;
    };
    struct Stack {
        const char* name;
        // Shown in this order, so the last one lies on top.
        std::vector<Shown> shown;
        // Sprite ids, with 0 meaning that no sprite is treated this way.
        int32_t untagged, clipped;  // a sprite given tag -1 or a clip region
        bool shaped;                // the region with a shape
        bool displayless;           // redrawn with no display, nor the pseudo display
    } stacks[] = {
        {"opaque alone", {{1, 10, 10}}, 0, 0, false, false},
        {"masked alone", {{2, 8, 9}}, 0, 0, false, false},
        {"blended alone", {{3, 8, 9}}, 0, 0, false, false},
        {"masked under opaque", {{2, 15, 15}, {1, 10, 10}}, 0, 0, false, false},
        {"masked and blended over opaque", {{1, 10, 10}, {2, 24, 8}, {3, 5, 22}}, 0, 0, false, false},
        {"opaque partly off the picture", {{1, 54, 50}, {4, 56, 2}}, 0, 0, false, false},
        {"two opaque overlapping", {{4, 20, 22}, {1, 10, 10}}, 0, 0, false, false},
        {"opaque left out by its tag", {{2, 15, 15}, {1, 10, 10}}, 1, 0, false, false},
        {"opaque cut by a clip region", {{1, 10, 10}, {3, 22, 25}}, 0, 1, false, false},
        {"opaque cut by a shaped clip region", {{1, 10, 10}, {3, 22, 25}}, 0, 1, true, false},
        {"opaque without a display to blit on", {{2, 15, 15}, {1, 10, 10}}, 0, 0, false, true},
    };
    // The region spans columns 12 to 21 and rows 14 to 43. Sprite 1, at 10 to 29 both ways, is cut
    // on the left, the right and the top, and cannot hide the background there.
    vcClipRegion region{};
    region.x = 12;
    region.y = 14;
    region.width = 10;
    region.height = 30;
    const std::unique_ptr<vcBitMap, void (*)(vcBitMap*)> shape(AllocMask(nullptr, 10, 30, 1, nullptr, 0), FreeMask);
    // Two rows of every three are set, from column y % 10 to the right edge: y = 12 gives columns
    // 2 to 9 in rows 12 and 13. The width 10 - y % 10 keeps the run inside the 10 columns.
    for (int32_t y = 0; y < 30; y += 3) FillMaskRect(shape.get(), y % 10, y, 10 - y % 10, 2, 1);
    // Areas as x, y, width and height, none leaving the 64 x 64 picture. (12, 12, 5, 5) lies
    // inside sprite 1 at (10, 10), and (9, 10, 22, 21) reaches around it; others cut across
    // sprites or follow an edge.
    const std::vector<std::vector<int32_t>> areas = {{0, 0, 64, 64}, {12, 12, 5, 5},  {5, 5, 20, 9},  {25, 26, 39, 38},
                                                     {0, 31, 64, 2}, {47, 0, 17, 64}, {9, 10, 22, 21}};
    const std::unique_ptr<vcBitMap, void (*)(vcBitMap*)> kept(AllocColorBitMap(64, 64, 0, nullptr), FreeColorBitMap);
    vcBitMap* want = kept.get();
    // Both pointers are remembered because one stack sets them to null. They must return before
    // the next command runs.
    vcDisplay* const current = GetDisplayListState()->currentDisplay;
    vcDisplay* const pseudo = GetGraphicsLibState()->pseudoDisplay;
    for (const Stack& s : stacks) {
        for (const Shown& sh : s.shown) ASSERT_EQ(ShowSpriteAt(L, {sh.id, nullptr}, sh.x, sh.y, 1), 0) << s.name;
        vcScreenEntry *untagged = nullptr, *clipped = nullptr;
        if (s.untagged) {
            // The entries are looked up while the current display is still set, then changed
            // directly.
            ASSERT_EQ(FindSpriteOnScreen({s.untagged, nullptr}, &untagged, nullptr), 0);
        }
        if (s.clipped) {
            ASSERT_EQ(FindSpriteOnScreen({s.clipped, nullptr}, &clipped, nullptr), 0);
        }
        if (untagged) untagged->tag = -1;
        region.shape = s.shaped ? shape.get() : nullptr;
        // The row length is asked of the shape itself, and is 0 when the region has no shape.
        region.shapeRowBytes = s.shaped ? int32_t(QueryBitMapAttr(shape.get(), BITMAPATTR_MASKROWBYTES)) : 0;
        if (clipped) clipped->clipRegion = &region;
        if (s.displayless) GetDisplayListState()->currentDisplay = GetGraphicsLibState()->pseudoDisplay = nullptr;
        for (const auto& a : areas) {
            // The two steps: the background alone, then the sprites alone.
            RectFillBitMap(want, 0, 0, 64, 64, 0x5A5A5A);
            RedrawLayerArea(L, display, bgpic, want, a[0], a[1], a[2], a[3], REDRAW_NOSPRITES);
            RedrawLayerArea(L, display, bgpic, want, a[0], a[1], a[2], a[3], REDRAW_SPRITESONLY);
            // The same filler as in the wanted bitmap: outside the area both must still hold
            // 0x5A5A5A. That is why the comparison runs over the whole 64 x 64 and not just the
            // area.
            RectFillBitMap(display->compositionBuffer, 0, 0, 64, 64, 0x5A5A5A);
            RedrawLayerArea(L, display, bgpic, display->compositionBuffer, a[0], a[1], a[2], a[3], 0);
            for (int32_t y = 0; y < 64; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    ASSERT_EQ(Composed(x, y), ReadMaskOrPixel(want, x, y, 0))
                        << s.name << ", area " << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " at " << x
                        << ", " << y;
        }
        // The display has to be back before "removesprites", which works on the current one.
        GetDisplayListState()->currentDisplay = current;
        GetGraphicsLibState()->pseudoDisplay = pseudo;
        // The region is a local of this test, so the entry lets go of it before it is removed. The
        // tag needs no such step, as it goes with the entry.
        if (clipped) clipped->clipRegion = nullptr;
        Ok("removesprites");
    }
}

TEST_F(Sprites, CommandErrors) {
    MakeStripes();
    // After the size, createsprite takes the frame count, the frames per row and the start
    // position. Four frames of 10 need 40 columns where brush 2 has 30; two frames at one a row
    // need 20 rows where it has 10. Sprite 1 exists but is not shown, which is why its position
    // commands fail.
    struct Case {
        const char* command;
        std::vector<vctest::Arg> args;
        vcErrorCode code;
    } cases[] = {
        {"displaysprite", {9, 0, 0}, ERR_FINDSPRITE},
        {"displaysprite", {1, 0, 0, 4}, ERR_ANIMFRAME},
        {"displaysprite", {1, 0, 0, -1}, ERR_ANIMFRAME},
        {"copysprite", {1, 1}, ERR_WRONGUSAGE},
        {"createsprite", {4, BRUSH, 2, 10, 10, 0}, ERR_WRONGUSAGE},
        {"createsprite", {4, BRUSH, 2, 10, 10, 3, 0, -1}, ERR_NEGCOORDS},
        {"createsprite", {4, BRUSH, 2, 10, 10, 4}, ERR_BRUSHSIZE},
        {"createsprite", {4, BRUSH, 2, 10, 10, 2, 1, 0, 1}, ERR_BRUSHSIZE},
        {"createsprite", {4, SPRITE, 9}, ERR_FINDSPRITE},
        {"createsprite", {4, 8, 1}, ERR_FINDTEXTOBJECT},
        {"createsprite", {4, 99, 1}, ERR_WRONGUSAGE},
        {"freesprite", {9}, ERR_FINDSPRITE},
        {"setspritezpos", {1, 1}, ERR_SPRITEONSCREEN},
        {"getattribute", {SPRITE, 1, ATTRXPOS}, ERR_SPRITEONSCREEN},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.command, c.args), c.code) << c.command;
    // A grid of 5 frames, 2 a row, needs three rows.
    Ok("createbrush", {5, 20, 30, double(RED)});
    // Rows of 2, 2 and 1 frames take exactly the brush's 20 x 30.
    Ok("createsprite", {4, BRUSH, 5, 10, 10, 5, 2});
    EXPECT_EQ(Attribute(4, ATTRNUMFRAMES), 5);
    EXPECT_EQ(Attribute(4, ATTRONSCREEN), 0);
    // Layers on: nothing is placed.
    display->layersOn = 1;
    EXPECT_EQ(Call("displaysprite", {1, 0, 0}), ERR_LAYERSOFF);
    EXPECT_EQ(Call("removesprites"), ERR_LAYERSOFF);
    // Layers go off again so that the freeing in TearDown runs under the usual state.
    display->layersOn = 0;
}

TEST_F(Sprites, LinkedSpritesShareFramesAndGoWithTheirBase) {
    MakeStripes();
    Ok("createbrush", {3, 10, 10, double(WHITE)});
    Ok("createsprite", {2, BRUSH, 3});
    // The links are joined in the order given: the one white frame of sprite 2, then the three
    // stripes of sprite 1. Frame 1 is therefore white and frame 4 blue.
    Ok("createsprite", {5, SPRITE, 2, 1});
    EXPECT_EQ(Attribute(5, ATTRNUMFRAMES), 4);
    Ok("displaysprite", {5, 0, 0, 1});
    EXPECT_EQ(Composed(5, 5), WHITE);
    Ok("displaysprite", {5, 0, 0, 4});
    EXPECT_EQ(Composed(5, 5), BLUE);
    // Sprite 5 has only links itself, and a link to a linking sprite is refused.
    EXPECT_EQ(Call("createsprite", {6, SPRITE, 5}), ERR_SPRITELINK);
    Ok("createbrush", {4, 5, 5, double(WHITE)});
    Ok("createsprite", {7, BRUSH, 4});
    // Sprite 1 has frames of 10 x 10 and sprite 7 of 5 x 5; linked sprites must agree in size.
    EXPECT_EQ(Call("createsprite", {6, SPRITE, 1, 7}), ERR_WRONGSPRITESIZE);
    // A copy links the same sprites.
    Ok("copysprite", {5, 6});
    EXPECT_EQ(Attribute(6, ATTRNUMFRAMES), 4);
    // Linked and linking sprites cannot be changed.
    EXPECT_EQ(Call("flipsprite", {6, 1}), ERR_MODIFYSPRITE2);
    EXPECT_EQ(Call("flipsprite", {1, 1}), ERR_MODIFYSPRITE2);
    // Freeing a base frees what links it, on screen too.
    Ok("freesprite", {1});
    EXPECT_EQ(Call("freesprite", {5}), ERR_FINDSPRITE);
    EXPECT_EQ(Call("freesprite", {6}), ERR_FINDSPRITE);
    EXPECT_EQ(CountScreenSprites(bgpic), 0);
    EXPECT_EQ(Composed(5, 5), 0u);
    Ok("freesprite", {2});
}

TEST_F(Sprites, FlipAndScaleOffScreenOnly) {
    Ok("createbrush", {2, 4, 2, double(RED)});
    RectFillBitMap(Brush(2)->bitmap, 0, 0, 1, 2, GREEN);  // green left column
    Ok("createsprite", {1, BRUSH, 2});
    // Mirrored from left to right, the green column moves from x 0 to x 3.
    Ok("flipsprite", {1, 1});
    Ok("displaysprite", {1, 0, 0});
    EXPECT_EQ(Composed(3, 0), GREEN);
    EXPECT_EQ(Composed(0, 0), RED);
    // A shown sprite may be neither scaled nor flipped, so it has to leave the screen before the
    // scaling below.
    EXPECT_EQ(Call("scalesprite", {1, 8, 4}), ERR_MODIFYSPRITE);
    EXPECT_EQ(Call("flipsprite", {1, 0}), ERR_MODIFYSPRITE);
    Ok("removesprite", {1});
    Ok("scalesprite", {1, "200%", "200%"});
    EXPECT_EQ(Attribute(1, ATTRWIDTH), 8);
    // The percentage applies to the size just reached: 4 x 2 becomes 8 x 4, then 4 x 2 again.
    // Green at the right afterwards shows that the flip was kept.
    Ok("scalesprite", {1, "50%", "50%"});
    EXPECT_EQ(Attribute(1, ATTRHEIGHT), 2);
    Ok("displaysprite", {1, 0, 0});
    EXPECT_EQ(Composed(3, 1), GREEN);
}

TEST_F(Sprites, AutomaticIdsAndReplacedNumbers) {
    MakeStripes();
    SetStackTop(L, 0);
    ASSERT_EQ(Call("createsprite", {Nil{}, BRUSH, 2}), 0);
    // The id lies on the stack after the call and is saved now, since the later commands need it.
    void* automatic = const_cast<void*>(GetPointer(L, -1));
    ASSERT_NE(automatic, nullptr);
    Ok("displaysprite", {Pointer{automatic}, 30, 0});
    EXPECT_EQ(Composed(35, 5), RED);
    // No sprite has this pointer. A pointer id gets a different error code from a numbered one.
    EXPECT_EQ(Call("setspritezpos", {Pointer{reinterpret_cast<void*>(8)}, 1}), ERR_SPRITEONSCREEN2);
    // A numbered id is replaced, leaving the screen.
    Ok("displaysprite", {1, 0, 0, 2});
    Ok("createsprite", {1, BRUSH, 2});
    // The entry that remains is the automatic sprite's; the one of the replaced sprite 1 went with
    // its old frames.
    EXPECT_EQ(CountScreenSprites(bgpic), 1);
    EXPECT_EQ(Composed(5, 5), 0u);
    Ok("freesprite", {Pointer{automatic}});
}

// A sprite on a picture another display shows goes from it when freed
// here, and that display's refresh no longer reads the freed frames.
TEST_F(Sprites, FreeingRemovesEntriesFromEveryPicture) {
    MakeStripes();
    vcBGPic* other = nullptr;
    ASSERT_EQ(CreateBGPic(L, {0, reinterpret_cast<void*>(1)}, 64, 64, 0x000000, &other), 0);
    vcDisplay* second = NewDisplay(2, 64, 64);
    // The second display is put together by hand: it gets its picture first, then buffers made to
    // fit that picture.
    second->bgpic = other;
    ASSERT_EQ(InitDisplayBGBuffers(second, other), 0);
    // Display and target picture are switched together, so the command places the sprite on the
    // other picture and draws into the second display's buffer.
    GetDisplayListState()->currentDisplay = second;
    GetBGPicState()->currentTarget = other;
    Ok("displaysprite", {1, 0, 0, 2});
    EXPECT_EQ(ReadMaskOrPixel(second->compositionBuffer, 5, 5, 0), GREEN);
    // The first display is current again when the sprite is freed, so its entry has to be found on
    // a picture that is not the target.
    GetDisplayListState()->currentDisplay = display;
    GetBGPicState()->currentTarget = bgpic;
    Ok("freesprite", {1});
    EXPECT_EQ(other->screenEntries, nullptr);
    // The frame's green is gone from the second display's buffer too, which means that display was
    // redrawn although it is not the current one.
    EXPECT_EQ(ReadMaskOrPixel(second->compositionBuffer, 5, 5, 0), 0u);
    FreeDisplayBGBuffers(second);
    // The picture is taken off the display, so the clean-up of the one does not reach for the
    // other.
    second->bgpic = nullptr;
}

// ShowSpriteAt finds a sprite's entry without walking the list while no
// list changed: after adds, moves, reorders, removals, frees and with the
// sprite on two pictures, that entry is the one the walk finds.
TEST_F(Sprites, TheRememberedEntryIsTheOneTheListWalkFinds) {
    MakeStripes();
    Ok("copysprite", {1, 3});
    Ok("copysprite", {1, 4});
    auto expectSame = [&](const char* after) {
        // Compares the quick look-up with the list walk on the current target picture. A number
        // whose sprite was freed is skipped; a sprite that exists but is not shown must give null
        // both ways.
        for (int32_t n : {1, 3, 4}) {
            vcSprite* s = nullptr;
            if (FindSpriteById(L, {n, nullptr}, &s, 0)) continue;  // freed
            vcScreenEntry* walked = nullptr;
            if (FindSpriteOnScreen({n, nullptr}, &walked, nullptr)) walked = nullptr;
            // Twice: the look that fills it, then the remembered one.
            EXPECT_EQ(ShownEntryOf(s, {n, nullptr}), walked) << after << ", sprite " << n;
            // Nothing changes a list between the two looks, so this one can be answered from what
            // the first remembered.
            EXPECT_EQ(ShownEntryOf(s, {n, nullptr}), walked) << after << ", sprite " << n << " again";
        }
    };
    expectSame("none shown");
    Ok("displaysprite", {1, 0, 0, 1});
    Ok("displaysprite", {3, 10, 0, 2});
    expectSame("two added");
    Ok("displaysprite", {4, 20, 0, 3});
    Ok("displaysprite", {1, 5, 5, 2});
    expectSame("one more, one moved");
    // Moving sprite 4 to the bottom changes the order of the list while the same three sprites
    // stay shown.
    Ok("setspritezpos", {4, 1});
    expectSame("reordered");
    Ok("removesprite", {1});
    expectSame("one removed and freed");
    Ok("displaysprite", {1, 30, 30, 1});  // may take the freed entry's memory
    expectSame("shown again");
    // Number 3 now belongs to a new sprite that is not shown. An entry remembered for the old one
    // must not be given for it.
    Ok("freesprite", {3});
    Ok("copysprite", {1, 3});
    expectSame("freed and made anew");
    Ok("displaysprite", {3, 40, 40, 1});
    Ok("removesprites", {1});
    expectSame("all removed");
    Ok("displaysprite", {1, 0, 0, 1});
    Ok("displaysprite", {4, 0, 0, 1});
    expectSame("shown after the removal");

    // The same sprite on a second picture, then back on the first.
    vcBGPic* other = nullptr;
    ASSERT_EQ(CreateBGPic(L, {0, reinterpret_cast<void*>(1)}, 64, 64, 0x000000, &other), 0);
    vcDisplay* second = NewDisplay(2, 64, 64);
    second->bgpic = other;
    ASSERT_EQ(InitDisplayBGBuffers(second, other), 0);
    // The look-up depends on the target picture, so both pointers change together, as they did in
    // the test before.
    auto target = [&](vcDisplay* d, vcBGPic* b) {
        GetDisplayListState()->currentDisplay = d;
        GetBGPicState()->currentTarget = b;
    };
    target(second, other);
    // Sprites 1 and 4 are still shown on the first picture. Here the answer must be null, whatever
    // was remembered there.
    expectSame("other picture, none shown there");
    Ok("displaysprite", {1, 8, 8, 2});
    EXPECT_EQ(ReadMaskOrPixel(second->compositionBuffer, 10, 10, 0), GREEN);
    expectSame("shown on the other picture");
    target(display, bgpic);
    expectSame("back on the first picture");
    // Sprite 1 has an entry on both pictures now, and moving one must not disturb the answer for
    // the other.
    Ok("displaysprite", {1, 2, 2, 3});
    expectSame("moved on the first picture");
    target(second, other);
    expectSame("the other picture again");
    // Freed while the second picture is the target, the sprite has to leave both lists.
    Ok("freesprite", {1});
    expectSame("freed from both pictures");
    EXPECT_EQ(other->screenEntries, nullptr);
    // The first display becomes current again before the second loses its buffers and picture, so
    // the state does not point at a display half taken apart.
    target(display, bgpic);
    FreeDisplayBGBuffers(second);
    second->bgpic = nullptr;
}

}  // namespace
}  // namespace brushtest
