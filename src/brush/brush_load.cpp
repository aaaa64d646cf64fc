/*
 * Loads a picture file, or an entry of the picture cache, and makes a brush of it. The command
 * reads its arguments into LoadOptions, and LoadBrushCore opens the picture, checks the wanted
 * area and creates the brush. With the preload attribute set the brush only gets the decoded
 * source and a pending rectangle, and its bitmaps are made later by ConvertHardwareBrushes.
 * Otherwise the pixels are cropped and turned into bitmaps at once. Until AddBrush succeeds, the
 * local Picture owns the source and alpha channel, and error paths must free them.
 */
#include "brush/brush_load.h"

#include <cstring>

#include "brush/brush.h"
#include "brush/brush_hardware.h"
#include "brush/object_args.h"
#include "core/applet/linked_files.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "core/runtime/table_fields.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/picture_cache.h"
#include "media/codecs/image_source.h"
#include "surface/adapter_bitmap.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

struct LoadOptions : vcPictureFileOptions {
    int32_t globalAlpha = -1;  // none
    int32_t hardware = 0, smooth = 0;
    int32_t scaleWidth = 0, scaleHeight = 0;
    // These two are not table keys: ReadOptions leaves them alone, and they are set only by the
    // fourth and fifth arguments of the command.
    int32_t penColour = -1, builtinMode = 0;
    vcObjectId display{};
};

void ReadOptions(vcState* L, int t, LoadOptions* o) {
    ReadPictureFileOptions(L, t, o);
    GetTableFieldInt(L, t, "globalalpha", &o->globalAlpha, nullptr);
    GetTableFieldInt(L, t, "hardware", &o->hardware, nullptr);
    GetTableFieldPercent(L, t, "scalewidth", 1, &o->scaleWidth, nullptr);
    GetTableFieldPercent(L, t, "scaleheight", 1, &o->scaleHeight, nullptr);
    GetTableFieldInt(L, t, "smoothscale", &o->smooth, nullptr);
    GetTableFieldObjectId(L, t, "display", &o->display, nullptr);
}

// What the picture became: pixels with their size, alpha channel and the
// source they live in.
struct Picture {
    // There is no destructor, so a return that drops the picture has to call Free first. Free
    // clears both pointers, which makes a second call do nothing.
    vcImageSource* source = nullptr;
    vcBitMap* alpha = nullptr;
    int32_t width = 0, height = 0, rowLength = 0;
    int32_t vector = 0;
    // Negative means that the picture named no transparent colour. Pictures from the cache keep
    // this default.
    int32_t transparent = -1;
    intptr_t loader = 0;
    void Free() {
        if (alpha) FreeAlphaChannel(alpha);
        if (source) ReleaseImageSource(source);
        alpha = nullptr;
        source = nullptr;
    }
};

vcErrorCode OpenPicture(const char* file, const LoadOptions& o, Picture* p) {
    vcImageOpenRequest request{};
    InitPictureRequest(&request, file, o.loader, o.adapter, o.loadAlpha, o.loadTransparency, o.scaleWidth,
                       o.scaleHeight, o.smooth);
    // Set after InitPictureRequest, which puts its own -1 into penColour and would overwrite an
    // earlier value.
    request.penColour = o.penColour;
    request.builtinMode = o.builtinMode;
    vcImageOpenResult result{};
    // On an error the Picture is still empty, so the caller has nothing to free.
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err;
    p->source = result.source;
    p->alpha = result.alpha;
    p->width = result.width;
    p->height = result.height;
    p->rowLength = result.rowLength;
    p->vector = result.scalable;
    p->transparent = result.transparentColour;
    p->loader = result.loader;
    return 0;
}

// Every alpha value scaled by the level, or a new channel of it. Without
// memory for a new channel: ERR_ALLOCALPHA.
vcErrorCode ApplyGlobalAlpha(Picture* p, int32_t level) {
    if (level < 0) level = 0;
    if (level > 255) level = 255;
    if (!p->alpha) {
        if (!(p->alpha = AllocAlphaChannel(p->width, p->height, 0, nullptr, 0))) return ERR_ALLOCALPHA;
        // A picture without alpha counts as fully opaque, so the level itself becomes the value of
        // each pixel.
        FillAlphaRect(p->alpha, 0, 0, p->width, p->height, uint8_t(level));
        return 0;
    }
    auto* plane = reinterpret_cast<uint8_t*>(QueryBitMapAttr(p->alpha, BITMAPATTR_ALPHAPIXELS));
    const int64_t row = QueryBitMapAttr(p->alpha, BITMAPATTR_ALPHAROWBYTES);
    // The product is divided as whole numbers and rounds down: a value of 200 at level 128 gives
    // 25600 / 255, stored as 100. Level 255 leaves every value as it was. Rows are stepped by the
    // channel's own row length, which need not equal the width.
    for (int64_t y = 0; y < p->height; ++y)
        for (int64_t x = 0; x < p->width; ++x) plane[y * row + x] = uint8_t(plane[y * row + x] * level / 255);
    return 0;
}

