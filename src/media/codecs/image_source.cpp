/*
 * Opens pictures, brings them to the wanted size and keeps them behind reference-counted sources
 * that can be drawn again. OpenImageSource offers the file to the image plugins and then to the
 * built-in loaders; ResizePicture and BuildWantedAlpha work on the vcOpenedPicture that either
 * fills in. GetImageSourceFrame later renders a plugin's or custom source through its transform
 * and get-image functions, or through a frame function that replaces both. Pixels may belong to
 * the source, to its converted copy or to whatever stands behind the image handle, and both
 * releasing and taking them depend on which. ProbeImageFile asks the same two groups of loaders
 * but makes no source.
 */
#include "media/codecs/image_source.h"

#include <limits>
#include <type_traits>

#include "core/errors/error_state.h"
#include "core/host/foreign.h"
#include "core/runtime/memory.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/loader_lists.h"
#include "media/codecs/image_loader.h"
#include "scene/bgpic_bitmaps.h"
#include "scene/scene_services.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// The one reference belongs to the creator. Creators fill in only the fields they use and count on
// the others being zero, since CloseImage and ReleaseImageSource decide by them what to free.
vcImageSource* NewImageSource() {
    auto* source = static_cast<vcImageSource*>(AllocHostMem(sizeof(vcImageSource), 1));
    if (source) source->refCount = 1;
    return source;
}

// A custom function of the source, called directly or through the bridge.
template <typename Fn, typename... Args>
auto CallCustom(const vcImageSource* source, Fn fn, Args... args) {
    using R = decltype(fn(args...));
    // The bridge needs the number of arguments, four for a transform (handle, record, width,
    // height) and two for a get-image call, and answers with a plain word that is turned back into
    // the function's own result type. A void function has nothing to turn back.
    if (source->bridge) {
        intptr_t result = CallForeignPlugin(reinterpret_cast<void*>(fn), static_cast<int>(sizeof...(args)), args...);
        if constexpr (!std::is_void_v<R>) return FromForeignResult<R>(result);
    } else {
        return fn(args...);
    }
}

// Without custom set, the source must have a plugin. GetImageSourceFrame makes sure of it by first
// asking for the entries, which are null for a source that has neither.
template <typename Fn, typename... Args>
auto CallSourceFunction(const vcImageSource* source, Fn fn, Args... args) {
    if (source->custom) return CallCustom(source, fn, args...);
    return CallAdapter(source->plugin, fn, args...);
}

// The entry table is untyped, so Fn has to be the type that belongs to the index. An entry may be
// null, and the callers test for that before calling.
template <typename Fn>
Fn ImageEntry(const vcPluginInfo* info, int index) {
    return reinterpret_cast<Fn>(info->imageEntries[index]);
}

// Null for a source of the built-in loaders, and for a custom one made without this function;
// GetImageSourceFrame then answers ERR_TFIMAGE.
vcGetImageFn GetImageOf(const vcImageSource* source) {
    if (source->custom) return source->getImage;
    return source->plugin ? ImageEntry<vcGetImageFn>(source->plugin, IMAGEENTRY_GETIMAGE) : nullptr;
}

vcTransformImageFn TransformOf(const vcImageSource* source) {
    if (source->custom) return source->transformImage;
    return source->plugin ? ImageEntry<vcTransformImageFn>(source->plugin, IMAGEENTRY_TRANSFORMIMAGE) : nullptr;
}

// Lets go of the image handle in the way its maker needs. The order of the tests matters: a source
// with a frame function is also custom, but its handle goes to releaseFrameHandle or nowhere, even
// if freeImage is set.
void CloseImage(vcImageSource* source) {
    if (!source->image) return;
    if (source->frame) {
        if (source->releaseFrameHandle) source->releaseFrameHandle(source->image);
        return;
    }
    if (source->custom) {
        if (source->freeImage) CallCustom(source, source->freeImage, source->image);
    } else if (source->plugin) {
        auto freeImage = ImageEntry<vcFreeImageFn>(source->plugin, IMAGEENTRY_FREEIMAGE);
        if (freeImage) CallAdapter(source->plugin, freeImage, source->image);
    } else {
        // Neither custom nor plugin: the handle is the holder LoadBuiltinImage made. Its pixels
        // may already have been taken, in which case just the holder is left to free.
        FreeLoadedImage(static_cast<vcLoadedImage*>(source->image));
    }
}

}  // namespace

