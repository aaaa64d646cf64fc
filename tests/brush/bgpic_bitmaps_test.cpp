#include "brush/bgpic_bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/bitmap/argb_bitmap.h"
#include "display/bitmap/bitmap.h"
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
        vcBitMap* mask = reinterpret_cast<vcBitMap*>(1);
        vcBitMap* alpha = nullptr;
        ASSERT_EQ(MakeBGPicBitMaps(nullptr, pixels.data(), nullptr, c.key, 2, 2, 3, &bitmap, &mask, &alpha), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(mask != nullptr, c.mask);
        EXPECT_EQ(alpha, nullptr) << "no alpha channel handed in, none made";
        uint32_t* argb = ReadBitMapARGBWithMask(bitmap, mask, nullptr, 2, 2);
        ASSERT_NE(argb, nullptr);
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
    EXPECT_EQ(MakeBGPicBitMaps(nullptr, nullptr, nullptr, NOTRANSPARENCY, 2, 2, 2, &bitmap, &mask, &alpha), ERR_BITMAP);
    EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
