// Pointer images through the test display adapter: the image and hot spot
// handed to it, standard pointers, and images freed while a display
// shows them.
#include "display/graphics/pointers.h"

#include <gtest/gtest.h>

#include "core/runtime/object_registry.h"
#include "display/graphics/attributes.h"
#include "display/graphics/graphics_fixture.h"
#include "support/fake_display_adapter.h"
#include "surface/bitmap_draw.h"

namespace graphicstest {
namespace {

class Pointers : public GraphicsTest {
protected:
    // The adapter is installed before the display is made, so it is in place for all that follows.
    // Each pixel's colour is its own index, which lets a test tell exactly which pixel reached the
    // adapter.
    void SetUp() override {
        GraphicsTest::SetUp();
        adapter.Install();
        display = NewDisplay(1, 64, 48);
        colour = bitmap_test::NewColour(32, 20);
        std::vector<uint32_t> words(32 * 20);
        for (size_t i = 0; i < words.size(); ++i) words[i] = 0xFF000000u | uint32_t(i);
        bitmap_test::SetWords(colour.get(), words);
        mask = bitmap_test::NewMask(32, 20);
        FillMaskRect(mask.get(), 0, 0, 16, 20, 0);  // left half visible
        AddTestBrush(1, colour.get(), mask.get());
    }
    // The objects are freed while the adapter is still installed, so that it sees each image given
    // back and its count can reach 0. Only then is it removed and the base fixture taken down.
    void TearDown() override {
        FreeGraphicsObjects(L);
        EXPECT_EQ(adapter.pointersOut, 0);
        adapter.Remove();
        GraphicsTest::TearDown();
    }
    vctest::FakeDisplayAdapter adapter;
    vcDisplay* display = nullptr;
    BitMapPtr colour, mask;
};

TEST_F(Pointers, BrushImageWithItsMaskAsAlphaAndTheHotSpot) {
    struct Case {
        std::vector<Arg> hot;
        int32_t x, y;
    };
    // The default is the centre, 32 / 2 = 16 and 20 / 2 = 10. Values of -1 and nil ask for it on
    // one axis alone, and 500 or 25 is pulled back to the last column 31 or row 19.
    const Case cases[] = {
        {{}, 16, 10},             // the centre
        {{500, 3}, 31, 3},        // beyond the image: its last pixel
        {{-1, 25}, 16, 19},
        {{Nil{}, 0}, 16, 0},
    };
    for (const Case& c : cases) {
        std::vector<Arg> args = {1, BRUSH, 1};
        args.insert(args.end(), c.hot.begin(), c.hot.end());
        Ok("createpointer", args);
        const auto& call = adapter.pointerCalls.back();
        EXPECT_EQ(call.hotX, c.x);
        EXPECT_EQ(call.hotY, c.y);
        EXPECT_EQ(call.width, 32);
        EXPECT_EQ(call.argb[0], 0xFF000000u);
        // Pixel (31, 2) has index 95 and lies in the hidden right half. Its alpha is 0, but its
        // colour is still passed on.
        EXPECT_EQ(call.argb[31 + 32 * 2], 0x00000000u | ((31 + 32 * 2) & 0xFFFFFF));  // masked: alpha 0
        // Pixel (5, 2), index 69, lies in the visible left half and stays opaque.
        EXPECT_EQ(call.argb[5 + 32 * 2], 0xFF000000u | (5 + 32 * 2));
    }
    // Each CreatePointer with the same id freed the one before.
    EXPECT_EQ(adapter.pointersOut, 1);
}

TEST_F(Pointers, StandardPointersAndRefusals) {
    Ok("createpointer", {1, POINTER, 1});
    vcPointer* p = nullptr;
    ASSERT_EQ(FindPointer({1, nullptr}, &p, 0), 0);
    EXPECT_EQ(p->kind, uint32_t(POINTERKIND_BUSY));
    EXPECT_EQ(p->width, 16);
    // A standard pointer has no image of its own at the host, and so the adapter is never asked to
    // make one.
    EXPECT_EQ(p->host, nullptr);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_CREATEPOINTER), 0);
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // Standard pointers end at 1, any other unknown source type is a usage error, and a missing
    // brush or sprite gets the error of its own type.
    const Case cases[] = {
        {{2, POINTER, 2}, ERR_WRONGUSAGE},
        {{2, POINTER, -1}, ERR_WRONGUSAGE},
        {{2, 99, 1}, ERR_WRONGUSAGE},
        {{2, BRUSH, 9}, ERR_FINDBRUSH},
        {{2, SPRITE, 1}, ERR_FINDSPRITE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("createpointer", c.args), c.code);
    // Switched on only now, so the refusals above come from the checks on the arguments and not
    // from the adapter.
    adapter.fail[DISPLAYENTRY_CREATEPOINTER] = true;
    EXPECT_EQ(Call("createpointer", {2, BRUSH, 1}), ERR_POINTERIMG);
    // The failed creation must leave nothing behind under id 2.
    EXPECT_EQ(Call("setpointer", {2}), ERR_FINDPOINTER);
}

TEST_F(Pointers, SpriteFramesAreCountedFromOne) {
    // The frames differ in size, so a width of 8 in the call shows that the second one was picked.
    const vcObjectImage frames[2] = {{colour.get(), nullptr, nullptr, 32, 20}, {colour.get(), mask.get(), nullptr, 8, 4}};
    SetSpriteFramesStandIn(3, frames, 2);
    EXPECT_EQ(Call("createpointer", {1, SPRITE, 3, 0}), ERR_ANIMFRAME);
    EXPECT_EQ(Call("createpointer", {1, SPRITE, 3, 3}), ERR_ANIMFRAME);
    // After the sprite id come the frame number, 2, and then the hot spot, 1, 1.
    Ok("createpointer", {1, SPRITE, 3, 2, 1, 1});
    EXPECT_EQ(adapter.pointerCalls.back().width, 8);
    EXPECT_EQ(adapter.pointerCalls.back().hotX, 1);
}

TEST_F(Pointers, FreeingTheShownPointerKeepsItUntilAnotherIsSet) {
    // The window counts as open from here, so setting a pointer reaches the adapter at once.
    display->state = DISPSTATE_OPEN;
    Ok("createpointer", {1, BRUSH, 1});
    Ok("createpointer", {2, POINTER, 0});
    Ok("setpointer", {1});
    EXPECT_EQ(adapter.lastPointerKind, intptr_t(POINTERKIND_CUSTOM));
    EXPECT_NE(adapter.lastPointer, 0);
    Ok("freepointer", {1});
    // The id is given up straight away, although the image itself lives on in the window.
    EXPECT_EQ(Call("setpointer", {1}), ERR_FINDPOINTER);
    EXPECT_EQ(Call("freepointer", {1}), ERR_FINDPOINTER);
    EXPECT_EQ(adapter.pointersOut, 1);  // the window still shows it
    ASSERT_NE(display->pointer, nullptr);
    EXPECT_EQ(display->pointer->deferred, 1u);
    // Showing another pointer ends the last use of the freed one, and only then is its host image
    // released.
    Ok("setpointer", {2});
    EXPECT_EQ(adapter.pointersOut, 0);
    EXPECT_EQ(adapter.lastPointerKind, intptr_t(POINTERKIND_SYSTEM));
    // A pointer no display shows goes at once.
    Ok("createpointer", {3, BRUSH, 1});
    Ok("freepointer", {3});
    EXPECT_EQ(adapter.pointersOut, 0);
}

// The image a window keeps after FreePointer is no longer the script's:
// no lookup, count or type query finds it, by number or automatic id.
TEST_F(Pointers, AFreedImageTheWindowKeepsIsGoneForTheScript) {
    display->state = DISPSTATE_OPEN;
    Ok("createpointer", {1, BRUSH, 1});
    Ok("createpointer", {2, POINTER, 0});
    Ok("setpointer", {1});
    // The address is kept because it serves as the automatic id, with a number of 0, in the
    // lookups below.
    vcPointer* shown = display->pointer;
    ASSERT_NE(shown, nullptr);
    Ok("freepointer", {1});
    ASSERT_EQ(display->pointer, shown);
    EXPECT_EQ(FindObject(OBJTYPE_POINTER, {0, shown}), nullptr);
    // The plain lookup skips a freed image that a window still shows, while this one finds it,
    // which proves that the object is still there.
    EXPECT_EQ(FindObjectOrKept(OBJTYPE_POINTER, {0, shown}), shown);
    EXPECT_EQ(GetObjectTypeByPointer(shown), -1);
    // The one pointer counted is id 2, and the script's own count below has to agree.
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_POINTER), 1);
    Ok("getattribute", {POINTER, 0, ATTRCOUNT});
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(Call("getattribute", {POINTER, vctest::Pointer{shown}, ATTRWIDTH}), ERR_FINDARRAY);
    // Once no window shows it, it goes.
    Ok("setpointer", {2});
    // By now the address is only a key to look up, and the test must not read through it.
    EXPECT_EQ(FindObjectOrKept(OBJTYPE_POINTER, {0, shown}), nullptr);
}

TEST_F(Pointers, ShowHideAndMoveReachAnOpenWindowOnly) {
    // With the window closed, hiding is only noted in the display's state and the adapter is not
    // called.
    Ok("hidepointer");
    EXPECT_EQ(display->pointerHidden, 1u);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_SHOWHIDEPOINTER), 0);
    display->state = DISPSTATE_OPEN;
    Ok("showpointer");
    EXPECT_EQ(display->pointerHidden, 0u);
    // Still a total of one, so the earlier hide was not sent late when the window opened.
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_SHOWHIDEPOINTER), 1);
    Ok("movepointer", {5, 6});
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_MOVEPOINTER), 1);
}

}  // namespace
}  // namespace graphicstest
