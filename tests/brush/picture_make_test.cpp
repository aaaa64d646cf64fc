// Brushes and background pictures made from tables, other brushes and
// gradients; background pictures shown on the display and scaled.
#include <gtest/gtest.h>

#include "brush/brush_fixture.h"
#include "brush/brush_make.h"
#include "brush/picture_fixture.h"
#include "core/runtime/runtime_attrs.h"
#include "display/graphics/tile_gradient.h"
#include "surface/effects/scale_bitmap.h"

namespace brushtest {
namespace {

// Calls the library's commands by name with Lua-style arguments, then reads the resulting brushes
// and pictures back through their bitmaps, masks and alpha channels. List and Stops build tables
// on the VM stack and hand them over through Keep, so that a table can stand among a command's
// arguments. Picture and Brush turn a number back into the object a command stored under it. A
// failing call is checked by its error code, and often by what it leaves under the number. Several
// tests build one step on the one before, so their commands must stay in order.
class PictureMake : public BrushTest {
protected:
    // A list {values[0] at index 0, ...}.
    Kept List(const std::vector<double>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            // The key goes on the stack first and the value second, which puts the table at -3
            // when SetTableRaw runs. Keys count from 0.
            PushNumber(L, double(i));
            PushNumber(L, values[i]);
            SetTableRaw(L, -3);
        }
        return Keep();
    }
    // {colors = {colour, position, ...}} with n pairs, plus one field.
    Kept Stops(int pairs, const char* field = nullptr, double value = 0) {
        std::vector<double> list;
        for (int i = 0; i < pairs; ++i) {
            list.push_back(i * 1000.0);
            // Positions spread evenly from 0 to 1: three pairs give 0, 0.5 and 1. A lone pair gets
            // 0, since pairs - 1 would divide by zero.
            list.push_back(pairs > 1 ? double(i) / (pairs - 1) : 0.0);
        }
        // The inner list is finished before the outer table is begun, then pushed again as the
        // value of "colors".
        Kept colours = List(list);
        NewTable(L);
        PushString(L, "colors");
        PushArg(colours);
        SetTableRaw(L, -3);
        if (field) {
            PushString(L, field);
            PushNumber(L, value);
            SetTableRaw(L, -3);
        }
        return Keep();
    }
    // The result code is dropped. The pointer starts as null, and that is what a caller sees when
    // the search stores nothing.
    vcBGPic* Picture(int32_t number) {
        vcBGPic* b = nullptr;
        FindBGPicById(L, {number, nullptr}, &b, FIND_DEFERRED);
        return b;
    }
    // Lists the colours row by row, so pixel (x, y) is at y * width + x. The size is not part of
    // the result: 4 x 2 and 2 x 4 of one colour compare equal.
    std::vector<uint32_t> Pixels(vcBitMap* b) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) out.push_back(ReadMaskOrPixel(b, x, y, 0));
        return out;
    }
};