vcImageSource* CreatePluginImageSource(void* handle, vcGetImageFn getImage, vcFreeImageFn freeImage,
                                       vcTransformImageFn transformImage, vcImageFrameFn frame, int32_t width,
                                       int32_t height, uint32_t bridge) {
    vcImageSource* source = NewImageSource();
    // On null the handle has not been taken over and is still the caller's to free.
    if (!source) return nullptr;
    source->image = handle;
    source->custom = 1;
    source->bridge = bridge;
    source->getImage = getImage;
    source->freeImage = freeImage;
    source->transformImage = transformImage;
    source->frame = frame;
    source->width = width;
    source->height = height;
    return source;
}

vcImageSource* CreatePixelImageSource(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    vcImageSource* source = NewImageSource();
    if (!source) return nullptr;
    // The sides are widened before they are multiplied: 40000 x 40000 pixels take 6,400,000,000
    // bytes, more than 32 bits hold.
    source->pixels = static_cast<uint32_t*>(AllocHostMem(uint64_t(width) * uint64_t(height) * 4, 0));
    if (!source->pixels) {
        FreeHostMem(source);
        return nullptr;
    }
    source->ownsPixels = 1;
    return source;
}

void RetainImageSource(vcImageSource* source) { ++source->refCount; }

void ReleaseImageSource(vcImageSource* source) {
    // With two references the first release leaves 1 and returns; the second reaches 0 and goes on
    // to free everything.
    if (!source || --source->refCount > 0) return;
    CloseImage(source);
    // Pixels of a plugin or of the built-in loader belong to the handle closed above, so they are
    // freed here only when the source owns them. The converted copy is the source's in every case.
    if (source->ownsPixels) FreeHostMem(source->pixels);
    FreeHostMem(source->convertedPixels);
    FreeHostMem(source);
}

uint32_t* GetImageSourcePixels(const vcImageSource* source) {
    return source->convertedPixels ? source->convertedPixels : source->pixels;
}

uint32_t* TakeImageSourcePixels(vcImageSource* source) {
    // Other holders would lose the pixels they still draw from, so a shared source gives nothing
    // away.
    if (source->refCount != 1) return nullptr;
    uint32_t* pixels = source->convertedPixels;
    // The scaled copy goes first because it is what GetImageSourcePixels shows; pixels is left as
    // it is.
    if (pixels) {
        source->convertedPixels = nullptr;
        return pixels;
    }
    // Clearing ownsPixels keeps ReleaseImageSource from freeing a block that is now the caller's.
    // For a built-in picture the holder gives up its pointer instead; it points to the same words
    // as source->pixels, which are handed out below. A native picture refuses, and nothing has
    // changed by then.
    if (source->ownsPixels) {
        source->ownsPixels = 0;
    } else if (!source->custom && !source->plugin && source->image) {
        // The built-in loader's words, which the source shows: the holder lets go.
        if (!TakeLoadedImagePixels(static_cast<vcLoadedImage*>(source->image))) return nullptr;
    } else {
        return nullptr;
    }
    pixels = source->pixels;
    source->pixels = nullptr;
    return pixels;
}

void GetImageSourceSize(const vcImageSource* source, int32_t* width, int32_t* height) {
    *width = source->width;
    *height = source->height;
}

// Tells of the source's own buffer only: converted pixels and the built-in loader's words do not
// count, although TakeImageSourcePixels can hand them over too.
uint32_t IsImageSourceOwner(const vcImageSource* source) { return source->ownsPixels; }

