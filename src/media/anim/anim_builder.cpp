/*
 * Builds an anim or a sprite from a picture, a brush, another anim, an opened decoder, a text
 * object or a list of sprites. CreateAnimFromObject picks a routine by source kind, which fills a
 * vcAnimFrameSet with pixels or bitmaps, or collects the sprites to link. The frames then go to
 * AddSprite or MakeAnim, and the set is released only after the new object has taken them, so an
 * early return leaves them with the set. A disk anim skips decoding and keeps the decoder. The
 * preload attribute decides whether decoded frames stay raw pixels or become bitmaps.
 */
#include "media/anim/anim_builder.h"

#include <cstring>

#include "brush/brush.h"
#include "brush/sprite/sprite.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/termination.h"
#include "core/text/strings_bounded.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_frame_set.h"
#include "media/anim/anim_list.h"
#include "media/codecs/image_source.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/plane_blit.h"
#include "text/text_object_find.h"

namespace {

// What the frames of one anim may take at most, and what a frame's records
// cost beside its pixels.
constexpr uint64_t kMostAnimBytes = uint64_t(4) << 30;
// Charged even when no pixels are decoded, which caps a plugin's disk anim at 4 GiB / 1024 =
// 4194304 frames.
constexpr uint64_t kFrameRecordBytes = 1024;

// Collects the sprites whose frames a new sprite will link. The list points at the existing
// sprites and copies nothing; *n becomes the sum of their frame counts, and the size is that of
// the first. On success the caller owns the list; on an error it is freed here and *out stays
// untouched.
vcErrorCode LinkSprites(vcState* L, const vcAnimSource* s, vcSprite*** out, int32_t* n, int32_t* w, int32_t* h) {
    if (s->spriteCount < 1) return ERR_WRONGUSAGE;
    auto** list = static_cast<vcSprite**>(AllocHostMem(sizeof(vcSprite*) * (size_t(s->spriteCount) + 1), 1));
    if (!list) return ERR_MEM;
    *n = 0;
    for (int32_t i = 0; i < s->spriteCount; ++i) {
        vcSprite* sprite = nullptr;
        vcErrorCode err = FindSpriteById(L, s->spriteIds[i], &sprite, 0);
        // A sprite that is itself linked is refused, so links go no deeper than one level.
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
    // This must come before the division below: with frames at 0 and no row length given, *perRow
    // is 0 as well.
    if (s->argumentCount < 7 || s->frameWidth < 1 || s->frameHeight < 1 || s->frames < 1) return ERR_WRONGUSAGE;
    // Rounded up, so a partly filled last row counts: 10 frames at 4 a row need (10 + 3) / 4 = 3
    // rows.
    const int64_t rows = (int64_t(s->frames) + *perRow - 1) / *perRow;
    if (s->x < 0 || s->y < 0) return ERR_NEGCOORDS;
    // Computed in 64 bits because large arguments would overflow 32. The full row length counts
    // even if fewer frames are asked for: 3 frames at 5 a row still need five frame widths.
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

// Gives a new channel that the caller owns, or null when the allocation fails, which FromPicture
// reports as ERR_ALLOCALPHA.
vcBitMap* CopyAlphaRect(vcBitMap* alpha, int32_t x, int32_t y, int32_t w, int32_t h) {
    vcBitMap* out = AllocAlphaChannel(w, h, 0, nullptr, 0);
    if (out) BltAlphaChannelRect(alpha, x, y, out, 0, 0, w, h, 0, 0);
    return out;
}

// A loaded picture: pending pixels while no display exists, else its
// bitmaps. Without a grid the frame takes the picture's bitmaps (*took).
vcErrorCode FromPicture(const vcAnimSource* s, vcAnimFrameSet* frames, int32_t* w, int32_t* h, bool* took) {
    const uint32_t* pixels = s->imageSource ? GetImageSourcePixels(s->imageSource) : nullptr;
    if (!pixels && !s->bitmap) return ERR_WRONGUSAGE;
    if (s->argumentCount <= 3) {
        *w = s->width;
        *h = s->height;
        if (vcErrorCode err = frames->Alloc(1, false)) return err;
        if (pixels) {
            // Pixels are copied out of the image source, but the alpha channel below is taken over
            // as it is, so *took is set on this path too.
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
    if (vcErrorCode err = frames->Alloc(s->frames, false)) return err;
    for (int32_t k = 0; k < s->frames; ++k) {
        // Frames run left to right, then down: with 4 a row, frame 6 is in column 6 % 4 = 2 of row
        // 6 / 4 = 1.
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

// Unlike FromPicture, this copies even when the whole brush becomes one frame, because the brush
// lives on with its own bitmaps.
vcErrorCode FromBrush(vcState* L, const vcAnimSource* s, vcAnimFrameSet* frames, int32_t* w, int32_t* h) {
    vcBrush* brush = nullptr;
    if (vcErrorCode err = FindBrushById(L, s->sourceId, &brush, FIND_HARDWARE)) return err;
    if (s->argumentCount <= 3) {
        *w = brush->width;
        *h = brush->height;
        if (vcErrorCode err = frames->Alloc(1, false)) return err;
        return frames->CopyFrame(0, brush->bitmap, brush->mask, brush->alpha, 0, 0, *w, *h) ? ERR_MEM : 0;
    }
    int32_t perRow = 0;
    if (vcErrorCode err = CheckGrid(s, brush->width, brush->height, &perRow)) return err;
    *w = s->frameWidth;
    *h = s->frameHeight;
    if (vcErrorCode err = frames->Alloc(s->frames, false)) return err;
    for (int32_t k = 0; k < s->frames; ++k) {
        const int32_t x = s->x + (k % perRow) * s->frameWidth, y = s->y + (k / perRow) * s->frameHeight;
        if (vcErrorCode err = frames->CopyFrame(k, brush->bitmap, brush->mask, brush->alpha, x, y, *w, *h))
            return err;
    }
    return 0;
}

vcErrorCode FromAnim(vcState* L, const vcAnimSource* s, vcAnimFrameSet* frames, int32_t* w, int32_t* h) {
    if (s->argumentCount > 3) return ERR_TOOMANYARGS;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, s->sourceId, &anim, 0)) return err;
    *w = anim->width;
    *h = anim->height;
    // The set takes the source's frame count. If a later frame fails, those already fetched stay
    // in the set, which belongs to the caller.
    if (vcErrorCode err = frames->Alloc(anim->frameCount, false)) return err;
    // Copies of a memory anim's frames; a disk anim's frames decoded.
    for (int32_t i = 0; i < anim->frameCount; ++i)
        if (vcErrorCode err = GetAnimFrameBitmaps(anim, i, 1, 0, &frames->bitmaps[i], &frames->masks[i],
                                                  &frames->alphas[i]))
            return err;
    return 0;
}

// A plugin's frame count is its word alone: it buys no more than a sane
// amount of memory, each frame counted with the records that hold it and,
// when every frame is decoded at once, with its pixels.
vcErrorCode CheckPluginFrameCount(const vcAnimSource* s, bool decodedAll) {
    if (s->decoder->kind != ANIMDECODER_PLUGIN) return 0;
    const uint64_t pixels = decodedAll ? uint64_t(s->width) * uint64_t(s->height) * 4u : 0;
    // For 1920 x 1080 decoded at once, a frame costs 8294400 + 1024 bytes, so 517 frames pass and
    // 518 do not.
    if (uint64_t(s->frames) * (pixels + kFrameRecordBytes) <= kMostAnimBytes) return 0;
    SetErrorString(s->fileName ? s->fileName : "");
    return ERR_OPENANIM2;
}

// The frames of an opened anim file: bitmaps, or while no display exists
// the ARGB frames themselves. A sprite gets frames of its own memory
// (it keeps no decoder).
vcErrorCode FromDecoder(const vcAnimSource* s, bool preload, vcAnimFrameSet* frames) {
    const int32_t w = s->width, h = s->height;
    const bool keepsFrames = preload && s->targetKind != ANIMTARGET_SPRITE;
    // Frames kept without a copy remain the decoder's memory, so the set has to know which decoder
    // they came from.
    if (keepsFrames) frames->decoder = s->decoder;
    // The frame count comes from the file: the arrays grow with the frames
    // really decoded.
    for (int32_t i = 0; i < s->frames; ++i) {
        // Checked before each frame so that a long file can be abandoned. A null frame is tested
        // against the signal again, to tell an abort from a decoding failure.
        if (TerminationSignal()) return ERR_USERABORT;
        if (vcErrorCode err = frames->Grow(i + 1)) return err;
        int32_t transparency = 0;
        uint32_t* pixels = LoadAnimDecoderFrame(s->decoder, i, s->loadAlpha, &transparency);
        if (!pixels) return TerminationSignal() ? ERR_USERABORT : ERR_LOADFRAME;
        // Released on every path unless the frame stays pending.
        auto release = [&] { FreeAnimDecoderFrame(s->decoder, pixels); };
        // One frame without the transparency that was asked for fails the whole load.
        if (s->loadTransparency && !transparency) {
            release();
            SetErrorString(s->fileName ? s->fileName : "");
            return ERR_NOTRANSPARENCY;
        }
        // Alpha is built while the pixels are still at hand, and even without loadAlpha when the
        // decoder reports transparency for this frame.
        if (s->loadAlpha || transparency) {
            if (!(frames->alphas[i] = BuildAlphaFromPixels(pixels, w, h, w))) {
                release();
                return ERR_ALLOCALPHA;
            }
        }
        if (keepsFrames) {
            frames->pending[i] = pixels;
            continue;
        }
        if (preload) {
            frames->pending[i] = CopyPixelRect(pixels, w, 0, 0, w, h);
            // Released before the null test, so the decoder's frame is freed whether or not the
            // copy succeeded.
            release();
            if (!frames->pending[i]) return ERR_MEM;
            continue;
        }
        // Frames in host memory become the bitmaps' own pixels without a copy.
        vcErrorCode err = 0;
        if (s->decoder->kind != ANIMDECODER_PLUGIN) {
            // The call gets the address of pixels so that it can take the memory over and clear
            // the pointer. A pointer still set afterwards is released here.
            err = CreateBitMapsFromOwnedARGB(&pixels, s->transparentColour, w, h, w, 0, &frames->bitmaps[i],
                                             &frames->masks[i], nullptr);
            if (pixels) release();
        } else {
            // A plugin's frame is not handed over: the bitmaps are built from it, and it is then
            // released whatever the outcome.
            err = CreateBitMapsFromARGB(pixels, s->transparentColour, w, h, w, 0, 0, nullptr, &frames->bitmaps[i],
                                        &frames->masks[i], nullptr);
            release();
        }
        if (err) return err;
    }
    return 0;
}

vcErrorCode FromTextObject(vcState* L, const vcAnimSource* s, vcAnimFrameSet* frames, int32_t* w, int32_t* h) {
    if (s->argumentCount > 3) return ERR_TOOMANYARGS;
    vcTextObject* o = nullptr;
    if (vcErrorCode err = FindTextObjectById(L, s->sourceId, &o)) return err;
    *w = o->width;
    *h = o->height;
    if (vcErrorCode err = frames->Alloc(1, false)) return err;
    return frames->CopyFrame(0, o->bitmap, o->mask, o->alpha, 0, 0, *w, *h) ? ERR_MEM : 0;
}

// A new anim from the frames; a disk anim gets the decoder instead.
vcErrorCode MakeAnim(const vcAnimSource* s, bool preload, vcAnimFrameSet* frames, int32_t n, int32_t w, int32_t h,
                     vcObjectId* id, vcAnim** made) {
    const bool disk = s->decoder && s->fromDisk;
    // Whatever can fail is allocated before the anim or by AllocAnim itself, so once the anim
    // exists no error can leave it half set up. The array has at least one element even when n is
    // 0.
    auto* delays = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * size_t(n > 0 ? n : 1), 0));
    if (!delays) return ERR_MEM;
    // A disk anim keeps -1 in each entry here; an anim decoded into memory gets the decoder's
    // delays below.
    for (int32_t i = 0; i < n; ++i) delays[i] = -1;
    char* fileName = nullptr;
    if (disk) {
        const size_t length = std::strlen(s->fileName ? s->fileName : "") + 1;
        if (!(fileName = static_cast<char*>(AllocHostMem(length, 0)))) {
            FreeHostMem(delays);
            return ERR_MEM;
        }
        std::memcpy(fileName, s->fileName ? s->fileName : "", length);
    }
    vcAnim* a = nullptr;
    if (vcErrorCode err = AllocAnim(id, w, h, frames->pending, frames->bitmaps, frames->masks, frames->alphas, n,
                                    s->transparentColour, s->loadAlpha, disk ? 1 : 0, s->deinterlace, &a)) {
        FreeHostMem(delays);
        FreeHostMem(fileName);
        return err;
    }
    // The new anim now holds the frames, so the set must let go of them, or both would free them.
    frames->Release();
    a->delays = delays;
    a->loaderKind = uintptr_t(s->loaderKind);
    if (disk) {
        a->fileName = fileName;
        a->decoder = s->decoder;
        a->loadTransparency = s->loadTransparency;
        CopyStringBounded(a->adapter, sizeof a->adapter, s->adapter ? s->adapter : "");
    } else if (s->decoder) {
        for (int32_t i = 0; i < n; ++i) a->delays[i] = GetAnimDecoderFrameDelay(s->decoder, i);
        // The decoder owns the frames that wait for the first display.
        if (preload) a->decoder = s->decoder;
    }
    *made = a;
    return 0;
}

}  // namespace

// Has to agree with the two places in MakeAnim that store the decoder. If this said false for a
// stored one, the caller would close a decoder the anim still uses.
bool AnimKeepsDecoder(const vcAnimSource* s, int preload) {
    if (!s->decoder || s->targetKind == ANIMTARGET_SPRITE) return false;
    return s->fromDisk || preload;
}

vcErrorCode CreateAnimFromObject(vcState* L, const vcAnimSource* s, int* pushed, vcObjectId* madeId) {
    *pushed = 0;
    uint32_t preloadFlag = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preloadFlag, 0u);
    const bool preload = preloadFlag != 0;
    vcAnimFrameSet frames;
    vcSprite** links = nullptr;
    int32_t n = 0, w = 0, h = 0;
    vcErrorCode err = 0;
    bool tookPicture = false;
    // The picture's own planes go back to the caller when the build fails.
    auto giveBack = [&] {
        // Clearing the slots keeps the frame set from freeing planes that the caller still owns.
        // Copied frames belong to the set and need no such care.
        if (!tookPicture) return;
        frames.bitmaps[0] = frames.masks[0] = frames.alphas[0] = nullptr;
    };
    switch (s->sourceKind) {
    case OBJTYPE_BRUSH:
        err = s->hasPicture ? FromPicture(s, &frames, &w, &h, &tookPicture) : FromBrush(L, s, &frames, &w, &h);
        break;
    case OBJTYPE_ANIM:
        if (!s->decoder) {
            err = FromAnim(L, s, &frames, &w, &h);
            break;
        }
        w = s->width;
        h = s->height;
        if (s->frames < 1 || w < 1 || h < 1) return ERR_LOADFRAME;
        // Disk anims stop here: the count comes from the source and no frame is decoded. A sprite
        // cannot read from a decoder later, so it goes on to decode even with fromDisk.
        if (s->fromDisk && s->targetKind != ANIMTARGET_SPRITE) {
            if ((err = CheckPluginFrameCount(s, false))) return err;
            n = s->frames;
            break;
        }
        if ((err = CheckPluginFrameCount(s, true))) return err;
        err = FromDecoder(s, preload, &frames);
        break;
    case OBJTYPE_TEXTOBJECT: err = FromTextObject(L, s, &frames, &w, &h); break;
    case OBJTYPE_SPRITE: err = LinkSprites(L, s, &links, &n, &w, &h); break;
    default: return ERR_WRONGUSAGE;
    }
    if (err) {
        giveBack();
        return err;
    }
    // Sprite lists and disk anims have set their count already; the other sources use the number
    // of frames in the set.
    if (!links && !n) n = frames.n;
    vcObjectId id = s->id;
    vcObjectHeader* made = nullptr;
    if (s->targetKind == ANIMTARGET_SPRITE) {
        vcSprite* sprite = nullptr;
        if (links) {
            err = AddSprite(&id, w, h, nullptr, nullptr, nullptr, nullptr, nullptr, n, s->transparentColour, links,
                            &sprite);
            // The list passes to the new sprite only on success, so a failure frees it here.
            if (err) FreeHostMem(links);
        } else {
            err = AddSprite(&id, w, h, nullptr, frames.pending, frames.bitmaps, frames.masks, frames.alphas, n,
                            s->transparentColour, nullptr, &sprite);
            if (!err) frames.Release();
        }
        made = sprite;
    } else if (s->targetKind == ANIMTARGET_ANIM || s->targetKind == ANIMTARGET_PLAYDISK) {
        if (links) {
            FreeHostMem(links);
            return ERR_WRONGUSAGE;
        }
        vcAnim* anim = nullptr;
        err = MakeAnim(s, preload, &frames, n, w, h, &id, &anim);
        made = anim;
    } else {
        FreeHostMem(links);
        giveBack();
        return 0;
    }
    if (err) {
        giveBack();
        return err;
    }
    if (madeId) *madeId = id;
    if (made->idPointer) *pushed = PushNewObjectId(L, made);
    return 0;
}
