// Sprites loaded from picture files: one frame, or a grid of frames cut
// from the picture; key colours; option conflicts; pictures kept as pixels
// while the resources preload and turned into frames with the first
// display.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_library.h"
#include "core/runtime/runtime_attrs.h"
#include "display/graphics/attributes.h"
#include "scene/screen_entry.h"
#include "support/x_screenshot.h"

namespace brushtest {
namespace {

// 0xRRGGBB of the test picture at (x, y); column 0 is the key colour.
uint32_t SpriteColour(int x, int y) { return x == 0 ? 0x00FF00 : uint32_t(x * 8) << 16 | uint32_t(y * 9) << 8 | 0x40; }

// Writes a 30 x 20 picture whose colours tell their own position, loads it with the sprite command
// and compares the frames with SpriteColour, the formula it was painted by. A frame pixel can thus
// be traced to the place in the picture it was cut from. SetUp opens the sprite library on top of
// the brush fixture and writes the files; TearDown undoes this in reverse. The last test holds the
// loading back with the preload attribute and finishes it through RestoreSpriteBitMaps.
class SpriteLoad : public BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        // The library is opened with the global table on the stack, and the stack is emptied
        // afterwards so that the tests start from nothing.
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSpriteLibrary(L), 0);
        SetStackTop(L, 0);
        SetRuntimeAttrs(nullptr, RTATTR_QUIET, 1u, 0u);
        std::vector<uint32_t> pixels(30 * 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) pixels[size_t(y) * 30 + x] = 0xFF000000 | SpriteColour(x, y);
        // The file offers no alpha channel to load: the later case asking for "loadalpha" counts
        // on ERR_NOALPHA.
        ASSERT_TRUE(vctest::WritePngFile(Path("s.png"), pixels.data(), 30, 20, false));
        graphicstest::WriteFileBytes(Path("text.txt"), "no picture at all");
    }
    void TearDown() override {
        // Preloading is switched off here too, in case a test stopped at an ASSERT while it was
        // on. The sprites go before the base fixture they were shown on.
        SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
        FreeAllSprites(L);
        BrushTest::TearDown();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    vcSprite* Sprite(int32_t number) {
        vcSprite* s = nullptr;
        FindSpriteById(L, {number, nullptr}, &s, 0);
        return s;
    }
    uint32_t FramePixel(int32_t number, int32_t frame, int32_t x, int32_t y) {
        vcBitMap* bitmap = nullptr;
        GetSpriteFrame(Sprite(number), frame, &bitmap, nullptr, nullptr);
        // 0xDEAD stands for a frame without a bitmap. It cannot be mistaken for a picture colour,
        // as SpriteColour ends in 0x40 or 0x00.
        return bitmap ? ReadMaskOrPixel(bitmap, x, y, 0) : 0xDEAD;
    }
};

TEST_F(SpriteLoad, APictureIsOneFrameOrAGrid) {
    SetStackTop(L, 0);
    ASSERT_EQ(Call("loadsprite", {Nil{}, Path("s.png")}), 0);
    ASSERT_EQ(GetValueType(L, -1), VMT_LIGHTUSERDATA);
    Ok("loadsprite", {1, Path("s.png")});
    ASSERT_NE(Sprite(1), nullptr);
    EXPECT_EQ(Sprite(1)->width, 30);
    EXPECT_EQ(Sprite(1)->frameCount, 1);
    // SpriteColour(7, 3) is 0x381B40: 7 * 8 = 0x38 for red and 3 * 9 = 0x1B for green.
    EXPECT_EQ(FramePixel(1, 0, 7, 3), SpriteColour(7, 3));
    Ok("displaysprite", {1, 0, 0});
    EXPECT_EQ(Composed(7, 3), SpriteColour(7, 3));

    // Three frames of 10 x 10, two a row, from (0, 0); the third begins
    // the second row.
    Ok("loadsprite", {1, Path("s.png"), Options({{"width", 10}, {"height", 10}, {"frames", 3}, {"fpr", 2}})});
    EXPECT_EQ(CountScreenSprites(bgpic), 0);  // the old sprite 1 left the screen
    EXPECT_EQ(Sprite(1)->frameCount, 3);
    EXPECT_EQ(Sprite(1)->width, 10);
    // Frame indices count from 0 here. Frame 1 starts at (10, 0), so its (2, 2) is (12, 2) in the
    // picture; frame 2 starts at (0, 10), which gives (2, 12).
    EXPECT_EQ(FramePixel(1, 1, 2, 2), SpriteColour(12, 2));
    EXPECT_EQ(FramePixel(1, 2, 2, 2), SpriteColour(2, 12));

    // A key colour masks its pixels.
    Ok("loadsprite", {2, Path("s.png"), double(0x00FF00)});
    vcBitMap* mask = nullptr;
    GetSpriteFrame(Sprite(2), 0, nullptr, &mask, nullptr);
    ASSERT_NE(mask, nullptr);
    // Column 0 has the key colour and is 0 in the mask, while its neighbour is 1.
    EXPECT_EQ(ReadMaskOrPixel(mask, 0, 5, 1), 0u);
    EXPECT_EQ(ReadMaskOrPixel(mask, 1, 5, 1), 1u);
    EXPECT_EQ(Sprite(2)->keyColor, 0x00FF00u);
}

