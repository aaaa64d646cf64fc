/*
 * Owns the list of sprites and their frames: lookup, creation, copying, changing and deletion. A
 * sprite holds either arrays of bitmaps, masks and alpha channels or a null-ended list of other
 * sprites whose frames it shows, and those sprites count their users in linkCount. That count
 * blocks flips and scales and makes DeleteSprite take the users along. Frames kept as raw pixels
 * in pending become bitmaps in RestoreSpriteBitMaps. Deletion takes a sprite's screen entries away
 * before its record is freed.
 */
#include "brush/sprite/sprite.h"

#include "brush/sprite/screen_sprites.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "scene/bgpic.h"
#include "scene/layer_sources.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/scale_bitmap.h"
#include "surface/effects/transform_bitmap.h"

namespace {

vcSpriteState spriteState;

// Asks for at least one slot, so a sprite with no frames still gets an array and null can only
// mean a failed allocation.
vcBitMap** AllocFrameArray(int32_t n) {
    return static_cast<vcBitMap**>(AllocHostMem(sizeof(vcBitMap*) * size_t(n > 0 ? n : 1), 1));
}

void FreeFrames(vcSprite* s) {
    FreeFrameSet(s->frameCount, s->bitmaps, s->masks, s->alphas, s->pending);
    s->bitmaps = s->masks = s->alphas = nullptr;
    s->pending = nullptr;
}

// The sprites a linked sprite is made of count it.
void CountLinks(const vcSprite* s, int delta) {
    // A delta of -1 becomes 4294967295 and wraps in the unsigned sum, so 3 turns into 2. A sprite
    // named twice in the list is counted twice.
    for (vcSprite* const* p = s->linked; p && *p; ++p) (*p)->linkCount += uint32_t(delta);
}

// The links are counted down first, while the array and the sprites in it still exist. A linked
// sprite frees just that array, as the frames belong to others.
void FreeSpriteRecord(vcState* L, vcSprite* s) {
    CountLinks(s, -1);
    if (s->linked) FreeHostMem(s->linked);
    else FreeFrames(s);
    FreeObjectDataEntries(L, s->dataList);
    FreeHostMem(s);
}

bool Links(const vcSprite* s, const vcSprite* target) {
    for (vcSprite* const* p = s->linked; p && *p; ++p)
        if (*p == target) return true;
    return false;
}

// Checks shared by FlipSprite and ScaleSprite.
vcErrorCode FindChangeable(vcState* L, vcObjectId id, vcSprite** out) {
    // A sprite on any picture is refused, and so is one on either side of a link: a linked sprite
    // has no frames of its own, and changing a source would change the sprites made of it.
    if (IsSpriteOnAnyScreen(id)) return ERR_MODIFYSPRITE;
    if (vcErrorCode err = FindSpriteById(L, id, out, FIND_MODIFY)) return err;
    if ((*out)->linked || IsSpriteLinked(*out)) return ERR_MODIFYSPRITE2;
    return 0;
}

}  // namespace

vcSpriteState* GetSpriteState() { return &spriteState; }

vcErrorCode FindSpriteById(vcState*, vcObjectId id, vcSprite** out, uint32_t flags) {
    *out = nullptr;
    auto* s = static_cast<vcSprite*>(FindObjectInListIf(&spriteState.spriteList, id, [&](vcObjectHeader* h) {
        return !static_cast<vcSprite*>(h)->deferredDelete || (flags & FIND_DEFERRED);
    }));
    if (!s) return ObjectNotFound(id, ERR_FINDSPRITE);
    // A locked sprite leaves *out null, as the error is returned before it is set.
    if ((flags & FIND_MODIFY) && s->lockCount) return ERR_LOCKEDOBJ;
    *out = s;
    return 0;
}

vcErrorCode AddSprite(vcObjectId* id, int32_t width, int32_t height, void* decoder, uint32_t** pending,
                      vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas, int32_t frameCount,
                      uint32_t keyColor, vcSprite** linked, vcSprite** out) {
    auto* s = static_cast<vcSprite*>(AllocHostMem(sizeof(vcSprite), 1));
    // Nothing has been taken over yet, so after ERR_MEM the arrays are still the caller's to free.
    if (!s) return ERR_MEM;
    if (id->pointer) *id = {0, s};
    SetObjectHeaderId(s, OBJTYPE_SPRITE, id->number, 0);
    s->idPointer = id->pointer;
    s->width = width;
    s->height = height;
    s->decoder = decoder;
    s->pending = pending;
    s->bitmaps = bitmaps;
    s->masks = masks;
    s->alphas = alphas;
    s->frameCount = frameCount;
    s->keyColor = keyColor;
    s->linked = linked;
    CountLinks(s, 1);
    AppendObjectToList(&spriteState.spriteList, s);
    if (out) *out = s;
    return 0;
}