vcErrorCode GetImageSourceFrame(vcState* L, vcImageSource* source, const vcImageFrameRequest* request,
                                vcImageFrameResult* result) {
    if (source->frame) return source->frame(L, source, request, result);
    vcTransformImageFn transform = TransformOf(source);
    vcGetImageFn getImage = GetImageOf(source);
    if (!transform || !getImage) return ERR_TFIMAGE;
    // The transform takes one record of six doubles, the 2x2 matrix followed by the offset: half
    // size without an offset is {0.5, 0, 0, 0.5, 0, 0}.
    const double record[6] = {request->matrix[0], request->matrix[1], request->matrix[2],
                              request->matrix[3], double(request->x), double(request->y)};
    // The transform must come before the get-image call, which hands out the picture as last
    // rendered. An answer of 0 means the plugin refused.
    if (!CallSourceFunction(source, transform, source->image, record, request->width, request->height))
        return ERR_TFIMAGE;
    vcImageParams params{};
    uint32_t* pixels = CallSourceFunction(source, getImage, source->image, &params);
    // The plugin may reuse its buffer for every frame: the source follows.
    if (pixels && !source->ownsPixels) source->pixels = pixels;
    // The picture is rendered at the size asked for; a record that says it
    // made another size is outside input that does not fit, never trusted.
    const int32_t width = request->width, height = request->height;
    // A zero size in the record means the plugin did not report one, and the requested size
    // stands. For a request of 200 x 100, a record of 0 x 0 passes and one of 201 x 100 is
    // refused.
    if ((params.width && params.width != width) || (params.height && params.height != height)) return ERR_TFIMAGE;
    // A missing or negative row length means rows without gaps. One shorter than the width is
    // refused below, as reading a row would run into the next.
    const int32_t rowLength = params.rowLength > 0 ? params.rowLength : width;
    if (!pixels || width <= 0 || height <= 0 || rowLength < width) return ERR_TFIMAGE;
    result->width = width;
    result->height = height;
    result->rowLength = rowLength;
    // Pixels handed out this way are still the source's and may be overwritten by the next frame.
    // No bitmap is built and L is not used, which is why ResizePicture can pass a null state.
    if (request->wantPixels) {
        result->pixels = pixels;
        return 0;
    }
    vcBitMap* alpha = nullptr;
    if (params.hasAlpha) {
        alpha = BuildAlphaFromPixels(pixels, width, height, rowLength);
        if (!alpha) return ERR_ALLOCALPHA;
    }
    // alpha goes in by address, so after a failure whatever the variable then holds is freed, and
    // after success that same value goes to the caller.
    if (vcErrorCode err = MakeBGPicBitMaps(L, pixels, request->fill, NOTRANSPARENCY, width, height, rowLength,
                                           &result->bitmap, &result->mask, &alpha)) {
        if (alpha) FreeAlphaChannel(alpha);
        return err;
    }
    result->alpha = alpha;
    return 0;
}