TEST_F(PictureMake, RGBArrayToBrushWritesColoursMaskAndAlpha) {
    std::vector<double> colours;
    // The low byte is the entry's own index and the top byte alternates between 0x40 for even and
    // 0xFF for odd entries, so a pixel tells both where it came from and which alpha it had.
    for (int i = 0; i < 16; ++i) colours.push_back(double(uint32_t(i % 2 ? 0xFF000000u : 0x40000000u) | uint32_t(i)));
    Kept all = List(colours);
    Ok("rgbarraytobrush", {1, all, 4, 4, 30});
    ASSERT_NE(Brush(1)->alpha, nullptr);
    // Pixel (3, 2) of a brush 4 wide is entry 2 * 4 + 3 = 11. Its top byte 0xFF is not part of the
    // colour read back.
    EXPECT_EQ(ReadMaskOrPixel(Brush(1)->bitmap, 3, 2, 0), 11u);
    EXPECT_EQ(AlphaAt(Brush(1)->alpha, 0, 0), 0x40);
    EXPECT_EQ(AlphaAt(Brush(1)->alpha, 1, 0), 0xFF);
    // The further argument 1 inverts the alpha: 0x40 is 64, so 255 - 64 = 191 is stored.
    Ok("rgbarraytobrush", {2, all, 4, 4, 30, 1});
    EXPECT_EQ(AlphaAt(Brush(2)->alpha, 0, 0), 255 - 0x40);
    // With 28 in place of 30 the same list gives a mask. Entry 1, whose top byte is 0xFF, must be
    // set in it.
    Ok("rgbarraytobrush", {3, all, 4, 4, 28});
    ASSERT_NE(Brush(3)->mask, nullptr);
    EXPECT_EQ(Brush(3)->keyColor, BRUSHKEY_CREATED);
    EXPECT_NE(ReadMaskOrPixel(Brush(3)->mask, 1, 0, 1), 0u);

    // One entry short: no brush is left; a word in the list is refused.
    colours.pop_back();
    EXPECT_EQ(Call("rgbarraytobrush", {1, List(colours), 4, 4}), ERR_NOTENOUGHPIXELS);
    // Number 1 held a good brush from the first call, so null here means that a failed call takes
    // the earlier brush away too.
    EXPECT_EQ(Brush(1), nullptr);
    NewTable(L);
    PushNumber(L, 0);
    PushString(L, "red");
    SetTableRaw(L, -3);
    // A brush of 1 x 1 needs one entry and the table has one, so the refusal comes from the
    // entry's type and not from the count.
    EXPECT_EQ(Call("rgbarraytobrush", {1, Keep(), 1, 1}), ERR_NUMTABLEARG);
    EXPECT_EQ(Brush(1), nullptr);
    EXPECT_EQ(Call("rgbarraytobrush", {1, all, 0, 4}), ERR_BADDIMENSIONS);
}

TEST_F(PictureMake, ShadowAndBorderBrushes) {
    Ok("createbrush", {1, 20, 10, 0xFF0000});
    // The size 5 is added on all four sides: 20 + 2 * 5 = 30 wide and 10 + 2 * 5 = 20 high.
    Ok("createshadowbrush", {2, 1, 0, 5});
    vcBrush* shadow = Brush(2);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->width, 30);
    EXPECT_EQ(shadow->height, 20);
    ASSERT_NE(shadow->alpha, nullptr);
    // (15, 10) is the middle of the 30 x 20 shadow, where blurring leaves the alpha high; at the
    // corner it has run out to 0.
    EXPECT_EQ(ReadMaskOrPixel(shadow->bitmap, 15, 10, 0), 0u);
    EXPECT_GT(AlphaAt(shadow->alpha, 15, 10), 200);
    EXPECT_EQ(AlphaAt(shadow->alpha, 0, 0), 0);
    // Half-transparent colour: half the opacity.
    Ok("createshadowbrush", {3, 1, double(0x80FFFFFF), 5});
    // The top byte 0x80 is 128 of 255, so even a fully covered pixel stays at about 128, just
    // below the limit.
    EXPECT_LT(AlphaAt(Brush(3)->alpha, 15, 10), 130);

    // A source without mask or alpha channel gives a filled rectangle.
    Ok("createborderbrush", {4, 1, double(0x00FF00), 2});
    EXPECT_EQ(Brush(4)->width, 24);
    EXPECT_EQ(Brush(4)->alpha, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Brush(4)->bitmap, 0, 0, 0), 0x00FF00u);

    // A border of size 0 is refused, and so is a shadow whose target is its own source brush.
    EXPECT_EQ(Call("createborderbrush", {2, 1, 0, 0}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("createshadowbrush", {1, 1, 0, 3}), ERR_WRONGUSAGE);
    // Sizes beyond what a bitmap can hold are refused, never wrapped.
    EXPECT_EQ(Call("createshadowbrush", {5, 1, 0, 2147483000.0}), ERR_BITMAP);
    EXPECT_EQ(Brush(5), nullptr);
}