TEST_F(SpriteLoad, ConflictsAndBadFilesLoseNothing) {
    Ok("loadsprite", {1, Path("s.png")});
    // Most cases pair options that exclude each other. For the grid, 30 x 20 holds 3 * 2 = 6
    // frames of 10 x 10, so 7 is one too many. A missing file and a file that is no picture have
    // different codes.
    struct Case {
        std::vector<Arg> args;
        vcErrorCode code;
    } cases[] = {
        {{1, Path("s.png"), Options({{"loadalpha", 1}, {"loadtransparency", 1}})}, ERR_WRONGUSAGE},
        {{1, Path("s.png"), Options({{"loadtransparency", 1}, {"transparency", 5}})}, ERR_WRONGUSAGE},
        {{1, Path("s.png"), Options({{"loadalpha", 1}, {"transparency", 5}})}, ERR_MASKNALPHA},
        {{1, Path("s.png"), Options({{"frames", 2}, {"fromdisk", 1}})}, ERR_WRONGUSAGE},
        {{1, Path("s.png"), Options({{"width", 10}, {"height", 10}, {"frames", 7}})}, ERR_BRUSHSIZE},
        {{1, Path("s.png"), Options({{"width", 10}, {"height", 10}, {"x", -1}, {"frames", 1}})}, ERR_NEGCOORDS},
        {{1, Path("s.png"), Options({{"loadalpha", 1}})}, ERR_NOALPHA},
        {{3, Path("missing.png")}, ERR_READFILE},
        {{3, Path("text.txt")}, ERR_OPENANIM2},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("loadsprite", c.args), c.code) << c.args.size();
    // The two bad files were the ones loaded as number 3, and neither left a sprite behind.
    EXPECT_EQ(Sprite(3), nullptr);
}

TEST_F(SpriteLoad, PreloadedPicturesWaitForTheFirstDisplay) {
    // The attribute is on for these two loads alone. It decides when a picture is loaded, so it
    // can be off again before the frames are made.
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 1u, 0u);
    Ok("loadsprite", {1, Path("s.png"), double(0x00FF00)});
    Ok("loadsprite", {2, Path("s.png"), Options({{"width", 10}, {"height", 20}, {"frames", 3}})});
    SetRuntimeAttrs(nullptr, RTATTR_PRELOAD, 0u, 0u);
    ASSERT_NE(Sprite(1)->pending, nullptr);
    // A waiting sprite can already be found by its number but has no frame bitmap yet, hence the
    // marker value.
    EXPECT_EQ(FramePixel(1, 0, 7, 3), 0xDEADu);
    ASSERT_EQ(RestoreSpriteBitMaps(), 0);
    EXPECT_EQ(Sprite(1)->pending, nullptr);
    EXPECT_EQ(FramePixel(1, 0, 7, 3), SpriteColour(7, 3));
    // The key colour given at loading has to last through the wait and make the mask now.
    vcBitMap* mask = nullptr;
    GetSpriteFrame(Sprite(1), 0, nullptr, &mask, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(mask, 0, 3, 1), 0u);
    // Frames are 10 wide, so frame 2 starts at column 20 and its (4, 15) is (24, 15) in the
    // picture. The grid was kept through the wait too.
    EXPECT_EQ(FramePixel(2, 2, 4, 15), SpriteColour(24, 15));
}

}  // namespace
}  // namespace brushtest