namespace {

// OpenWithPlugins passes true for listedRule and ProbeImageFile false, so the two need not skip
// the same plugins.
bool SkipImageLoader(const vcPluginInfo* info, const char* loaders, bool listedRule) {
    return SkipLoaderPlugin(info, loaders, PLUGINCAPS_IMAGE, listedRule);
}

// The wanted side: 0 the picture's own, negative a percentage of it (at
// least one pixel).
int32_t ResolveSide(int32_t wanted, int32_t own) {
    if (wanted == 0) return own;
    if (wanted > 0) return wanted;
    // Worked out in 64 bits and rounded down: -50 of 640 gives 320, and -10 of 3 gives 0, raised
    // to 1. A result beyond int32_t, such as -200 of 2,000,000,000, is cut to 2,147,483,647.
    const int64_t side = int64_t(own) * -int64_t(wanted) / 100;
    if (side < 1) return 1;
    return side > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(side);
}

// What one loader found: the picture as handed over and its own size.
struct vcOpenedPicture {
    // Borrowed: the words belong to the source or to the handle behind it, and this record never
    // frees them.
    uint32_t* pixels;
    int32_t width, height, rowLength;
    // The size percentages refer to, and the one the source keeps as its width and height.
    int32_t ownWidth, ownHeight;
    int32_t wantedWidth, wantedHeight;  // the request's, unless the plugin rendered at a size of its own
    int32_t hasAlpha, scalable;
    // Both start as the request's values, but a loader may change them, so the later steps read
    // them here and not in the request.
    int32_t alphaMode, transparency;
    int32_t transparentColour;
};

// 1 when a plugin took the picture; 0 when none did; an error code when one
// took it and handed out nothing usable.
int OpenWithPlugins(const vcImageOpenRequest* request, vcImageSource* source, vcOpenedPicture* picture,
                    vcErrorCode* err) {
    for (vcAdapterWalk walk(PLUGINCAPS_IMAGE); vcPluginInfo* info = walk.Next();) {
        if (SkipImageLoader(info, request->loaders, true)) continue;
        auto loadImage = ImageEntry<vcLoadImageFn>(info, IMAGEENTRY_LOADIMAGE);
        auto getImage = ImageEntry<vcGetImageFn>(info, IMAGEENTRY_GETIMAGE);
        // Opening needs both functions, so a plugin that offers only one of them is passed over.
        if (!loadImage || !getImage) continue;
        vcImageParams params{};
        params.wantedWidth = request->wantedWidth;
        params.wantedHeight = request->wantedHeight;
        params.smooth = request->smooth;
        params.loadFlags = request->loadFlags;
        if (picture->transparency) params.flags |= IMAGEPARAM_WANTALPHA;
        void* handle = CallAdapter(info, loadImage, request->name, &params);
        if (!handle) continue;
        // Set before the checks below, so that when the picture is refused ReleaseImageSource can
        // still close the handle through this plugin.
        source->plugin = info;
        source->image = handle;
        picture->width = params.width;
        picture->height = params.height;
        picture->rowLength = params.rowLength > 0 ? params.rowLength : params.width;
        picture->hasAlpha = params.hasAlpha != 0;
        picture->ownWidth = params.width;
        picture->ownHeight = params.height;
        if (params.scalable == 1) {
            picture->scalable = 1;
            // The plugin has already rendered at a size other than the picture's own. Taking that
            // size as the wanted one leaves ResizePicture nothing to do: own size 100 x 50
            // rendered at 300 x 150 gives 300 x 150 wanted, equal to what is there.
            if (params.flags & IMAGEPARAM_OWNSIZE) {
                picture->ownWidth = params.ownWidth;
                picture->ownHeight = params.ownHeight;
                picture->wantedWidth = params.width;
                picture->wantedHeight = params.height;
            }
        }
        // A plugin can ask for an alpha channel the request did not. The mode then becomes the
        // strict one, so a picture reported without alpha fails with ERR_NOALPHA.
        if (params.buildAlpha && picture->alphaMode == IMAGEALPHA_NONE) picture->alphaMode = IMAGEALPHA_REQUIRED;
        picture->pixels = CallAdapter(info, getImage, handle, &params);
        // The plugin's words are outside input: a picture without pixels or
        // with sizes that do not fit is refused, never read.
        if (!picture->pixels || picture->width <= 0 || picture->height <= 0 || picture->rowLength < picture->width ||
            picture->ownWidth <= 0 || picture->ownHeight <= 0) {
            SetErrorString(request->name);
            *err = ERR_LOADPICTURE2;
        }
        source->pixels = picture->pixels;
        // Also returned with *err set: once a plugin has taken the picture, neither the next
        // plugin nor the built-in loaders are tried.
        return 1;
    }
    return 0;
}

vcErrorCode OpenWithBuiltinLoaders(const vcImageOpenRequest* request, vcImageSource* source,
                                   vcOpenedPicture* picture, vcImageOpenResult* result) {
    vcLoadedImage* image = nullptr;
    int32_t loader = 0;
    const int32_t mode = picture->transparency ? 2 : request->builtinMode;
    if (vcErrorCode err = LoadBuiltinImage(request->name, request->loaders, request->adapters, request->palette,
                                           request->penColour, mode, &image,
                                           request->wantPalette ? &result->palette : nullptr,
                                           &picture->transparentColour, &picture->width, &picture->height,
                                           &picture->hasAlpha, &loader, nullptr))
        return err;
    // Stored before the check below, so that on failure releasing the source frees the holder as
    // well.
    source->image = image;
    source->pixels = GetLoadedImagePixels(image);
    result->loader = loader;
    if (!source->pixels || picture->width <= 0 || picture->height <= 0) {
        SetErrorString(request->name);
        return ERR_LOADPICTURE2;
    }
    picture->pixels = source->pixels;
    picture->rowLength = picture->ownWidth = picture->width;
    picture->ownHeight = picture->height;
    // The GIF's transparency lies in the alpha of its pixels and not in a marking colour. The wish
    // is therefore turned into an alpha channel, and transparency is cleared so that
    // BuildWantedAlpha does not take the colour -1 for a missing transparency. A mode that already
    // asks for alpha is kept.
    if (picture->transparentColour == -2) {
        if (picture->alphaMode == IMAGEALPHA_NONE) picture->alphaMode = IMAGEALPHA_REQUIRED;
        picture->transparency = 0;
        picture->transparentColour = -1;
    }
    return 0;
}

// Brings the picture to the wanted size: a scalable one is rendered anew,
// any other scaled into the source's converted pixels.
vcErrorCode ResizePicture(const vcImageOpenRequest* request, vcImageSource* source, vcOpenedPicture* picture) {
    // Percentages count from the picture's own size, not from the size it was handed over at.
    const int32_t width = ResolveSide(picture->wantedWidth, picture->ownWidth);
    const int32_t height = ResolveSide(picture->wantedHeight, picture->ownHeight);
    if (width == picture->width && height == picture->height) return 0;
    if (picture->scalable) {
        vcImageFrameRequest frame{};
        // The scale is also taken from the own size: 200 x 100 at -50 percent is rendered at 100 x
        // 50 with 0.5 on the diagonal. The other two matrix values and the offset stay 0.
        frame.matrix[0] = double(width) / picture->ownWidth;
        frame.matrix[3] = double(height) / picture->ownHeight;
        frame.width = width;
        frame.height = height;
        frame.wantPixels = 1;
        vcImageFrameResult rendered{};
        if (vcErrorCode err = GetImageSourceFrame(nullptr, source, &frame, &rendered)) return err;
        picture->pixels = rendered.pixels;
        picture->width = rendered.width;
        picture->height = rendered.height;
        picture->rowLength = rendered.rowLength;
        return 0;
    }
    void* scaled = ScalePixelArray(picture->pixels, 0, 0, picture->width, picture->height, nullptr, 0, 0, width,
                                   height, picture->rowLength, 0, PIXFMT_NATIVE32, request->smooth);
    if (!scaled) return ERR_MEM;
    // The source frees the scaled copy with itself. The loader's pixels stay in source->pixels,
    // but GetImageSourcePixels shows the copy from now on.
    source->convertedPixels = static_cast<uint32_t*>(scaled);
    picture->pixels = source->convertedPixels;
    picture->width = width;
    picture->height = height;
    // The scaled copy has no gaps between rows, whatever row length the original had.
    picture->rowLength = width;
    return 0;
}

// The alpha channel the alpha mode asks for, and the checks of what the
// caller wants against what the picture has.
vcErrorCode BuildWantedAlpha(const vcImageOpenRequest* request, const vcOpenedPicture* picture, vcBitMap** alpha) {
    // Runs after the resize, so the channel has the final size. A picture without alpha fails
    // under IMAGEALPHA_REQUIRED but passes under IMAGEALPHA_IFPRESENT, with *alpha left null.
    if (picture->alphaMode != IMAGEALPHA_NONE && picture->hasAlpha) {
        *alpha = BuildAlphaFromPixels(picture->pixels, picture->width, picture->height, picture->rowLength);
        if (!*alpha) return ERR_MEM;
    } else if (picture->alphaMode == IMAGEALPHA_REQUIRED) {
        SetErrorString(request->name);
        return ERR_NOALPHA;
    }
    // An alpha channel or a marking colour will each do as transparency; only a picture with
    // neither is refused.
    if (picture->transparency && !*alpha && picture->transparentColour == -1) {
        SetErrorString(request->name);
        return ERR_NOTRANSPARENCY;
    }
    return 0;
}

}  // namespace