TEST_F(PictureMake, CopyBrushAndItsErrors) {
    // The mask is asked for so that the copy has one to take over as well.
    Ok("createbrush", {1, 3, 2, 0x0000FF, Options({{"mask", 1}})});
    // Nil as the target number asks for an automatic id, which comes back on the stack as light
    // user data.
    ASSERT_EQ(Call("copybrush", {1, Nil{}}), 0);
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Ok("copybrush", {1, 2});
    ASSERT_NE(Brush(2), nullptr);
    // Different bitmap pointers show that the copy has pixels of its own.
    EXPECT_NE(Brush(2)->bitmap, Brush(1)->bitmap);
    EXPECT_NE(Brush(2)->mask, nullptr);
    EXPECT_EQ(ReadMaskOrPixel(Brush(2)->bitmap, 2, 1, 0), 0x0000FFu);
    EXPECT_EQ(Call("copybrush", {1, 1}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("copybrush", {9, 3}), ERR_FINDBRUSH);
    EXPECT_EQ(Call("copybrush", {1, 2, Options({{"hardware", 0}})}), 0);
}

TEST_F(PictureMake, GradientColourListsAndCentres) {
    // The list may hold from 2 to 64 pairs, so 1 and 65 are tried beside the limits. The same
    // "centerx" of 1.5 is refused for a radial gradient and accepted for a linear one, which has
    // no centre.
    struct Case {
        int style;
        int pairs;
        const char* field;
        double value;
        vcErrorCode code;
    } cases[] = {
        {LINEAR, 1, nullptr, 0, ERR_WRONGUSAGE},
        {LINEAR, 2, nullptr, 0, 0},
        {LINEAR, 64, nullptr, 0, 0},
        {LINEAR, 65, nullptr, 0, ERR_INTERNAL},
        {RADIAL, 2, "centerx", 1.5, ERR_WRONGUSAGE},
        {LINEAR, 2, "centerx", 1.5, 0},
        {RADIAL, 2, "border", -0.1, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("creategradientbgpic", {2, c.style, 0, 0xFFFFFF, 16, 16, 0, Stops(c.pairs, c.field, c.value)}),
                  c.code)
            << c.pairs << " " << (c.field ? c.field : "");
        // The stop count is looked at after a success alone: the first case fails before a picture
        // 2 exists, and Picture would give null.
        if (c.code == 0) {
            EXPECT_EQ(Picture(2)->fill.gradient.stopCount, uint32_t(c.pairs));
        }
    }
    // A colour without its position.
    EXPECT_EQ(Call("creategradientbgpic", {2, LINEAR, 0, 0xFFFFFF, 16, 16, 0, Fields({{"colors", List({5.0})}})}),
              ERR_MISSINGPARAMTR);
    EXPECT_EQ(Call("creategradientbgpic", {2, LINEAR, 0, 0xFFFFFF, 0, 16}), ERR_BADDIMENSIONS);
    EXPECT_EQ(Call("creategradientbgpic", {2, LINEAR, 0, 0xFFFFFF, 16, 16, 0, 5}), ERR_TABEXPECTED);

    // Style 1 is linear at 90 degrees, whatever the angle argument says;
    // rainbow is the same command; the brush form reorders the arguments.
    Ok("createrainbowbgpic", {3, 1, 0xFF0000, 0x0000FF, 8, 8, 45});
    // The command's style 1 is stored as 2, and the 45 passed as the angle gives way to 90.
    EXPECT_EQ(Picture(3)->fill.gradient.style, 2u);
    EXPECT_EQ(Picture(3)->fill.gradient.angle, 90);
    EXPECT_EQ(Picture(3)->kind, uint32_t(BGPICKIND_VECTOR));
    // Here the size comes before the style and colours. Equal pixels show that both commands
    // render the same gradient.
    Ok("creategradientbrush", {4, 8, 8, 1, 0xFF0000, 0x0000FF});
    EXPECT_EQ(Pixels(Brush(4)->bitmap), Pixels(Picture(3)->bitmap));
    // Without a size, the current target's.
    ASSERT_EQ(Call("creategradientbgpic", {Nil{}, LINEAR, 0, 0xFFFFFF}), 0);
    vcBGPic* automatic = nullptr;
    // An automatic id is found by its pointer, with 0 as the number.
    ASSERT_EQ(FindBGPicById(L, {0, GetUserData(L, 1)}, &automatic, 0), 0);
    EXPECT_EQ(automatic->width, 64);
}

TEST_F(PictureMake, ScaleBGPicFromTheBaseAndGradientsRenderedAnew) {
    Ok("createbgpic", {2, 40, 20, 0x102030});
    // A 7 x 3 mark does not halve evenly, so scaling in one step or through the half-size picture
    // can give different edge pixels.
    RectFillBitMap(Picture(2)->baseBitMap, 0, 0, 7, 3, 0xFFFFFF);
    Ok("scalebgpic", {2, "50%", "50%"});
    EXPECT_EQ(Picture(2)->scaledWidth, 20);
    // The percentage is taken of the present size, 50% of 20 being 10, while the pixels still come
    // from the 40 x 20 base.
    Ok("scalebgpic", {2, "50%", "50%"});
    vcBGPic* b = Picture(2);
    EXPECT_EQ(b->width, 10);
    EXPECT_EQ(b->height, 5);
    EXPECT_EQ(b->baseWidth, 40);
    // The quarter is made from the base picture, not from the half.
    vcBitMap* direct = nullptr;
    ASSERT_EQ(ScaleBitMap(b->baseBitMap, nullptr, nullptr, 0, 0, nullptr, 40, 20, 10, 5, 0, nullptr, &direct,
                          nullptr, nullptr),
              0);
    EXPECT_EQ(Pixels(b->bitmap), Pixels(direct));
    // ScaleBitMap handed this bitmap to the test, which has to free it.
    FreeColorBitMap(direct);
    Ok("scalebgpic", {2, 10, 5});  // the size it has: nothing changes
    EXPECT_EQ(Picture(2)->bitmap, b->bitmap);

    // A gradient scaled up is the gradient rendered at the new size.
    Ok("creategradientbgpic", {3, LINEAR, 0x000000, 0xFFFFFF, 8, 8, 0});
    Ok("scalebgpic", {3, 64, 64});
    // A gradient made at 64 x 64 is the yardstick. Stretching the 8 x 8 pixels would show in the
    // comparison.
    Ok("creategradientbgpic", {4, LINEAR, 0x000000, 0xFFFFFF, 64, 64, 0});
    EXPECT_EQ(Pixels(Picture(3)->bitmap), Pixels(Picture(4)->bitmap));

    EXPECT_EQ(Call("scalebgpic", {1, 10, 10}), ERR_FINDBGPIC);
    EXPECT_EQ(Call("scalebgpic", {3, 0, 10}), ERR_BADDIMENSIONS);
    EXPECT_EQ(Call("scalebgpic", {3, "x", 10}), ERR_PERCENTFORMAT);
    // The shown picture keeps its size.
    EXPECT_EQ(Call("scalebgpic", {Pointer{bgpic}, 10, 10}), ERR_SCALEBGPIC);
}

TEST_F(PictureMake, BGPicCommandsCreateCopyConvertAndFree) {
    EXPECT_EQ(Call("createbgpic", {2, 0, 10}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("createtexturedbgpic", {2, 1, 0, 10}), ERR_BADDIMENSIONS);
    EXPECT_EQ(Call("freebgpic", {77}), ERR_FINDBGPIC);
    // The text carries the id of the call just before, so no other command may come between.
    EXPECT_EQ(Message(ERR_FINDBGPIC), "Could not find BGPic 77!");

    // A textured bgpic keeps its own copy of the texture.
    Ok("createbrush", {1, 2, 2, 0xFF0000});
    WritePixelBitMap(Brush(1)->bitmap, 1, 1, 0x00FF00, 0);
    // The texture is red with green at (1, 1), and tiling starts at offset (1, 1). Picture pixel
    // (0, 0) therefore takes the green one, and (1, 0) takes column 2 % 2 = 0 of the same row,
    // which is red.
    Ok("createtexturedbgpic", {2, 1, 6, 4, 1, 1});
    EXPECT_EQ(ReadMaskOrPixel(Picture(2)->bitmap, 0, 0, 0), 0x00FF00u);
    EXPECT_EQ(ReadMaskOrPixel(Picture(2)->bitmap, 1, 0, 0), 0xFF0000u);
    // The brush goes before the scaling, so the new rendering cannot draw on it.
    Ok("freebrush", {1});
    Ok("scalebgpic", {2, 12, 8});
    // The tiles are laid anew at 12 x 8: column (2 + 1) % 2 = 1 and row 1 give green. Enlarging
    // the old pixels would have put the red of (1, 0) here.
    EXPECT_EQ(ReadMaskOrPixel(Picture(2)->bitmap, 2, 0, 0), 0x00FF00u);
    EXPECT_EQ(ReadMaskOrPixel(Picture(2)->bitmap, 11, 7, 0), 0xFF0000u);

    Ok("createbrush", {1, 2, 2, 0xFF0000});
    EXPECT_EQ(Call("createtexturedbrush", {1, 1, 4, 4}), ERR_WRONGUSAGE);
    Ok("createtexturedbrush", {3, 1, 5, 3});
    EXPECT_EQ(Brush(3)->width, 5);

    EXPECT_EQ(Call("copybgpic", {2, 2}), ERR_WRONGUSAGE);
    Ok("copybgpic", {2, 5});
    EXPECT_EQ(Pixels(Picture(5)->bitmap), Pixels(Picture(2)->bitmap));

    // A scaled vector bgpic cannot become a brush; a scaled raster one gives
    // a brush of its scaled size.
    EXPECT_EQ(Call("bgpictobrush", {2, 6}), ERR_TFVBGPICBRUSH);
    Ok("createbgpic", {6, 8, 8, 0x123456});
    Ok("scalebgpic", {6, 4, 2});
    Ok("bgpictobrush", {6, 7});
    EXPECT_EQ(Brush(7)->width, 4);
    EXPECT_EQ(ReadMaskOrPixel(Brush(7)->bitmap, 3, 1, 0), 0x123456u);
    Ok("brushtobgpic", {7, 8});
    EXPECT_EQ(Picture(8)->width, 4);
    EXPECT_EQ(Picture(8)->kind, uint32_t(BGPICKIND_RASTER));
}

TEST_F(PictureMake, DisplayBGPicSwitchesTheDisplaysPicture) {
    // The size differs from the 64 of the fixture's picture, so the display has to change its own
    // size and buffer.
    Ok("createbgpic", {2, 48, 30, 0x00FF00});
    Ok("displaybgpic", {2});
    EXPECT_EQ(display->bgpic, Picture(2));
    EXPECT_EQ(display->width, 48);
    EXPECT_EQ(display->height, 30);
    EXPECT_EQ(ReadMaskOrPixel(display->backgroundBuffer, 47, 29, 0), 0x00FF00u);
    // Showing a picture also makes it the target of later drawing.
    EXPECT_EQ(GetBGPicState()->currentTarget, Picture(2));
    EXPECT_EQ(Call("displaybgpic", {9}), ERR_FINDBGPIC);
    // A failed call leaves the shown picture in place.
    EXPECT_EQ(display->bgpic, Picture(2));
}

TEST_F(PictureMake, SetBrushFromPixelsForPlugins) {
    // Six values for 2 x 2 pixels: a row is 3 long, and its third value is padding that lies
    // outside the brush.
    const uint32_t argb[6] = {0xFF112233, 0x00445566, 0xFF112233, 0, 0, 0};
    vcBrushPixels pixels{argb, 3, 0x112233, BRUSHPIXELS_ALPHA | BRUSHPIXELS_KEY, {}};
    // With number 0 the object is known by the pointer, here just a distinct value and no real
    // address.
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    ASSERT_EQ(SetBrushFromPixels(L, &id, 2, 2, &pixels), 0);
    vcBrush* b = nullptr;
    ASSERT_EQ(FindBrushById(L, id, &b, 0), 0);
    EXPECT_EQ(b->width, 2);
    ASSERT_NE(b->mask, nullptr);
    ASSERT_NE(b->alpha, nullptr);
    // The second pixel has alpha 0 yet keeps its colour 0x445566. The first equals the key colour,
    // which clears it in the mask.
    EXPECT_EQ(AlphaAt(b->alpha, 1, 0), 0);
    EXPECT_EQ(ReadMaskOrPixel(b->bitmap, 1, 0, 0), 0x445566u);
    EXPECT_EQ(ReadMaskOrPixel(b->mask, 0, 0, 1), 0u);
    // Neither pixels nor flags are given, and a brush of the asked size is still made.
    vcBrushPixels empty{};
    id = {4, nullptr};
    ASSERT_EQ(SetBrushFromPixels(L, &id, 5, 1, &empty), 0);
    EXPECT_EQ(Brush(4)->width, 5);
}

}  // namespace
}  // namespace brushtest
