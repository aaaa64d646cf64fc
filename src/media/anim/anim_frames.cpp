// Frame pictures and delays, anim frames as layers, and frame changes.
#include "media/anim/anim_frames.h"

#include <climits>

#include "brush/display_object.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_frame_set.h"
#include "media/anim/anim_list.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"
#include "scene/shown_object.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// A plane array may be missing as a whole, and reading through here gives a missing array and a
// missing plane the same answer, null. The index itself is not checked, so callers must keep it
// inside the array.
vcBitMap* Entry(vcBitMap** array, int32_t i) { return array ? array[i] : nullptr; }

// Frame i of a disk anim at its stored size.
vcErrorCode DecodeDiskFrame(vcAnim* anim, int32_t i, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    int32_t transparency = 0;
    uint32_t* pixels = LoadAnimDecoderFrame(anim->decoder, i, anim->loadAlpha, &transparency);
    if (!pixels) return ERR_LOADFRAME;
    // An anim loaded with loadTransparency set refuses a frame for which the decoder reports no
    // transparency. The pixels are returned first, and an empty string stands in for a missing
    // file name.
    if (anim->loadTransparency && !transparency) {
        FreeAnimDecoderFrame(anim->decoder, pixels);
        SetErrorString(anim->fileName ? anim->fileName : "");
        return ERR_NOTRANSPARENCY;
    }
    // Without loadAlpha or reported transparency no alpha slot is passed on, so the caller's alpha
    // pointer keeps the null it started with.
    const bool withAlpha = anim->loadAlpha || transparency;
    const vcErrorCode err = CreateBitMapsFromARGB(pixels, anim->transparentColour, anim->storedWidth,
                                                  anim->storedHeight, anim->storedWidth, 0, 0, nullptr, bitmap,
                                                  mask, withAlpha ? alpha : nullptr);
    FreeAnimDecoderFrame(anim->decoder, pixels);
    return err;
}

void FreePictures(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha) {
    if (bitmap) FreeColorBitMap(bitmap);
    if (mask) FreeMask(mask);
    if (alpha) FreeAlphaChannel(alpha);
}

// A black frame of the anim's size with the planes frame 0 has.
vcErrorCode MakeBlankFrame(const vcAnim* a, vcAnimFrameSet* f, int32_t k) {
    vcBitMap* bitmap = AllocColorBitMap(a->width, a->height, 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    f->bitmaps[k] = bitmap;
    RectFillBitMap(bitmap, 0, 0, a->width, a->height, 0);
    if (Entry(a->masks, 0)) {
        if (!(f->masks[k] = AllocMask(bitmap, a->width, a->height, 1, nullptr, 0))) return ERR_ALLOCMASK;
        FillMaskRect(f->masks[k], 0, 0, a->width, a->height, 0);
    }
    if (Entry(a->alphas, 0)) {
        if (!(f->alphas[k] = AllocAlphaChannel(a->width, a->height, 0, nullptr, 0))) return ERR_ALLOCALPHA;
        FillAlphaRect(f->alphas[k], 0, 0, a->width, a->height, 255);
    }
    // -1 means the frame has no delay of its own. For a memory anim GetAnimFrameDelay turns that
    // into 0.
    f->delays[k] = -1;
    return 0;
}

// Only pointers are copied, so the anim and the set name the same pictures until InstallFrames
// drops the old arrays. Nothing here can fail, which lets InsertRemoveAnimFrames call it after its
// last allocation without a way back.
void MoveFrame(vcAnim* a, int32_t from, vcAnimFrameSet* f, int32_t to) {
    f->bitmaps[to] = Entry(a->bitmaps, from);
    f->masks[to] = Entry(a->masks, from);
    f->alphas[to] = Entry(a->alphas, from);
    f->pending[to] = a->pendingFrames ? a->pendingFrames[from] : nullptr;
    f->delays[to] = a->delays ? a->delays[from] : -1;
}

// Reads the old arrays, so it has to run before InstallFrames replaces them. A pending frame goes
// back to the decoder it came from.
void FreeOldFrame(vcAnim* a, int32_t i) {
    FreePictures(Entry(a->bitmaps, i), Entry(a->masks, i), Entry(a->alphas, i));
    if (a->pendingFrames) FreeAnimDecoderFrame(a->decoder, a->pendingFrames[i]);
}

// Installs the new arrays; the old arrays (not their frames) are freed.
void InstallFrames(vcAnim* a, vcAnimFrameSet* f) {
    // By now each old frame was either carried over by MoveFrame or freed by FreeOldFrame, so
    // dropping the old arrays loses no picture.
    FreeHostMem(a->bitmaps);
    FreeHostMem(a->masks);
    FreeHostMem(a->alphas);
    FreeHostMem(a->pendingFrames);
    FreeHostMem(a->delays);
    a->bitmaps = f->bitmaps;
    a->masks = f->masks;
    a->alphas = f->alphas;
    a->pendingFrames = f->pending;
    a->delays = f->delays;
    a->frameCount = f->n;
    // The anim owns the new arrays from here on, so the set must let go of them before it goes out
    // of scope.
    f->Release();
}

}  // namespace

