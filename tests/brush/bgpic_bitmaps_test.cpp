/*
 * Checks how MakeBGPicBitMaps turns a pixel array or a fill into a colour bitmap with an optional
 * mask. The pixel rounds are read back through ReadBitMapARGBWithMask, so bitmap and mask are
 * judged together. The fill rounds hand in no pixels, and the null state is enough for both kinds.
 */
#include "brush/bgpic_bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "brush/bgpic.h"
#include "display/bitmap/argb_bitmap.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/bitmap_draw.h"
#include "platform/memory.h"

namespace {

TEST(MakeBGPicBitMaps, PixelsWithAKeyColourGiveBitmapAndMask) {
    // 2 x 2 in rows of 3; the key colour matches by its low 24 bits.
    const std::vector<uint32_t> pixels = {0xFF112233, 0x00445566, 0xDEAD, 0x80445566, 0xFF778899, 0xBEEF};
    struct Case {
        uint32_t key;
        bool mask;
    };
    for (const Case& c : {Case{NOTRANSPARENCY, false}, Case{0x445566, true}}) {
        vcBitMap* bitmap = nullptr;
        // Starts as a non-null dummy, so the round without a key colour passes only if the call
        // itself writes null.
        vcBitMap* mask = reinterpret_cast<vcBitMap*>(1);
        vcBitMap* alpha = nullptr;
        ASSERT_EQ(MakeBGPicBitMaps(nullptr, pixels.data(), nullptr, c.key, 2, 2, 3, &bitmap, &mask, &alpha), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(mask != nullptr, c.mask);
        EXPECT_EQ(alpha, nullptr) << "no alpha channel handed in, none made";
        uint32_t* argb = ReadBitMapARGBWithMask(bitmap, mask, nullptr, 2, 2);
        ASSERT_NE(argb, nullptr);
        // 0x00445566 and 0x80445566 both match the key and read back with alpha 0. Without a mask
        // each pixel reads as opaque, whatever its top byte was.
        const std::vector<uint32_t> expected =
            c.mask ? std::vector<uint32_t>{0xFF112233, 0x00445566, 0x00445566, 0xFF778899}
                   : std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF445566, 0xFF778899};
        EXPECT_EQ(std::vector<uint32_t>(argb, argb + 4), expected);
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
    // Cleared after the free, or the last check would see the stale pointer.
    bitmap = nullptr;
    fill.type = FILLTEXTURE;
    fill.textureBrush = {7, nullptr};
    EXPECT_EQ(MakeBGPicBitMaps(nullptr, nullptr, &fill, NOTRANSPARENCY, 2, 2, 2, &bitmap, &mask, &alpha),
              ERR_FINDBRUSH);
    EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
