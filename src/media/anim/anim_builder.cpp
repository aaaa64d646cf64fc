#include "media/anim/anim_builder.h"

#include "brush/brush.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/object_ids.h"
#include "display/bitmap/bitmap.h"
#include "media/anim/anim_list.h"
#include "pixel/effects/copy_bitmap.h"
#include "platform/memory.h"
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
    ~FrameArrays() {
        for (int32_t i = 0; i < n; ++i) {
            if (bitmaps && bitmaps[i]) FreeColorBitMap(bitmaps[i]);
            if (masks && masks[i]) FreeMask(masks[i]);
            if (alphas && alphas[i]) FreeAlphaChannel(alphas[i]);
            if (pending && pending[i]) FreeHostMem(pending[i]);
        }
        FreeHostMem(bitmaps);
        FreeHostMem(masks);
        FreeHostMem(alphas);
        FreeHostMem(pending);
    }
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

vcErrorCode FromBrush(vcState* L, const vcAnimSource* s, FrameArrays* frames, int32_t* w, int32_t* h) {
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, s->sourceId, &brush, FIND_HARDWARE)) return err;
    if (s->argumentCount <= 3) {
        *w = brush->width;
        *h = brush->height;
        if (vcErrorCode err = frames->Alloc(1)) return err;
        return frames->CopyFrame(0, brush->bitmap, brush->mask, brush->alpha, 0, 0, *w, *h) ? ERR_MEM : 0;
    }
    const int32_t perRow = s->framesPerRow < 1 ? s->frames : s->framesPerRow;
    if (s->argumentCount < 7 || s->frameWidth < 1 || s->frameHeight < 1 || s->frames < 1) return ERR_WRONGUSAGE;
    const int64_t rows = (int64_t(s->frames) + perRow - 1) / perRow;
    if (s->x < 0 || s->y < 0) return ERR_NEGCOORDS;
    if (int64_t(perRow) * s->frameWidth + s->x > brush->width || rows * s->frameHeight + s->y > brush->height)
        return ERR_BRUSHSIZE;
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
    switch (s->sourceKind) {
    case OBJTYPE_BRUSH: err = FromBrush(L, s, &frames, &w, &h); break;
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
    }
    if (err) return err;
    if (made->idPointer) *pushed = PushNewObjectId(L, made);
    return 0;
}