// The outputs are null before the first check, so a bad frame number or a failed decode leaves the
// caller nothing to free. Without copy, ownership depends on fromDisk, and callers such as
// FindShownAnimFrame test that field to know whether they must free the pictures.
vcErrorCode GetAnimFrameBitmaps(vcAnim* anim, int32_t frame, int copy, int noScale, vcBitMap** bitmap,
                                vcBitMap** mask, vcBitMap** alpha) {
    *bitmap = *mask = *alpha = nullptr;
    if (frame < 0 || frame >= anim->frameCount) return ERR_LOADFRAME;
    if (anim->fromDisk) {
        if (!anim->decoder) return ERR_LOADFRAME;
        vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
        if (vcErrorCode err = DecodeDiskFrame(anim, frame, &b, &m, &a)) return err;
        // The sizes differ once ScaleAnimFrames has recorded a new one for a disk anim. A file of
        // 320x200 frames scaled to 640x400 is enlarged at each decode, while noScale still gives
        // 320x200.
        if (!noScale && (anim->width != anim->storedWidth || anim->height != anim->storedHeight)) {
            vcBitMap *sb = nullptr, *sm = nullptr, *sa = nullptr;
            const int32_t err = ScaleBitMap(b, m, a, 0, 0, nullptr, anim->storedWidth, anim->storedHeight,
                                            anim->width, anim->height, anim->smoothScale, nullptr, &sb, &sm, &sa);
            // The decoded originals are finished with whether or not the scaling worked, so they
            // are freed before the error is looked at.
            FreePictures(b, m, a);
            if (err) return err;
            if (!sb) return ERR_BITMAP;
            b = sb, m = sm, a = sa;
        }
        *bitmap = b;
        *mask = m;
        *alpha = a;
        return 0;
    }
    vcBitMap* b = Entry(anim->bitmaps, frame);
    if (!b) return ERR_LOADFRAME;
    vcBitMap* m = Entry(anim->masks, frame);
    vcBitMap* a = Entry(anim->alphas, frame);
    if (!copy) {
        *bitmap = b;
        *mask = m;
        *alpha = a;
        return 0;
    }
    return CopyBitMapArea(b, m, a, 0, 0, anim->width, anim->height, 0, 0, nullptr, nullptr, bitmap, mask, alpha);
}

int32_t GetAnimFrameDelay(const vcAnim* anim, int32_t frame) {
    if (frame < 0 || frame >= anim->frameCount) return 0;
    // A stored 0 is a real delay and is returned as it is; only -1 falls through to the decoder.
    if (anim->delays && anim->delays[frame] != -1) return anim->delays[frame];
    if (anim->fromDisk && anim->decoder) return GetAnimDecoderFrameDelay(anim->decoder, frame);
    return 0;
}