vcErrorCode LoadBrushCore(vcObjectId* id, const char* file, LoadOptions& o, vcBrush** out) {
    // The option conflicts are tested before anything is opened, so these returns have nothing to
    // free.
    if (o.loadAlpha && o.loadTransparency) return ERR_WRONGUSAGE;
    if (o.loadTransparency && o.key != NOTRANSPARENCY) return ERR_WRONGUSAGE;
    if (o.loadAlpha == 1) o.cacheAlpha = 0;
    uint32_t preload = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preload, 0u);
    // Decides between the two ways through the function. The cache options are looked at only in
    // the deferred case; without it cache and cachedload have no effect and the file is opened as
    // usual.
    const bool deferred = preload != 0;
    if (deferred && (o.loadAlpha || o.globalAlpha >= 0) && o.key != NOTRANSPARENCY) return ERR_MASKNALPHA;
    Picture p;
    // A cached entry replaces opening the file altogether, so the file name is not used on this
    // path.
    if (deferred && o.cachedLoad[0]) {
        intptr_t rowLength = 0, loader = 0;
        if (vcErrorCode err = FindPictureCacheEntry(o.cachedLoad, o.loadAlpha || o.cacheAlpha, &p.width, &p.height,
                                                    &rowLength, &p.source, &p.alpha, &loader))
            return err;
        p.rowLength = int32_t(rowLength);
        p.loader = loader;
    } else {
        // Storing alpha in the cache needs a decoded channel, so the open request has to ask for
        // one.
        if (deferred && o.cacheAlpha && o.cache[0]) o.loadAlpha = 1;
        if (vcErrorCode err = OpenPicture(file, o, &p)) return err;
        // A colour key given by the script is dropped for vector pictures.
        if (p.vector) o.key = NOTRANSPARENCY;
        if (deferred && o.cache[0]) {
            if (vcErrorCode err = AddPictureCacheEntry(o.cache, p.width, p.height, p.rowLength, p.source,
                                                       o.cacheAlpha ? p.alpha : nullptr, p.loader)) {
                p.Free();
                return err;
            }
            if (o.cacheAlpha && !o.loadAlpha && p.alpha) {
                FreeAlphaChannel(p.alpha);
                p.alpha = nullptr;
            }
        }
    }
    // From here on each failure goes through this helper. It frees whatever the Picture holds at
    // that moment, so a pointer whose object was released or handed over must be cleared or
    // replaced in it first.
    auto fail = [&](vcErrorCode err) {
        p.Free();
        return err;
    };
    if (o.globalAlpha >= 0)
        if (vcErrorCode err = ApplyGlobalAlpha(&p, o.globalAlpha)) return fail(err);
    // Zero means the full picture size, which is then cut to what remains: in a picture 100 wide,
    // x 30 and no width first gives 100, then 70. Because x is already known to be below the
    // picture width, at least one pixel is left. The sums use 64 bits so that a huge width cannot
    // wrap round.
    if (o.width == 0) o.width = p.width;
    if (o.height == 0) o.height = p.height;
    if (o.x < 0 || o.y < 0) return fail(ERR_NEGCOORDS);
    if (o.x >= p.width || o.y >= p.height) return fail(ERR_COORDSRANGE);
    if (o.width < 1 || o.height < 1) return fail(ERR_BADDIMENSIONS);
    if (int64_t(o.x) + o.width > p.width) o.width = p.width - o.x;
    if (int64_t(o.y) + o.height > p.height) o.height = p.height - o.y;
    // Vector pictures cannot be cropped. An x of 10 is enough to fail, since the width has just
    // been cut below the full one.
    if (p.vector && (o.width != p.width || o.height != p.height)) return fail(ERR_BRUSHTYPE);
    uint32_t key = o.key;
    // A transparent colour reported by the picture wins over the one given in the options.
    if (p.transparent >= 0) key = uint32_t(p.transparent);

    vcBitMap *bitmap = nullptr, *mask = nullptr;
    vcDisplay* display = nullptr;
    int32_t width = p.width, height = p.height, rowLength = p.rowLength;
    int32_t kind = p.vector ? BRUSHKIND_VECTOR : BRUSHKIND_BITMAP;
    uint32_t extras = 0;
    // A wish for hardware is dropped without an error when the adapter has no video bitmaps, and
    // the brush is built in software.
    int hardware = o.hardware && QueryAdapterCaps(ADAPTERCAP_VIDEOBITMAPS);
    if (!deferred) {
        uint32_t* pixels = nullptr;
        vcBitMap* alpha = nullptr;
        if (vcErrorCode err = CropPixelArray(GetImageSourcePixels(p.source), p.alpha, o.x, o.y, o.width, o.height,
                                             p.rowLength, p.height, &pixels, &alpha))
            return fail(err);
        const bool cut = pixels != GetImageSourcePixels(p.source);
        // The crop copied what it needed, so the source can go. Clearing p.source and storing the
        // new channel in p.alpha keeps the failure helper from touching freed objects. The copy is
        // packed, hence the new row length.
        if (cut) {
            ReleaseImageSource(p.source);
            p.source = nullptr;
            if (alpha != p.alpha && p.alpha) FreeAlphaChannel(p.alpha);
            p.alpha = alpha;
            rowLength = o.width;
        }
        width = o.width;
        height = o.height;
        if (hardware) {
            if (vcErrorCode err = GetDisplayForBitMaps(o.display, &display)) {
                // The cut block is not part of the Picture, so the helper would not free it.
                if (cut) FreeHostMem(pixels);
                return fail(err);
            }
            extras = (key != NOTRANSPARENCY ? BRUSHHW_MASK : 0u) | (p.alpha ? BRUSHHW_ALPHA : 0u);
        }
        // A block of our own (the cut, or the words the source decoded and
        // lets go of) becomes the colour bitmap's pixels rather than a copy.
        uint32_t* owned = cut ? pixels : nullptr;
        // Pixels are taken from the source only if nothing was cropped. A vector brush has to keep
        // its source, and a hardware brush copies into video memory instead.
        if (!owned && !hardware && kind != BRUSHKIND_VECTOR && CanTakeColorPixels(width, rowLength))
            owned = TakeImageSourcePixels(p.source);
        vcBitMap* handed = p.alpha;
        const vcErrorCode made =
            owned && !hardware
                ? CreateBitMapsFromOwnedARGB(&owned, key, width, height, rowLength, 0, &bitmap, &mask, nullptr)
                : CreateBitMapsFromARGB(pixels, key, width, height, rowLength, hardware, o.smooth ? 16u : 0u,
                                        display, &bitmap, &mask, hardware ? &handed : nullptr);
        // Frees the block that is still held: creation through owned gets the pointer's address
        // and can clear it, while a hardware bitmap only read the cut.
        FreeHostMem(owned);
        if (made) return fail(made);
        // A video bitmap took the alpha channel into itself.
        if (hardware) p.alpha = handed;
        if (IsAdapterVideoBitMap(bitmap) && kind == BRUSHKIND_VECTOR) kind = BRUSHKIND_BITMAP;
        if (kind != BRUSHKIND_VECTOR && p.source) {
            ReleaseImageSource(p.source);
            p.source = nullptr;
        }
    }
    const vcObjectId displayId = display ? GetObjectHeaderId(display) : vcObjectId{};
    vcBrush* b = nullptr;
    if (vcErrorCode err = AddBrush(id, kind, width, height, rowLength, 0, p.source, bitmap, key, mask, p.alpha,
                                   display ? &displayId : nullptr, &b)) {
        // Without a brush nobody owns the new bitmap and mask, so they are freed here, and the
        // helper takes care of the alpha channel and source.
        if (bitmap) FreeColorBitMap(bitmap);
        if (mask) FreeMask(mask);
        return fail(err);
    }
    b->smoothScale = uint32_t(o.smooth != 0);
    b->hardwareExtras = extras;
    b->hardware = uint32_t(hardware);
    b->loader = reinterpret_cast<void*>(p.loader);
    b->display = display;
    // The adapter was asked for a video bitmap but gave an ordinary one, so the brush must not
    // stay marked as hardware.
    if (!deferred && b->hardware && !IsAdapterVideoBitMap(bitmap)) {
        b->hardware = b->hardwareExtras = 0;
        b->displayId = {};
        b->display = nullptr;
    }
    if (kind == BRUSHKIND_VECTOR && (o.scaleWidth || o.scaleHeight)) b->transformed = 1;
    if (deferred) {
        // The brush carries the size of the whole picture until ConvertHardwareBrushes applies
        // this rectangle and replaces it with the cropped size.
        b->pendingRect[0] = o.x;
        b->pendingRect[1] = o.y;
        b->pendingRect[2] = o.width;
        b->pendingRect[3] = o.height;
        // Stores the wish itself and not the adapter's answer from above, because the adapter is
        // asked again when the bitmaps are made.
        if (o.hardware) {
            b->hardware = 1;
            b->displayId = o.display;
        }
    }
    *out = b;
    return 0;
}

}  // namespace

