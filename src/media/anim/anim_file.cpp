/*
 * Turns the arguments of a loading command into a new anim or sprite. LoadAnimFile reads and
 * checks the arguments, removes an object already under a numbered id and calls LoadObject. That
 * tries OpenAnim first and falls back to OpenPicture when no anim reader takes the file, then
 * describes the result in a vcAnimSource for CreateAnimFromObject. OpenedAnim and Picture own what
 * was opened until LoadObject clears the pointers the new object took, so an error return needs no
 * cleanup of its own.
 */
#include "media/anim/anim_file.h"

#include "brush/brush_load.h"
#include "brush/object_args.h"
#include "brush/sprite/sprite.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/picture_cache.h"
#include "media/anim/anim_builder.h"
#include "media/anim/anim_decoder.h"
#include "media/anim/anim_list.h"
#include "media/codecs/image_source.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

constexpr int32_t MSG_LOADINGANIM = 98, MSG_LOADINGSPRITE = 262;

// The zero defaults matter for PlayAnimDisk, which reads no options table and sets just key and
// fromDisk.
struct LoadOptions : vcPictureFileOptions {
    int32_t fpr = 0, frames = 0;
    int32_t fromDisk = 0, skipLoopFrames = 0, deinterlace = 0;
};

void ReadOptions(vcState* L, int t, LoadOptions* o) {
    ReadPictureFileOptions(L, t, o);
    GetTableFieldInt(L, t, "fpr", &o->fpr, nullptr);
    GetTableFieldInt(L, t, "frames", &o->frames, nullptr);
    GetTableFieldInt(L, t, "fromdisk", &o->fromDisk, nullptr);
    GetTableFieldInt(L, t, "skiploopframes", &o->skipLoopFrames, nullptr);
    GetTableFieldInt(L, t, "deinterlace", &o->deinterlace, nullptr);
}

// Transparency may come from one source: a key colour, the file's own transparency or an alpha
// channel, so each pair is refused. frames together with fromDisk is refused too, because
// LoadObject opens no anim decoder when frames is set and nothing could stay open on disk.
vcErrorCode CheckOptions(LoadOptions* o) {
    // With loadAlpha at 1 the object itself asks for the alpha channel, and OpenPicture then puts
    // no alpha into the cache entry.
    if (o->loadAlpha == 1) o->cacheAlpha = 0;
    const bool keyed = o->key != NOTRANSPARENCY;
    if (o->loadTransparency && keyed) return ERR_WRONGUSAGE;
    if (o->loadAlpha && o->loadTransparency) return ERR_WRONGUSAGE;
    if (o->loadAlpha && keyed) return ERR_MASKNALPHA;
    if (o->frames && o->fromDisk) return ERR_WRONGUSAGE;
    return 0;
}

// The still picture: its pixels while preloading (no display yet), else
// its bitmaps; freed here unless the new object took them.
struct Picture {
    vcImageSource* source = nullptr;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0, rowLength = 0;
    ~Picture() {
        if (source) ReleaseImageSource(source);
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        if (alpha) FreeAlphaChannel(alpha);
    }
};