namespace {

// An anim frame as a layer: the layer owns the given pictures (the frame's
// decoded copies) or, without them, reads the frame from the anim. On any
// failure the pictures are freed. 0, ERR_MEM or AddLayer's error.
vcErrorCode AddAnimLayer(vcState* L, const vcObjectId* id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* bitmap,
                         vcBitMap* mask, vcBitMap* alpha, int32_t frame, int32_t frameCount, int32_t delay,
                         int32_t insertPos, uint32_t flags, vcLayer** out) {
    vcImagePlacement* placement = NewImagePlacement(0, 0, x, y, width, height);
    if (!placement) {
        // AddLayer has not been reached yet, so the pictures handed to this function must be freed
        // here.
        FreePictures(bitmap, mask, alpha);
        return ERR_MEM;
    }
    placement->frame = frame;
    placement->playback[0] = frameCount;
    placement->playback[1] = delay;
    return AddLayer(L, OBJTYPE_ANIM, id, x, y, width, height, transform, options, bitmap, mask, alpha, placement,
                    insertPos, flags, out);
}

}  // namespace

vcErrorCode ShowAnimOnDisplay(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t frame, int optionsIndex) {
    return DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = id, .frame = frame, .x = x, .y = y,
                                  .optionsIndex = optionsIndex});
}

vcErrorCode FindShownAnimFrame(vcState* L, vcShownObject* s) {
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, s->id, &anim, s->findFlags)) return err;
    // Checked here so that a bad frame number gives ERR_ANIMFRAME and not the ERR_LOADFRAME of
    // GetAnimFrameBitmaps.
    if (s->frame < 0 || s->frame >= anim->frameCount) return ERR_ANIMFRAME;
    vcBitMap *b = nullptr, *m = nullptr, *a = nullptr;
    if (vcErrorCode err = GetAnimFrameBitmaps(anim, s->frame, 0, 0, &b, &m, &a)) return err;
    // Disk frames are decoded into pictures of this call's own.
    if (anim->fromDisk) s->image.Take(b, m, a);
    else s->image.Lend(b, m, a);
    s->object = anim;
    s->width = s->objW = b->width;
    s->height = s->objH = b->height;
    // The options scale against the anim's own size when its frames differ.
    s->wantW = anim->width;
    s->wantH = anim->height;
    return 0;
}

vcErrorCode AddShownAnimLayer(vcState* L, vcShownObject* s, vcDisplayTransform* t, vcLayerOptions* o,
                              int32_t insertPos, uint32_t flags, vcLayer** outLayer) {
    vcBitMap *b, *m, *a;
    // From here on the pictures are the business of AddAnimLayer, which also frees them when it
    // fails. s->object must already have been set by FindShownAnimFrame, because the frame count
    // and delay are read from it.
    s->image.HandOver(&b, &m, &a);
    const auto* anim = static_cast<const vcAnim*>(s->object);
    return AddAnimLayer(L, &s->id, s->x, s->y, s->width, s->height, t, o, b, m, a, s->frame, anim->frameCount,
                        GetAnimFrameDelay(anim, s->frame), insertPos, flags, outLayer);
}

