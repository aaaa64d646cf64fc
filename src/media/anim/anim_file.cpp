#include "media/anim/anim_file.h"

#include "brush/brush_load.h"
#include "brush/object_args.h"
#include "brush/sprite/sprite.h"
#include "core/applet/linked_files.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/bitmap/argb_bitmap.h"
#include "display/bitmap/bitmap.h"
#include "display/graphics/picture_cache.h"
#include "media/anim/anim_builder.h"
#include "platform/memory.h"
#include "plugins/image_source.h"

namespace {

constexpr int32_t MSG_LOADINGANIM = 98, MSG_LOADINGSPRITE = 262;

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

vcErrorCode CheckOptions(LoadOptions* o) {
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

vcErrorCode OpenPicture(const char* file, LoadOptions* o, bool preload, Picture* p) {
    if (preload && o->cachedLoad[0]) {
        intptr_t rowLength = 0, loader = 0;
        if (vcErrorCode err = FindPictureCacheEntry(o->cachedLoad, o->loadAlpha, &p->width, &p->height, &rowLength,
                                                    &p->source, &p->alpha, &loader))
            return err;
        p->rowLength = int32_t(rowLength);
        return 0;
    }
    // Anim files need the anim decoders; every file is read as a picture.
    vcImageOpenRequest request{};
    const int32_t wantAlpha = preload && o->cacheAlpha && o->cache[0] ? 1 : o->loadAlpha;
    InitPictureRequest(&request, file, o->loader, o->adapter, wantAlpha, o->loadTransparency, 0, 0, 0);
    vcImageOpenResult result{};
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err == ERR_LOADPICTURE2 ? ERR_OPENANIM2 : err;
    FreeHostMem(result.palette);
    p->source = result.source;
    p->alpha = result.alpha;
    p->width = result.width;
    p->height = result.height;
    p->rowLength = result.rowLength;
    if (result.transparentColour >= 0) o->key = uint32_t(result.transparentColour);
    if (preload && o->cache[0]) {
        if (vcErrorCode err = AddPictureCacheEntry(o->cache, p->width, p->height, p->rowLength, p->source,
                                                   o->cacheAlpha ? p->alpha : nullptr, result.loader))
            return err;
        if (o->cacheAlpha && !o->loadAlpha && p->alpha) {
            FreeAlphaChannel(p->alpha);
            p->alpha = nullptr;
        }
    }
    if (preload) return 0;
    const vcErrorCode err = CreateBitMapsFromARGB(GetImageSourcePixels(p->source), o->key, p->width,
                                                  p->height, p->rowLength, 0, 0, nullptr, &p->bitmap, &p->mask,
                                                  nullptr);
    ReleaseImageSource(p->source);
    p->source = nullptr;
    return err;
}

vcErrorCode LoadPicture(vcState* L, int32_t target, vcObjectId id, const char* file, LoadOptions* o, int* pushed) {
    uint32_t preloadFlag = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preloadFlag, 0u);
    const bool preload = preloadFlag != 0;
    Picture p;
    if (vcErrorCode err = OpenPicture(file, o, preload, &p)) return err;
    vcAnimSource s{};
    s.sourceKind = 3;
    s.targetKind = target;
    s.id = id;
    s.hasPicture = 1;
    s.imageSource = p.source;
    s.bitmap = p.bitmap, s.mask = p.mask, s.alpha = p.alpha;
    s.width = p.width, s.height = p.height, s.rowPixels = p.rowLength;
    const bool grid = o->width > 0 && o->height > 0;
    s.argumentCount = grid ? 7 : 3;
    s.frameWidth = o->width, s.frameHeight = o->height;
    s.frames = o->frames, s.framesPerRow = o->fpr;
    s.x = o->x, s.y = o->y;
    s.transparentColour = o->key;
    if (vcErrorCode err = CreateAnimFromObject(L, &s, pushed)) return err;
    // Without a grid the object took the picture's planes.
    if (!grid) p.bitmap = p.mask = p.alpha = nullptr;
    return 0;
}

}  // namespace

vcErrorCode LoadAnimFile(vcState* L, int32_t target, int* pushed) {
    *pushed = 0;
    CheckArgCount(L, 2, 3, 0, 0);
    const vcObjectId id = CheckNewObjectId(L, 1);
    const char* file = CheckFileNameArg(L, 2, 0, nullptr);
    LoadOptions o;
    if (GetStackTop(L) >= 3) {
        if (GetValueType(L, 3) == VMT_TABLE) ReadOptions(L, 3, &o);
        else o.key = ToUInt32Saturated(CheckNumber(L, 3));
    }
    if (vcErrorCode err = CheckOptions(&o)) return err;
    // Anims are loaded by the anim library.
    if (target != ANIMTARGET_SPRITE) return ERR_WRONGUSAGE;
    if (!id.pointer)
        if (vcErrorCode err = DeleteSprite(L, id, 0)) return err;
    PrintFileMessage(GetMessageText(target == ANIMTARGET_SPRITE ? MSG_LOADINGSPRITE : MSG_LOADINGANIM), file, 1);
    const vcErrorCode err = LoadPicture(L, target, id, file, &o, pushed);
    if (err) PrintProgressFailed();
    else PrintProgressDone();
    return err;
}