// Fills p in one of two forms: with preload the pixel source stays open, without it the pixels
// become bitmap and mask and the source is released. It may also change o->key, so the caller has
// to read the key afterwards.
vcErrorCode OpenPicture(const char* file, LoadOptions* o, bool preload, Picture* p) {
    // A cached picture replaces the file altogether, and just while preloading; otherwise
    // cachedLoad is ignored and the file is opened.
    if (preload && o->cachedLoad[0]) {
        intptr_t rowLength = 0, loader = 0;
        if (vcErrorCode err = FindPictureCacheEntry(o->cachedLoad, o->loadAlpha, &p->width, &p->height, &rowLength,
                                                    &p->source, &p->alpha, &loader))
            return err;
        p->rowLength = int32_t(rowLength);
        return 0;
    }
    vcImageOpenRequest request{};
    // An alpha channel wanted for the cache entry has to be requested even when the object does
    // not load one; it is dropped again below.
    const int32_t wantAlpha = preload && o->cacheAlpha && o->cache[0] ? 1 : o->loadAlpha;
    InitPictureRequest(&request, file, o->loader, o->adapter, wantAlpha, o->loadTransparency, 0, 0, 0);
    vcImageOpenResult result{};
    // The anim readers have already passed on the file when this runs, so a file that is no
    // picture either is reported as a failed anim.
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err == ERR_LOADPICTURE2 ? ERR_OPENANIM2 : err;
    p->source = result.source;
    p->alpha = result.alpha;
    p->width = result.width;
    p->height = result.height;
    p->rowLength = result.rowLength;
    // A negative value means the file names no transparent colour; then the key from the script
    // stays. Otherwise the file's colour replaces it.
    if (result.transparentColour >= 0) o->key = uint32_t(result.transparentColour);
    if (preload && o->cache[0]) {
        if (vcErrorCode err = AddPictureCacheEntry(o->cache, p->width, p->height, p->rowLength, p->source,
                                                   o->cacheAlpha ? p->alpha : nullptr, result.loader))
            return err;
        // This channel was loaded for the cache entry alone. Left in p it would reach the new
        // object, though the script did not ask for alpha.
        if (o->cacheAlpha && !o->loadAlpha && p->alpha) {
            FreeAlphaChannel(p->alpha);
            p->alpha = nullptr;
        }
    }
    if (preload) return 0;
    const vcErrorCode err = CreateBitMapsFromARGB(GetImageSourcePixels(p->source), o->key, p->width,
                                                  p->height, p->rowLength, 0, 0, nullptr, &p->bitmap, &p->mask,
                                                  nullptr);
    // Released whether or not the conversion worked, and cleared so that ~Picture does not release
    // it a second time.
    ReleaseImageSource(p->source);
    p->source = nullptr;
    return err;
}

// The opened anim file, closed here unless the new object keeps it.
struct OpenedAnim {
    vcAnimDecoder* decoder = nullptr;
    int32_t width = 0, height = 0, frames = 0, alpha = 0;
    intptr_t loaderKind = 0;
    ~OpenedAnim() { CloseAnimDecoder(decoder); }
};

// The anim file's decoder, or none (*decoder null) for a file no anim
// reader takes, which then loads as a picture.
vcErrorCode OpenAnim(const char* file, const LoadOptions* o, OpenedAnim* a) {
    const vcErrorCode err = OpenAnimDecoder(file, o->loader, o->adapter, o->deinterlace, o->loadTransparency,
                                            &a->decoder, &a->width, &a->height, &a->frames, &a->alpha,
                                            &a->loaderKind);
    // This one error means that no reader took the file, so it becomes success with a null
    // decoder. Others, such as ERR_READ, end the load without trying a picture.
    if (err == ERR_OPENANIM2) return 0;
    if (err) return err;
    if (o->skipLoopFrames && IsIffAnimDecoder(a->decoder)) {
        // Two frames are taken off the end of the count: 10 become 8. Files with fewer than 3 are
        // refused so that at least one frame remains.
        if (a->frames < 3) return ERR_WRONGUSAGE;
        a->frames -= 2;
    }
    // OpenAnimDecoder sets alpha for plugins alone, so loadAlpha on a file taken by a built-in
    // reader ends in ERR_NOALPHA.
    if (o->loadAlpha && !a->alpha) {
        SetErrorString(file);
        return ERR_NOALPHA;
    }
    return 0;
}