// Reads the keys that are not specific to brushes; ReadOptions calls it first and adds its own.
// The string fields are arrays inside the struct, and sizeof gives the room in them, so turning
// one into a pointer would break its limit.
void ReadPictureFileOptions(vcState* L, int t, vcPictureFileOptions* o) {
    GetTableFieldUInt(L, t, "transparency", &o->key, nullptr);
    GetTableFieldInt(L, t, "loadalpha", &o->loadAlpha, nullptr);
    GetTableFieldInt(L, t, "loadtransparency", &o->loadTransparency, nullptr);
    GetTableFieldInt(L, t, "x", &o->x, nullptr);
    GetTableFieldInt(L, t, "y", &o->y, nullptr);
    GetTableFieldInt(L, t, "width", &o->width, nullptr);
    GetTableFieldInt(L, t, "height", &o->height, nullptr);
    GetTableFieldString(L, t, "loader", o->loader, sizeof o->loader, nullptr);
    GetTableFieldString(L, t, "adapter", o->adapter, sizeof o->adapter, nullptr);
    GetTableFieldString(L, t, "cache", o->cache, sizeof o->cache, nullptr);
    GetTableFieldString(L, t, "cachedload", o->cachedLoad, sizeof o->cachedLoad, nullptr);
    GetTableFieldInt(L, t, "cachealpha", &o->cacheAlpha, nullptr);
}

