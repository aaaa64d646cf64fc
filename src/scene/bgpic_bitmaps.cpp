/*
 * Turns pixels and fills into the bitmaps of picture records, and makes them anew when they are
 * missing or in another pixel format. MakeBGPicBitMaps builds one picture, flattening it onto its
 * fill where it is transparent; ReloadBGPics uses it for listed records that have a source but no
 * base bitmap. Conversion makes the replacement picture bitmaps before it frees the old ones and
 * keeps the sharing between a record's triples. Both list walks stop at the first error and leave
 * the records before it done.
 */
#include "scene/bgpic_bitmaps.h"

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/scene_services.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/soft_bitmap.h"

namespace {

// The fill drawn into the bitmap; ERR_WRONGUSAGE without the code that
// draws fills.
vcErrorCode RenderFill(vcBitMap* bitmap, const vcBGPicFill* fill, int32_t width, int32_t height) {
    auto render = GetSceneServices()->renderBackfill;
    return render ? render(bitmap, fill, width, height) : ERR_WRONGUSAGE;
}

// The colour bitmap drawn again in the display's pixel format; a bitmap
// already in it is kept. The old bitmap is left to the caller.
vcErrorCode InDisplayFormat(vcBitMap* bitmap, int32_t width, int32_t height, vcBitMap** out) {
    *out = bitmap;
    // A missing bitmap counts as converted and gives null, so callers need not test for one.
    if (!bitmap || QueryBitMapAttr(bitmap, BITMAPATTR_FORMAT) == GetDefaultPixelFormat()) return 0;
    uint32_t* argb = ReadBitMapARGBRect(bitmap, 0, 0, width, height, 0);
    if (!argb) return ERR_LOCKBMAP;
    // Only the colour bitmap is made. The size does not change, so the record's mask and alpha
    // channel still fit.
    const vcErrorCode err =
        CreateBitMapsFromARGB(argb, NOTRANSPARENCY, width, height, width, 0, 0, nullptr, out, nullptr, nullptr);
    FreeHostMem(argb);
    // Naming the old bitmap again lets the caller see, by comparing pointers, that there is
    // nothing new to free.
    if (err) *out = bitmap;
    return err;
}

// The record's colour bitmaps in the display's format; triples that share
// a bitmap share its replacement.
vcErrorCode ConvertBGPicBitMaps(vcBGPic* b) {
    vcBitMap* base = nullptr;
    if (vcErrorCode err = InDisplayFormat(b->baseBitMap, b->baseWidth, b->baseHeight, &base)) return err;
    auto follow = [&](vcBitMap* bitmap, int32_t width, int32_t height, vcBitMap** out) -> vcErrorCode {
        if (bitmap != b->baseBitMap) return InDisplayFormat(bitmap, width, height, out);
        *out = base;
        return 0;
    };
    vcBitMap *scaled = nullptr, *current = nullptr;
    vcErrorCode err = follow(b->scaledBitMap, b->scaledWidth, b->scaledHeight, &scaled);
    if (!err) {
        // Converting a shared bitmap twice would give two separate ones and lose the sharing that
        // later frees and copies look for.
        if (b->bitmap == b->scaledBitMap) current = scaled;
        else err = follow(b->bitmap, b->width, b->height, &current);
    }
    if (err) {
        // Frees only what was made here: a bitmap equal to the record's own was kept, and a scaled
        // one equal to base is freed once, by the next line. A failed current conversion has left
        // nothing of its own.
        if (scaled != b->scaledBitMap && scaled != base) FreeColorBitMap(scaled);
        if (base != b->baseBitMap) FreeColorBitMap(base);
        return err;
    }
    auto replace = [](vcBitMap*& slot, vcBitMap* made, vcBitMap* keep1, vcBitMap* keep2) {
        if (made == slot) return;
        if (slot != keep1 && slot != keep2) FreeColorBitMap(slot);
        slot = made;
    };
    // Each old bitmap is freed once: by the last slot that held it.
    replace(b->bitmap, current, b->scaledBitMap, b->baseBitMap);
    // With current and scaled both S and base B, all converted, the call above only repoints
    // current because scaled still holds S. This call frees S, and the next one frees B.
    replace(b->scaledBitMap, scaled, b->baseBitMap, nullptr);
    replace(b->baseBitMap, base, nullptr, nullptr);
    // The texture comes last. If it fails, the picture's bitmaps are already converted and the old
    // texture stays in place.
    vcBitMap* texture = nullptr;
    if ((err = InDisplayFormat(b->fill.textureBitMap, b->fill.textureWidth, b->fill.textureHeight, &texture)))
        return err;
    replace(b->fill.textureBitMap, texture, nullptr, nullptr);
    return 0;
}

}  // namespace

vcErrorCode MakeBGPicBitMaps(vcState*, const uint32_t* pixels, const vcBGPicFill* fill, uint32_t keyColor, int32_t width,
                             int32_t height, int32_t rowLength, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    vcBitMap *picture = nullptr, *pictureMask = nullptr;
    // The alpha channel goes in and out: it is freed and cleared once blended into the background,
    // but after an error it still belongs to the caller.
    vcBitMap* pictureAlpha = alpha ? *alpha : nullptr;
    if (pixels) {
        if (vcErrorCode err = CreateBitMapsFromARGB(pixels, keyColor, width, height, rowLength, 0, 0, nullptr,
                                                    &picture, &pictureMask, nullptr))
            return err;
        // No blending is needed without a fill, or when neither mask nor alpha would let it show
        // through. The caller's alpha channel is then left as it is.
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
        if (vcErrorCode err = RenderFill(background, fill, width, height)) {
            FreeColorBitMap(background);
            freePicture();
            return err;
        }
    if (picture) {
        // An alpha channel takes precedence over the key colour's mask. The result is opaque, so
        // neither is kept.
        if (pictureAlpha) BltColorBitMapAlpha(picture, 0, 0, background, 0, 0, width, height, pictureAlpha);
        else BltColorBitMapMasked(picture, 0, 0, background, 0, 0, width, height, pictureMask);
        freePicture();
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
        // A record that has its bitmap needs no work, so calling again after an error skips those
        // already rebuilt.
        if (!b->source || b->baseBitMap) continue;
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = b->baseAlpha;
        const vcImageSourceOps* sources = GetImageSourceOps();
        if (vcErrorCode err = MakeBGPicBitMaps(L, sources->pixels ? sources->pixels(b->source) : nullptr, &b->fill,
                                               b->keyColor,
                                               b->baseWidth, b->baseHeight, b->rowLength, &bitmap, &mask, &alpha))
            return err;
        // With the bitmaps made, a raster picture gives up its source. A vector picture keeps it
        // unless isOwner says yes; without that function it is kept.
        if (!(b->kind == BGPICKIND_VECTOR && !(sources->isOwner && sources->isOwner(b->source)))) {
            if (sources->release) sources->release(b->source);
            b->source = nullptr;
        }
        // The call below sets all sizes to the base size, and the current one is put back after
        // it. A picture with baseWidth 640 and width 800 ends with scaledWidth 640 and width 800.
        const int32_t width = b->width, height = b->height;
        // The null id and clear 0 keep the record's id, layers and entries.
        InitBGPicRecord(b, b->selectedType, b->selectedObject, b->selectedFrame, nullptr, bitmap, mask, alpha,
                        b->baseWidth, b->baseHeight, 0);
        b->width = width;
        b->height = height;
    }
    return 0;
}

vcErrorCode ConvertBGPicsToDisplayFormat() {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next)
        if (vcErrorCode err = ConvertBGPicBitMaps(static_cast<vcBGPic*>(h))) return err;
    return 0;
}