vcErrorCode LoadObject(vcState* L, int32_t target, vcObjectId id, const char* file, LoadOptions* o, int* pushed,
                       vcObjectId* madeId) {
    uint32_t preloadFlag = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preloadFlag, 0u);
    const bool preload = preloadFlag != 0;
    OpenedAnim anim;
    // A cached picture needs no file, and a frames option says that the file is a picture to be
    // cut up, so in both cases the anim readers are not asked.
    if (!(preload && o->cachedLoad[0]) && !o->frames)
        if (vcErrorCode err = OpenAnim(file, o, &anim)) return err;
    Picture p;
    if (!anim.decoder)
        if (vcErrorCode err = OpenPicture(file, o, preload, &p)) return err;
    vcAnimSource s{};
    s.targetKind = target;
    s.id = id;
    s.fileName = file;
    // Has to follow OpenPicture, which may have put the file's own transparent colour into o->key.
    s.transparentColour = o->key;
    s.loadAlpha = o->loadAlpha;
    s.loadTransparency = o->loadTransparency;
    s.deinterlace = o->deinterlace;
    s.adapter = o->adapter;
    // Both sizes are needed: a width of 64 with a height of 0 counts as no grid.
    const bool grid = o->width > 0 && o->height > 0;
    s.argumentCount = grid ? 7 : 3;
    s.frameWidth = o->width, s.frameHeight = o->height;
    s.frames = o->frames, s.framesPerRow = o->fpr;
    s.x = o->x, s.y = o->y;
    if (anim.decoder) {
        s.sourceKind = OBJTYPE_ANIM;
        s.decoder = anim.decoder;
        s.fromDisk = o->fromDisk;
        // Replaces o->frames, which is 0 whenever a decoder was opened, with the count that
        // OpenAnim may have cut by two.
        s.frames = anim.frames;
        s.width = anim.width, s.height = anim.height;
        s.loaderKind = anim.loaderKind;
    } else {
        s.sourceKind = OBJTYPE_BRUSH;
        s.hasPicture = 1;
        s.imageSource = p.source;
        s.bitmap = p.bitmap, s.mask = p.mask, s.alpha = p.alpha;
        s.width = p.width, s.height = p.height, s.rowPixels = p.rowLength;
    }
    if (vcErrorCode err = CreateAnimFromObject(L, &s, pushed, madeId)) return err;
    // A decoder the object does not keep stays in anim and is closed on return. With a grid the
    // picture's planes were just the material for the frames, so ~Picture frees them.
    if (AnimKeepsDecoder(&s, preload)) anim.decoder = nullptr;
    // Without a grid the object took the picture's planes.
    if (!grid) p.bitmap = p.mask = p.alpha = nullptr;
    return 0;
}

}  // namespace

vcErrorCode LoadAnimFile(vcState* L, int32_t target, int* pushed, vcObjectId* madeId) {
    *pushed = 0;
    LoadOptions o;
    // A non-null pointer stands for an automatic id, as the test before the deletion shows;
    // PlayAnimDisk keeps this value.
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    const char* file = nullptr;
    if (target == ANIMTARGET_PLAYDISK) {
        file = CheckFileNameArg(L, 1, 0, nullptr);
        if (GetStackTop(L) >= 6 && GetValueType(L, 6) != VMT_NIL) o.key = ToUInt32Saturated(CheckNumber(L, 6));
        o.fromDisk = 1;
    } else {
        CheckArgCount(L, 2, 3, 0, 0);
        id = CheckNewObjectId(L, 1);
        file = CheckFileNameArg(L, 2, 0, nullptr);
        if (GetStackTop(L) >= 3) {
            if (GetValueType(L, 3) == VMT_TABLE) ReadOptions(L, 3, &o);
            else o.key = ToUInt32Saturated(CheckNumber(L, 3));
        }
    }
    if (vcErrorCode err = CheckOptions(&o)) return err;
    // Checked like LoadAnim's, but only LoadAnim uses them.
    if (target == ANIMTARGET_SPRITE) o.fromDisk = o.skipLoopFrames = o.deinterlace = 0;
    if (target == ANIMTARGET_PLAYDISK) return LoadObject(L, target, id, file, &o, pushed, madeId);
    // The old object goes after the argument checks but before the load, so a load that fails
    // leaves the id empty.
    if (!id.pointer) {
        const vcErrorCode err = target == ANIMTARGET_SPRITE ? DeleteSprite(L, id, 0) : DeleteAnim(L, id, 0);
        if (err) return err;
    }
    PrintFileMessage(GetMessageText(target == ANIMTARGET_SPRITE ? MSG_LOADINGSPRITE : MSG_LOADINGANIM), file, 1);
    // The error is held until the progress line opened above has been finished as done or failed.
    const vcErrorCode err = LoadObject(L, target, id, file, &o, pushed, madeId);
    if (err) PrintProgressFailed();
    else PrintProgressDone();
    return err;
}
