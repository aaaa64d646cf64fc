/*
 * Turns picture pixels and an optional fill into the bitmaps of a background picture, at once or
 * later for pictures added without them. MakeBGPicBitMaps returns the picture's own bitmap and
 * mask, or draws it over the rendered fill into a single bitmap. ReloadBGPics runs each listed
 * picture that has a source but no base bitmap through it and stores the result with
 * InitBGPicRecord, so a repeated run skips the finished ones.
 */
#include "brush/bgpic_bitmaps.h"

#include "brush/bgpic.h"
#include "brush/bgpic_create.h"
#include "display/bitmap/argb_bitmap.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/bitmap_blit.h"
#include "plugins/image_source.h"

vcErrorCode MakeBGPicBitMaps(vcState*, const uint32_t* pixels, const vcBGPicFill* fill, uint32_t keyColor, int32_t width,
                             int32_t height, int32_t rowLength, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    vcBitMap *picture = nullptr, *pictureMask = nullptr;
    vcBitMap* pictureAlpha = alpha ? *alpha : nullptr;
    if (pixels) {
        if (vcErrorCode err = CreateBitMapsFromARGB(pixels, keyColor, width, height, rowLength, 0, 0, nullptr,
                                                    &picture, &pictureMask, nullptr))
            return err;
        // An opaque picture would hide its fill completely, so it too is returned as it is. *alpha
        // stays untouched on this path.
        if (!fill || fill->type == FILLNONE || (!pictureMask && !pictureAlpha)) {
            *bitmap = picture;
            *mask = pictureMask;
            return 0;
        }
    }
    auto freePicture = [&] {
        if (picture) FreeColorBitMap(picture);
        if (pictureMask) FreeMask(pictureMask);
    };
    // A transparent picture over its fill, or the fill alone.
    vcBitMap* background = AllocColorBitMap(width, height, 0, nullptr);
    if (!background) {
        freePicture();
        return ERR_BITMAP;
    }
    if (fill && fill->type != FILLNONE)
        if (vcErrorCode err = RenderBackfill(background, fill, width, height)) {
            FreeColorBitMap(background);
            freePicture();
            return err;
        }
    if (picture) {
        // An alpha channel takes precedence over a mask.
        if (pictureAlpha) BltColorBitMapAlpha(picture, 0, 0, background, 0, 0, width, height, pictureAlpha);
        else BltColorBitMapMasked(picture, 0, 0, background, 0, 0, width, height, pictureMask);
        freePicture();
        // The alpha is now part of the drawn pixels; clearing *alpha below keeps the caller from
        // using the freed channel.
        if (pictureAlpha) FreeAlphaChannel(pictureAlpha);
    }
    *bitmap = background;
    *mask = nullptr;
    if (alpha) *alpha = nullptr;
    return 0;
}

vcErrorCode ReloadBGPics(vcState* L) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
        auto* b = static_cast<vcBGPic*>(h);
        if (!b->source || b->baseBitMap) continue;
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = b->baseAlpha;
        if (vcErrorCode err = MakeBGPicBitMaps(L, GetImageSourcePixels(b->source), &b->fill, b->keyColor,
                                               b->baseWidth, b->baseHeight, b->rowLength, &bitmap, &mask, &alpha))
            return err;
        // Only a vector picture for whose source IsImageSourceOwner is false keeps that source.
        if (!(b->kind == BGPICKIND_VECTOR && !IsImageSourceOwner(b->source))) {
            ReleaseImageSource(b->source);
            b->source = nullptr;
        }
        // InitBGPicRecord resets both to the base size, so the current size is saved and put back.
        const int32_t width = b->width, height = b->height;
        InitBGPicRecord(b, b->selectedType, b->selectedObject, b->selectedFrame, nullptr, bitmap, mask, alpha,
                        b->baseWidth, b->baseHeight, 0);
        b->width = width;
        b->height = height;
    }
    return 0;
}
