/*
 * Checks how background pictures get their bitmaps, from raw pixels or from a fill, and how
 * existing ones are redrawn when the display's pixel format becomes known. The first test reads
 * the made bitmaps back as ARGB and compares them with the input. The second builds a picture in
 * 32-bit form, switches the shared X11 state to 16-bit and converts the picture list. Both the
 * list and that format are global, so the second test has to empty the one and reset the other
 * before it ends.
 */
#include "scene/bgpic_bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "brush/bgpic_create.h"
#include "core/runtime/memory.h"
#include "display/x11/x11_connection.h"
#include "scene/bgpic.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"

namespace {

// The third value of each row, 0xDEAD and 0xBEEF, is padding. Seeing either in the result would
// mean the row length was ignored in favour of the width.
TEST(MakeBGPicBitMaps, PixelsWithAKeyColourGiveBitmapAndMask) {
    // 2 x 2 in rows of 3; the key colour matches by its low 24 bits.
    const std::vector<uint32_t> pixels = {0xFF112233, 0x00445566, 0xDEAD, 0x80445566, 0xFF778899, 0xBEEF};
    struct Case {
        uint32_t key;
        bool mask;
    };
    for (const Case& c : {Case{NOTRANSPARENCY, false}, Case{0x445566, true}}) {
        vcBitMap* bitmap = nullptr;
        // Starts as a non-null dummy, so the case without a key proves that the function itself
        // writes null here.
        vcBitMap* mask = reinterpret_cast<vcBitMap*>(1);
        vcBitMap* alpha = nullptr;
        ASSERT_EQ(MakeBGPicBitMaps(nullptr, pixels.data(), nullptr, c.key, 2, 2, 3, &bitmap, &mask, &alpha), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(mask != nullptr, c.mask);
        EXPECT_EQ(alpha, nullptr) << "no alpha channel handed in, none made";
        uint32_t* argb = ReadBitMapARGBWithMask(bitmap, mask, nullptr, 2, 2);
        ASSERT_NE(argb, nullptr);
        // With the key, 0x00445566 and 0x80445566 both turn transparent, since their alpha bytes
        // take no part in the match. Without it every pixel reads back opaque: the incoming alpha
        // is not kept.
        const std::vector<uint32_t> expected =
            c.mask ? std::vector<uint32_t>{0xFF112233, 0x00445566, 0x00445566, 0xFF778899}
                   : std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF445566, 0xFF778899};
        EXPECT_EQ(std::vector<uint32_t>(argb, argb + 4), expected);
        // The read-back buffer belongs to the caller, as do the bitmap and the mask.
        FreeHostMem(argb);
        FreeMask(mask);
        FreeColorBitMap(bitmap);
    }
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    // Without pixels the fill alone is rendered; a texture whose brush is
    // gone fails with the lookup's error and leaves nothing.
    vcBGPicFill fill{};
    fill.type = FILLCOLOR;
    fill.color = 0x336699;
    ASSERT_EQ(MakeBGPicBitMaps(nullptr, nullptr, &fill, NOTRANSPARENCY, 2, 2, 2, &bitmap, &mask, &alpha), 0);
    EXPECT_EQ(ReadMaskOrPixel(bitmap, 1, 1, 0), 0x336699u);
    EXPECT_EQ(mask, nullptr);
    FreeColorBitMap(bitmap);
    // Cleared so that the null check after the failing call does not see the freed bitmap of the
    // call before.
    bitmap = nullptr;
    fill.type = FILLTEXTURE;
    // No brush 7 exists here, and the texture has to be looked up by that number.
    fill.textureBrush = {7, nullptr};
    EXPECT_EQ(MakeBGPicBitMaps(nullptr, nullptr, &fill, NOTRANSPARENCY, 2, 2, 2, &bitmap, &mask, &alpha),
              ERR_FINDBRUSH);
    EXPECT_EQ(bitmap, nullptr);
}

TEST(ConvertBGPicsToDisplayFormat, DrawsPicturesMadeBeforeTheFormatAgainInIt) {
    // Made while new bitmaps are 32-bit: a fill picture whose current and
    // scaled bitmaps are one, apart from its base, and with a texture copy.
    vcBGPic* made = nullptr;
    vcBGPicFill fill{};
    fill.type = FILLCOLOR;
    fill.color = 0xFF00FF;
    ASSERT_EQ(CreateFillBGPic({41, nullptr}, &fill, 4, 3, &made), 0);
    // One bitmap fills both roles, so the conversion must notice the sharing; converting each
    // pointer by itself would split them or free the bitmap twice.
    made->scaledBitMap = made->bitmap = AllocColorBitMap(2, 2, 0, nullptr);
    made->scaledWidth = made->width = made->scaledHeight = made->height = 2;
    RectFillBitMap(made->bitmap, 0, 0, 2, 2, 0x0000FF);
    made->fill.textureBitMap = AllocColorBitMap(1, 1, 0, nullptr);
    made->fill.textureWidth = made->fill.textureHeight = 1;
    RectFillBitMap(made->fill.textureBitMap, 0, 0, 1, 1, 0xFFFF00);
    vcBitMap* oldBase = made->baseBitMap;

    // The screen turns out to be 16-bit.
    GetX11ConnectionState()->displayPixelFormat = PIXFMT_NATIVE16;
    vcBGPic* later = nullptr;
    ASSERT_EQ(CreateFillBGPic({42, nullptr}, &fill, 2, 2, &later), 0);
    vcBitMap* laterBitMap = later->bitmap;
    EXPECT_EQ(ConvertBGPicsToDisplayFormat(), 0);
    struct Case {
        const char* what;
        vcBitMap* bitmap;
        uint32_t colour;
    };
    for (const Case& c : {Case{"base", made->baseBitMap, 0xFF00FF}, Case{"scaled", made->scaledBitMap, 0x0000FF},
                          Case{"texture", made->fill.textureBitMap, 0xFFFF00}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QueryBitMapAttr(c.bitmap, BITMAPATTR_FORMAT), PIXFMT_NATIVE16);
        // The mask keeps the top 5, 6 and 5 bits: 0xFF00FF becomes 0xF800F8, 0x0000FF becomes
        // 0x0000F8 and 0xFFFF00 becomes 0xF8FC00.
        EXPECT_EQ(ReadMaskOrPixel(c.bitmap, 0, 0, 0), c.colour & 0xF8FCF8) << "5, 6 and 5 bits of the colour";
    }
    EXPECT_NE(made->baseBitMap, oldBase);
    EXPECT_EQ(made->bitmap, made->scaledBitMap) << "what was shared stays shared";
    EXPECT_EQ(later->bitmap, laterBitMap) << "a picture already in the format is kept";
    FreeAllBGPics(nullptr);
    // Later tests in this process would otherwise make 16-bit bitmaps.
    GetX11ConnectionState()->displayPixelFormat = -1;
}

}  // namespace