vcErrorCode OpenImageSource(const vcImageOpenRequest* request, vcImageOpenResult* result) {
    *result = vcImageOpenResult{};
    result->transparentColour = -1;
    vcImageSource* source = NewImageSource();
    if (!source) return ERR_MEM;
    ActivateLoaders(request->loaders, PLUGINCAPS_IMAGE);
    vcOpenedPicture picture{};
    picture.alphaMode = request->alphaMode;
    picture.transparency = request->wantTransparency != 0;
    picture.transparentColour = -1;
    picture.wantedWidth = request->wantedWidth;
    picture.wantedHeight = request->wantedHeight;
    vcErrorCode err = 0;
    if (OpenWithPlugins(request, source, &picture, &err)) {
        // The plugin's address serves as the loader word; OpenWithBuiltinLoaders writes a 0 or 1
        // there instead.
        result->loader = reinterpret_cast<intptr_t>(source->plugin);
    } else {
        err = OpenWithBuiltinLoaders(request, source, &picture, result);
    }
    vcBitMap* alpha = nullptr;
    if (!err) {
        // The source keeps the own size even when its pixels are scaled: 640 x 480 opened at -50
        // percent leaves 640 x 480 here and 320 x 240 in the result.
        source->width = picture.ownWidth;
        source->height = picture.ownHeight;
        err = ResizePicture(request, source, &picture);
    }
    if (!err) err = BuildWantedAlpha(request, &picture, &alpha);
    // The palette has to be freed before the result is cleared, which would lose its pointer.
    // Releasing the only reference closes the handle and frees any scaled copy.
    if (err) {
        if (alpha) FreeAlphaChannel(alpha);
        FreeHostMem(result->palette);
        ReleaseImageSource(source);
        *result = vcImageOpenResult{};
        result->transparentColour = -1;
        return err;
    }
    // The channel may have been built just to pass the checks; a caller that did not ask to keep
    // it never sees it.
    if (request->keepAlpha) result->alpha = alpha;
    else if (alpha) FreeAlphaChannel(alpha);
    // The caller takes over the source's one reference and ends it with ReleaseImageSource.
    result->source = source;
    result->transparentColour = picture.transparentColour;
    result->width = picture.width;
    result->height = picture.height;
    result->rowLength = picture.rowLength;
    result->hasAlpha = picture.hasAlpha;
    result->scalable = picture.scalable;
    return 0;
}

