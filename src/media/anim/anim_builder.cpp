#include "media/anim/anim_builder.h"

#include <cstring>

#include "brush/brush.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/object_ids.h"
#include "display/bitmap/bitmap.h"
#include "display/bitmap/plane_blit.h"
#include "media/anim/anim_list.h"
#include "pixel/effects/copy_bitmap.h"
#include "platform/memory.h"
#include "plugins/image_source.h"
#include "text/text_object_find.h"

namespace {

// The four frame arrays of a build; freed with what they hold unless
// taken over.
struct FrameArrays {
    int32_t n = 0;
    vcBitMap** bitmaps = nullptr;
    vcBitMap** masks = nullptr;
    vcBitMap** alphas = nullptr;
    uint32_t** pending = nullptr;

    vcErrorCode Alloc(int32_t count) {
        n = count;
        const size_t entries = size_t(count > 0 ? count : 1);
        bitmaps = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
        masks = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
        alphas = static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * entries, 1));
        pending = static_cast<uint32_t**>(AllocHostMem(sizeof(uint32_t*) * entries, 1));
        return bitmaps && masks && alphas && pending ? 0 : ERR_MEM;
    }
    void Release() { bitmaps = masks = alphas = nullptr, pending = nullptr; }
    ~FrameArrays() { FreeFrameSet(n, bitmaps, masks, alphas, pending); }
    vcErrorCode CopyFrame(int32_t k, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y,
                          int32_t w, int32_t h) {
        if (!bitmap) return 0;
        return CopyBitMapArea(bitmap, mask, alpha, x, y, w, h, 0, 0, nullptr, nullptr, &bitmaps[k], &masks[k],
                              &alphas[k]);
    }
};

vcErrorCode LinkSprites(vcState* L, const vcAnimSource* s, vcSprite*** out, int32_t* n, int32_t* w, int32_t* h) {
    if (s->spriteCount < 1) return ERR_WRONGUSAGE;
    auto** list = static_cast<vcSprite**>(AllocHostMem(sizeof(vcSprite*) * (size_t(s->spriteCount) + 1), 1));
    if (!list) return ERR_MEM;
    *n = 0;
    for (int32_t i = 0; i < s->spriteCount; ++i) {
        vcSprite* sprite = nullptr;
        vcErrorCode err = FindSpriteById(L, s->spriteIds[i], &sprite, 0);
        if (!err && sprite->linked) err = ERR_SPRITELINK;
        if (!err && i > 0 && (sprite->width != *w || sprite->height != *h)) err = ERR_WRONGSPRITESIZE;
        if (err) {
            FreeHostMem(list);
            return err;
        }
        if (i == 0) *w = sprite->width, *h = sprite->height;
        list[i] = sprite;
        *n += sprite->frameCount;
    }
    *out = list;
    return 0;
}

// The grid's frames per row, after checking it against a source of
// width x height.
vcErrorCode CheckGrid(const vcAnimSource* s, int32_t width, int32_t height, int32_t* perRow) {
    *perRow = s->framesPerRow < 1 ? s->frames : s->framesPerRow;
    if (s->argumentCount < 7 || s->frameWidth < 1 || s->frameHeight < 1 || s->frames < 1) return ERR_WRONGUSAGE;
    const int64_t rows = (int64_t(s->frames) + *perRow - 1) / *perRow;
    if (s->x < 0 || s->y < 0) return ERR_NEGCOORDS;
    if (int64_t(*perRow) * s->frameWidth + s->x > width || rows * s->frameHeight + s->y > height)
        return ERR_BRUSHSIZE;
    return 0;
}

// A new w x h array of the pixels at (x, y) of rows rowPixels long.
uint32_t* CopyPixelRect(const uint32_t* pixels, int32_t rowPixels, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* out = static_cast<uint32_t*>(AllocHostMem(sizeof(uint32_t) * size_t(w) * size_t(h), 0));
    if (!out) return nullptr;
    for (int64_t j = 0; j < h; ++j)
        std::memcpy(out + j * w, pixels + (y + j) * int64_t(rowPixels) + x, sizeof(uint32_t) * size_t(w));
    return out;
}

vcBitMap* CopyAlphaRect(vcBitMap* alpha, int32_t x, int32_t y, int32_t w, int32_t h) {
    vcBitMap* out = AllocAlphaChannel(w, h, 0, nullptr, 0);
    if (out) BltAlphaChannelRect(alpha, x, y, out, 0, 0, w, h, 0, 0);
    return out;
}

// A loaded picture: pending pixels while no display exists, else its
// bitmaps. Without a grid the frame takes the picture's bitmaps (*took).
vcErrorCode FromPicture(const vcAnimSource* s, FrameArrays* frames, int32_t* w, int32_t* h, bool* took) {
    const uint32_t* pixels = s->imageSource ? GetImageSourcePixels(s->imageSource) : nullptr;
    if (!pixels && !s->bitmap) return ERR_WRONGUSAGE;
    if (s->argumentCount <= 3) {
        *w = s->width;
        *h = s->height;
        if (vcErrorCode err = frames->Alloc(1)) return err;
        if (pixels) {
            if (!(frames->pending[0] = CopyPixelRect(pixels, s->rowPixels, 0, 0, *w, *h))) return ERR_MEM;
        } else {
            frames->bitmaps[0] = s->bitmap;
            frames->masks[0] = s->mask;
        }
        frames->alphas[0] = s->alpha;
        *took = true;
        return 0;
    }
    int32_t perRow = 0;
    if (vcErrorCode err = CheckGrid(s, s->width, s->height, &perRow)) return err;
    *w = s->frameWidth;
    *h = s->frameHeight;
    if (vcErrorCode err = frames->Alloc(s->frames)) return err;
    for (int32_t k = 0; k < s->frames; ++k) {
        const int32_t x = s->x + (k % perRow) * s->frameWidth, y = s->y + (k / perRow) * s->frameHeight;
        if (!pixels) {
            if (vcErrorCode err = frames->CopyFrame(k, s->bitmap, s->mask, s->alpha, x, y, *w, *h)) return err;
            continue;
        }
        if (!(frames->pending[k] = CopyPixelRect(pixels, s->rowPixels, x, y, *w, *h))) return ERR_MEM;
        if (s->alpha && !(frames->alphas[k] = CopyAlphaRect(s->alpha, x, y, *w, *h))) return ERR_ALLOCALPHA;
    }
    return 0;
}