void InitPictureRequest(vcImageOpenRequest* request, const char* file, const char* loader, const char* adapter,
                        int32_t loadAlpha, int32_t loadTransparency, int32_t scaleWidth, int32_t scaleHeight,
                        int32_t smooth) {
    // The request borrows the strings, so the name, loader and adapter buffers must outlive the
    // open call.
    request->name = file;
    request->loaders = loader;
    // An empty adapter name becomes null, whereas the loader string is passed on even when empty.
    request->adapters = adapter && adapter[0] ? adapter : nullptr;
    request->penColour = -1;
    request->alphaMode = loadAlpha ? IMAGEALPHA_REQUIRED : IMAGEALPHA_NONE;
    request->wantTransparency = loadTransparency;
    request->wantedWidth = scaleWidth;
    request->wantedHeight = scaleHeight;
    request->smooth = smooth;
    request->keepAlpha = 1;
}

int CmdLoadBrush(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const char* file = CheckFileNameArg(L, 2, 0, nullptr);
    // Runs before the options are read and the file is opened, so the brush that had this id is
    // already gone if the load then fails.
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    LoadOptions o;
    const int top = GetStackTop(L);
    if (top >= 3 && GetValueType(L, 3) == VMT_TABLE) {
        ReadOptions(L, 3, &o);
    } else if (top >= 3) {
        o.key = ToUInt32Saturated(CheckNumber(L, 3));
        // The pen colour and mode count only as a pair: with four arguments the fourth is not
        // read.
        if (top >= 5) {
            o.penColour = ToInt32Saturated(CheckNumber(L, 4));
            o.builtinMode = ToInt32Saturated(CheckNumber(L, 5));
        }
    }
    PrintFileMessage("Loading brush %s", file, 1);
    vcBrush* b = nullptr;
    // The progress message opened above is closed exactly once, as failed here or as done below.
    if (vcErrorCode err = LoadBrushCore(&id, file, o, &b)) {
        PrintProgressFailed();
        return err;
    }
    PrintProgressDone();
    return PushNewObjectId(L, b);
}