int ProbeImageFile(const char* name, const char* loaders, int32_t loadFlags, int32_t* scalable, uint32_t* kind,
                   int32_t* width, int32_t* height, int32_t* hasAlpha, int32_t* flag) {
    for (vcAdapterWalk walk(PLUGINCAPS_IMAGE); vcPluginInfo* info = walk.Next();) {
        if (SkipImageLoader(info, loaders, false)) continue;
        auto isImage = ImageEntry<vcIsImageFn>(info, IMAGEENTRY_ISIMAGE);
        if (!isImage) continue;
        vcImageParams params{};
        params.loadFlags = loadFlags;
        // An answer of 0 passes the file to the next plugin. Nothing is loaded, so there is no
        // handle to close.
        if (!CallAdapter(info, isImage, name, &params)) continue;
        if (kind) *kind = IMAGEKIND_PLUGIN;
        if (width) *width = params.width;
        if (height) *height = params.height;
        if (hasAlpha) *hasAlpha = params.hasAlpha;
        if (scalable) *scalable = params.scalable == 1;
        if (flag) *flag = (params.flags & IMAGEPARAM_WANTALPHA) != 0;
        return 1;
    }
    int32_t w = 0, h = 0, alpha = 0;
    uint32_t builtinKind = 0;
    // The null outImage asks for size and alpha only. LoadBuiltinImage writes width and height
    // without testing the pointers, so it gets local variables, and the caller's are written only
    // after success.
    if (LoadBuiltinImage(name, loaders, nullptr, nullptr, -1, 0, nullptr, nullptr, nullptr, &w, &h, &alpha, nullptr,
                         &builtinKind))
        return 0;
    if (kind) *kind = builtinKind;
    if (width) *width = w;
    if (height) *height = h;
    if (hasAlpha) *hasAlpha = alpha;
    if (scalable) *scalable = 0;
    if (flag) *flag = 0;
    return 1;
}

namespace {
// Background pictures keep their image sources through these from start-up
// on.
[[maybe_unused]] const bool kSceneOps =
    (*GetImageSourceOps() = {RetainImageSource, ReleaseImageSource, GetImageSourcePixels, IsImageSourceOwner}, true);
}  // namespace