// Outputs are left untouched when n is out of range, so callers set them to null first. In a
// linked sprite n is reduced by each source's count: with sources of 3 and 4 frames, n = 5 becomes
// frame 2 of the second. Recursion lets a source be a linked sprite itself.
void GetSpriteFrame(const vcSprite* s, int32_t n, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    if (n < 0) return;
    if (s->linked) {
        for (vcSprite* const* p = s->linked; *p; ++p) {
            if (n < (*p)->frameCount) return GetSpriteFrame(*p, n, bitmap, mask, alpha);
            n -= (*p)->frameCount;
        }
        return;
    }
    if (n >= s->frameCount) return;
    if (bitmap) *bitmap = s->bitmaps ? s->bitmaps[n] : nullptr;
    if (mask) *mask = s->masks ? s->masks[n] : nullptr;
    if (alpha) *alpha = s->alphas ? s->alphas[n] : nullptr;
}

int IsSpriteLinked(const vcSprite* sprite) { return sprite->linkCount > 0; }

vcErrorCode DeleteSprite(vcState* L, vcObjectId id, int strict) {
    vcSprite* s = nullptr;
    // Without strict a missing sprite is no error, but a locked one still stops the caller from
    // reusing the id.
    if (vcErrorCode err = FindSpriteById(L, id, &s, FIND_MODIFY))
        return (strict || err == ERR_LOCKEDOBJ) ? err : 0;
    if (!s->linked && s->linkCount) {
        // The sprites made of this one go first; each may be locked.
        for (vcObjectHeader* h = spriteState.spriteList.head; h; h = h->next) {
            auto* other = static_cast<vcSprite*>(h);
            if (other->lockCount && Links(other, s)) return ERR_LOCKEDOBJ;
        }
    }
    UnlinkObjectFromList(&spriteState.spriteList, s);
    RemoveSpriteFromScreens(L, s);
    // Each round deletes one linker, whose FreeSpriteRecord lowers this linkCount, until it is 0.
    // The search restarts at the head because the deletion changes the list and may take further
    // sprites along.
    while (!s->linked && s->linkCount) {
        vcSprite* linker = nullptr;
        for (vcObjectHeader* h = spriteState.spriteList.head; h && !linker; h = h->next)
            if (Links(static_cast<vcSprite*>(h), s)) linker = static_cast<vcSprite*>(h);
        if (!linker) break;
        if (vcErrorCode err = DeleteSprite(L, GetObjectHeaderId(linker), 1)) return err;
    }
    FreeSpriteRecord(L, s);
    return 0;
}

void FreeAllSprites(vcState* L) {
    // Linked sprites first, so no link outlives its sprite.
    for (int pass = 0; pass < 2; ++pass) {
        for (vcObjectHeader* h = spriteState.spriteList.head; h;) {
            auto* s = static_cast<vcSprite*>(h);
            // The next node is read before this one is freed. Locks are not consulted here.
            h = h->next;
            if ((pass == 0) != (s->linked != nullptr)) continue;
            UnlinkObjectFromList(&spriteState.spriteList, s);
            RemoveSpriteFromScreens(L, s);
            FreeSpriteRecord(L, s);
        }
    }
}

vcErrorCode CopySprite(vcState* L, vcObjectId sourceId, vcObjectId* dest, vcSprite** out) {
    vcSprite* source = nullptr;
    if (vcErrorCode err = FindSpriteById(L, sourceId, &source, 0)) return err;
    if (!dest->pointer) {
        if (*dest == sourceId) return ERR_WRONGUSAGE;
        if (vcErrorCode err = DeleteSprite(L, *dest, 0)) return err;
        // The delete may have taken the source along if it was made of the old dest sprite, so the
        // earlier pointer cannot be used and the source is looked up again.
        if (vcErrorCode err = FindSpriteById(L, sourceId, &source, 0)) return err;
    }
    vcSprite* copy = nullptr;
    // Added empty, so that fail can hand a half-filled copy to FreeSpriteRecord.
    if (vcErrorCode err = AddSprite(dest, source->width, source->height, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    0, source->keyColor, nullptr, &copy))
        return err;
    auto fail = [&](vcErrorCode err) {
        UnlinkObjectFromList(&spriteState.spriteList, copy);
        FreeSpriteRecord(L, copy);
        return err;
    };
    if (CopyObjectDataEntries(L, source->dataList, &copy->dataList)) return fail(ERR_MEM);
    if (source->linked) {
        size_t n = 0;
        while (source->linked[n]) ++n;
        copy->linked = static_cast<vcSprite**>(AllocHostMem(sizeof(vcSprite*) * (n + 1), 1));
        if (!copy->linked) return fail(ERR_MEM);
        for (size_t i = 0; i < n; ++i) copy->linked[i] = source->linked[i];
        // The copy shares the sources rather than duplicating their pixels, so they must count it
        // too.
        CountLinks(copy, 1);
        copy->frameCount = source->frameCount;
    } else {
        const int32_t n = source->frameCount;
        copy->bitmaps = AllocFrameArray(n);
        copy->masks = AllocFrameArray(n);
        copy->alphas = AllocFrameArray(n);
        copy->pending = static_cast<uint32_t**>(AllocHostMem(sizeof(uint32_t*) * size_t(n > 0 ? n : 1), 1));
        if (!copy->bitmaps || !copy->masks || !copy->alphas || !copy->pending) return fail(ERR_MEM);
        // Set only when all four arrays exist, so a failed allocation is cleaned up with a count
        // of 0.
        copy->frameCount = n;
        for (int32_t i = 0; i < n; ++i) {
            if (!source->bitmaps || !source->bitmaps[i]) continue;
            if (int32_t err = CopyBitMapArea(source->bitmaps[i], source->masks ? source->masks[i] : nullptr,
                                             source->alphas ? source->alphas[i] : nullptr, 0, 0, source->width,
                                             source->height, 0, 0, nullptr, nullptr, &copy->bitmaps[i],
                                             &copy->masks[i], &copy->alphas[i]))
                return fail(err);
        }
    }
    if (out) *out = copy;
    return 0;
}