// Builds the complete new frame set beside the old one and swaps it in at the end, so each error
// return comes before the anim's own frames are touched.
vcErrorCode InsertRemoveAnimFrames(vcState* L, vcObjectId id, int32_t count, int32_t position, int fromLayer) {
    vcAnim* a = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &a, fromLayer ? FIND_DEFERRED : FIND_MODIFY)) return err;
    if (a->fromDisk) return ERR_ANIMDISK;
    // Worked in 64 bits so that sums and negations with extreme arguments cannot overflow before
    // they are checked.
    const int64_t n = a->frameCount, c = count, p = position;
    // At least one frame has to remain: of 5 frames, a count of -4 is accepted and -5 is refused.
    if (c == 0 || c <= -n || p < 0) return ERR_WRONGUSAGE;
    // The whole run to remove must exist. With 5 frames and a count of -2, position 4 gives 4 + 2
    // = 6 and passes, position 5 gives 7 and is refused.
    if (c < 0 && p - c > n + 1) return ERR_WRONGUSAGE;
    // Position n + 1 is allowed for inserting and appends, just as position 0 does.
    if (c > 0 && p > n + 1) return ERR_WRONGUSAGE;
    // More frames than a count can hold are refused like memory.
    if (n + c > INT32_MAX) return ERR_MEM;
    // Turns the position into a 0-based index. With 5 frames, position 0 inserts at index 5, and
    // with a count of -2 it starts removing at index 3, taking the last two frames.
    const int32_t index = int32_t(p > 0 ? p - 1 : c < 0 ? n + c : n);
    vcAnimFrameSet f;
    if (vcErrorCode err = f.Alloc(int32_t(n + c), true)) return err;
    if (c > 0) {
        // The blank frames come first because they can fail; the moves after them cannot.
        for (int32_t k = index; k < index + count; ++k)
            if (vcErrorCode err = MakeBlankFrame(a, &f, k)) return err;
        // Two frames inserted at position 3 of 5 give index 2: old frames 0 and 1 stay, and 2 to 4
        // move to 4 to 6.
        for (int32_t i = 0; i < a->frameCount; ++i) MoveFrame(a, i, &f, i < index ? i : i + count);
    } else {
        // count is negative, so index - count is the end of the removed run, and to advances only
        // for frames that are kept.
        for (int32_t i = 0, to = 0; i < a->frameCount; ++i)
            if (i < index || i >= index - count) MoveFrame(a, i, &f, to++);
        for (int32_t i = index; i < index - count; ++i) FreeOldFrame(a, i);
    }
    InstallFrames(a, &f);
    return 0;
}

// The stored size of a disk anim stays as it is, because the decoder goes on delivering frames of
// that size. A memory anim is scaled into a separate set first and replaced in a second pass that
// cannot fail.
vcErrorCode ScaleAnimFrames(vcAnim* a, int32_t width, int32_t height, int32_t smooth) {
    if (a->fromDisk) {
        a->width = width;
        a->height = height;
        a->smoothScale = smooth;
        return 0;
    }
    vcAnimFrameSet f;
    if (vcErrorCode err = f.Alloc(a->frameCount, false)) return err;
    for (int32_t i = 0; i < a->frameCount; ++i) {
        vcBitMap* bitmap = Entry(a->bitmaps, i);
        if (!bitmap) continue;
        vcBitMap* mask = Entry(a->masks, i);
        vcBitMap* alpha = Entry(a->alphas, i);
        // Mask and alpha results are asked for only where the frame has that plane.
        if (int32_t err = ScaleBitMap(bitmap, mask, alpha, 0, 0, nullptr, a->width, a->height, width, height, smooth,
                                      nullptr, &f.bitmaps[i], mask ? &f.masks[i] : nullptr,
                                      alpha ? &f.alphas[i] : nullptr))
            return err;
        if (!f.bitmaps[i]) return ERR_BITMAP;
    }
    // Every frame scaled: the old pictures go, the new ones come in.
    for (int32_t i = 0; i < a->frameCount; ++i) {
        FreePictures(Entry(a->bitmaps, i), Entry(a->masks, i), Entry(a->alphas, i));
        if (a->bitmaps) a->bitmaps[i] = f.bitmaps[i];
        if (a->masks) a->masks[i] = f.masks[i];
        if (a->alphas) a->alphas[i] = f.alphas[i];
    }
    f.n = 0;  // the pictures are the anim's now; only the arrays go
    // The pictures really have the new size now, so the stored size has to follow, or later code
    // would read them with the wrong dimensions.
    a->width = a->storedWidth = width;
    a->height = a->storedHeight = height;
    a->smoothScale = smooth;
    return 0;
}