vcErrorCode FromBrush(vcState* L, const vcAnimSource* s, FrameArrays* frames, int32_t* w, int32_t* h) {
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, s->sourceId, &brush, FIND_HARDWARE)) return err;
    if (s->argumentCount <= 3) {
        *w = brush->width;
        *h = brush->height;
        if (vcErrorCode err = frames->Alloc(1)) return err;
        return frames->CopyFrame(0, brush->bitmap, brush->mask, brush->alpha, 0, 0, *w, *h) ? ERR_MEM : 0;
    }
    int32_t perRow = 0;
    if (vcErrorCode err = CheckGrid(s, brush->width, brush->height, &perRow)) return err;
    *w = s->frameWidth;
    *h = s->frameHeight;
    if (vcErrorCode err = frames->Alloc(s->frames)) return err;
    for (int32_t k = 0; k < s->frames; ++k) {
        const int32_t x = s->x + (k % perRow) * s->frameWidth, y = s->y + (k / perRow) * s->frameHeight;
        if (vcErrorCode err = frames->CopyFrame(k, brush->bitmap, brush->mask, brush->alpha, x, y, *w, *h))
            return err;
    }
    return 0;
}

vcErrorCode FromAnim(vcState* L, const vcAnimSource* s, FrameArrays* frames, int32_t* w, int32_t* h) {
    if (s->argumentCount > 3) return ERR_TOOMANYARGS;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, s->sourceId, &anim, 0)) return err;
    *w = anim->width;
    *h = anim->height;
    if (vcErrorCode err = frames->Alloc(anim->frameCount)) return err;
    for (int32_t i = 0; i < anim->frameCount; ++i) {
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        if (vcErrorCode err = GetAnimFrameBitmaps(anim, i, 0, 1, &bitmap, &mask, &alpha)) return err;
        if (frames->CopyFrame(i, bitmap, mask, alpha, 0, 0, *w, *h)) return ERR_MEM;
    }
    return 0;
}

vcErrorCode FromTextObject(vcState* L, const vcAnimSource* s, FrameArrays* frames, int32_t* w, int32_t* h) {
    if (s->argumentCount > 3) return ERR_TOOMANYARGS;
    vcTextObjectImage image{};
    if (vcErrorCode err = FindTextObjectById(L, s->sourceId, &image)) return err;
    *w = image.width;
    *h = image.height;
    if (vcErrorCode err = frames->Alloc(1)) return err;
    return frames->CopyFrame(0, image.bitmap, image.mask, image.alpha, 0, 0, *w, *h) ? ERR_MEM : 0;
}

}  // namespace

vcErrorCode CreateAnimFromObject(vcState* L, const vcAnimSource* s, int* pushed) {
    *pushed = 0;
    // Anim targets join with the anim library.
    if (s->targetKind != ANIMTARGET_SPRITE) return ERR_WRONGUSAGE;
    FrameArrays frames;
    vcSprite** links = nullptr;
    int32_t n = 0, w = 0, h = 0;
    vcErrorCode err = 0;
    bool tookPicture = false;
    // The picture's own planes go back to the caller when the build fails.
    auto giveBack = [&] {
        if (!tookPicture) return;
        frames.bitmaps[0] = frames.masks[0] = frames.alphas[0] = nullptr;
    };
    switch (s->sourceKind) {
    case OBJTYPE_BRUSH:
        err = s->hasPicture ? FromPicture(s, &frames, &w, &h, &tookPicture) : FromBrush(L, s, &frames, &w, &h);
        break;
    case OBJTYPE_ANIM: err = FromAnim(L, s, &frames, &w, &h); break;
    case OBJTYPE_TEXTOBJECT: err = FromTextObject(L, s, &frames, &w, &h); break;
    case OBJTYPE_SPRITE: err = LinkSprites(L, s, &links, &n, &w, &h); break;
    default: return ERR_WRONGUSAGE;
    }
    if (err) return err;
    if (!links) n = frames.n;
    vcObjectId id = s->id;
    vcSprite* made = nullptr;
    if (links) {
        err = AddSprite(&id, w, h, nullptr, nullptr, nullptr, nullptr, nullptr, n, s->transparentColour, links, &made);
        if (err) FreeHostMem(links);
    } else {
        err = AddSprite(&id, w, h, nullptr, frames.pending, frames.bitmaps, frames.masks, frames.alphas, n,
                        s->transparentColour, nullptr, &made);
        if (!err) frames.Release();
        else giveBack();
    }
    if (err) return err;
    if (made->idPointer) *pushed = PushNewObjectId(L, made);
    return 0;
}