vcErrorCode FlipSprite(vcState* L, vcObjectId id, int32_t mode) {
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindChangeable(L, id, &s)) return err;
    for (int32_t i = 0; i < s->frameCount; ++i) {
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        GetSpriteFrame(s, i, &bitmap, &mask, &alpha);
        if (!bitmap) continue;
        if (int32_t err = FlipBitMap(bitmap, mask, alpha, s->width, s->height, mode)) return err;
    }
    return 0;
}

vcErrorCode ScaleSprite(vcState* L, vcObjectId id, int32_t width, int32_t height, int32_t smooth) {
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindChangeable(L, id, &s)) return err;
    if (width == s->width && height == s->height) return 0;
    for (int32_t i = 0; i < s->frameCount; ++i) {
        if (!s->bitmaps || !s->bitmaps[i]) continue;
        vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
        vcBitMap* oldMask = s->masks ? s->masks[i] : nullptr;
        vcBitMap* oldAlpha = s->alphas ? s->alphas[i] : nullptr;
        if (int32_t err = ScaleBitMap(s->bitmaps[i], oldMask, oldAlpha, 0, 0, nullptr, s->width, s->height, width,
                                      height, smooth, nullptr, &bitmap, &mask, &alpha))
            return err;
        if (!bitmap) return ERR_MEM;
        // The old frame is freed only once its replacement exists; a mask or alpha channel is
        // replaced only where there was one.
        FreeColorBitMap(s->bitmaps[i]);
        s->bitmaps[i] = bitmap;
        if (oldMask) {
            FreeMask(oldMask);
            s->masks[i] = mask;
        }
        if (oldAlpha) {
            FreeAlphaChannel(oldAlpha);
            s->alphas[i] = alpha;
        }
    }
    // Stored after the loop, as each ScaleBitMap call needs the old size for its source.
    s->width = width;
    s->height = height;
    return 0;
}

// A frame that fails keeps its pixels and the rest go on: if the second of 3 fails, the first and
// third become bitmaps, the pending array stays, and a later call tries just the second.
vcErrorCode RestoreSpriteBitMaps() {
    vcErrorCode first = 0;
    for (vcObjectHeader* h = spriteState.spriteList.head; h; h = h->next) {
        auto* s = static_cast<vcSprite*>(h);
        if (!s->pending) continue;
        for (int32_t i = 0; i < s->frameCount; ++i) {
            if (!s->pending[i]) continue;
            vcBitMap *bitmap = nullptr, *mask = nullptr;
            const vcErrorCode err = CreateBitMapsFromARGB(s->pending[i], s->keyColor, s->width, s->height, s->width,
                                                          0, 0, nullptr, &bitmap, &mask, nullptr);
            if (err) {
                // The pixels stay for another try; the first error is reported.
                if (!first) first = err;
                continue;
            }
            s->bitmaps[i] = bitmap;
            s->masks[i] = mask;
            FreeHostMem(s->pending[i]);
            s->pending[i] = nullptr;
        }
        bool left = false;
        for (int32_t i = 0; i < s->frameCount; ++i) left = left || s->pending[i];
        if (left) continue;
        // No frame is waiting any more, so the array goes, and the null pending makes later calls
        // skip the sprite.
        FreeHostMem(s->pending);
        s->pending = nullptr;
        s->decoder = nullptr;
    }
    return first;
}

namespace {
// On-screen entries show sprite frames through this from start-up on.
[[maybe_unused]] const bool kSpriteSource =
    (GetSpriteSource()->frame =
         [](const void* sprite, int32_t n, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
             // n must be 0-based here, whereas an entry's own frame counts from 1.
             GetSpriteFrame(static_cast<const vcSprite*>(sprite), n, bitmap, mask, alpha);
         },
     true);
}  // namespace
