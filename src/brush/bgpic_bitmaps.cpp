#include "brush/bgpic_bitmaps.h"

#include "display/bitmap/argb_bitmap.h"

vcErrorCode MakeBGPicBitMaps(vcState*, const uint32_t* pixels, const vcBGPicFill*, uint32_t keyColor, int32_t width,
                             int32_t height, int32_t rowLength, vcBitMap** bitmap, vcBitMap** mask, vcBitMap**) {
    if (!pixels) return ERR_BITMAP;
    vcBitMap* keyMask = nullptr;
    if (vcErrorCode err = CreateBitMapsFromARGB(pixels, keyColor, width, height, rowLength, 0, 0, nullptr, bitmap,
                                                &keyMask, nullptr))
        return err;
    *mask = keyMask;
    return 0;
}
