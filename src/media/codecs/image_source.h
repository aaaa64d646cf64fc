// Image sources: a picture opened through the loader chain (image plugins in
// list order, then the built-in loaders), drawn by a plugin, or a plain
// pixel buffer, shared by reference count between brushes, background
// pictures, icons, anims and the picture cache. A plugin's image handle
// stays open for the life of the source, so that a scalable picture can be
// rendered again at other sizes.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "media/codecs/picture_kinds.h"

struct vcBGPicFill;
struct vcBitMap;
struct vcImageSource;
struct vcState;
struct vcImageFrameRequest;
struct vcImageFrameResult;

// A custom source's frame function: renders the whole request itself.
using vcImageFrameFn = vcErrorCode (*)(vcState* L, vcImageSource* source, const vcImageFrameRequest* request,
                                       vcImageFrameResult* result);

struct vcImageSource {
    vcPluginInfo* plugin;        // the image plugin that opened it, or null
    void* image;                 // the plugin's handle, the built-in vcLoadedImage, or the custom handle
    uint32_t* pixels;            // 0xAARRGGBB, rows of the reported row length
    uint32_t* convertedPixels;   // a scaled copy owned by the source, or null
    int32_t refCount;
    uint32_t ownsPixels;         // pixels are freed with the source
    uint32_t custom;             // made by CreatePluginImageSource
    uint32_t bridge;             // custom functions are called through the foreign-code bridge
    vcGetImageFn getImage;
    vcFreeImageFn freeImage;
    vcTransformImageFn transformImage;
    vcImageFrameFn frame;        // replaces transform and get-image; the handle is then never freed here,
    vcFreeImageFn releaseFrameHandle;  // unless its maker set this
    int32_t width;
    int32_t height;
};

// Alpha modes of OpenImageSource.
enum : int32_t {
    IMAGEALPHA_NONE = 0,
    IMAGEALPHA_REQUIRED = 1,  // ERR_NOALPHA when the picture has none
    IMAGEALPHA_IFPRESENT = 2,
};

struct vcImageOpenRequest {
    const char* name;
    const char* loaders;   // loader list ("default", "inbuilt|native", module names, "plugin")
    const char* adapters;  // file-adapter list the built-in loaders open the file with
    int32_t loadFlags;     // handed to plugins (parameter word 12)
    // Arguments of the built-in loaders.
    const uint32_t* palette;
    int32_t penColour;
    int32_t builtinMode;   // 2 is used instead when transparency is wanted
    int32_t alphaMode;     // IMAGEALPHA_*
    int32_t wantTransparency;
    // 0: the picture's own size; negative: a percentage of it (-50 halves).
    int32_t wantedWidth;
    int32_t wantedHeight;
    int32_t smooth;
    int32_t keepAlpha;     // the caller takes the alpha channel built (result.alpha)
    int32_t wantPalette;   // the caller takes the built-in loader's palette block (result.palette)
};

struct vcImageOpenResult {
    vcImageSource* source;
    vcBitMap* alpha;           // with keepAlpha, when one was built
    uint32_t* palette;         // with wantPalette, a palette block of the built-in loader, or null
    int32_t transparentColour; // -1: none
    int32_t width;             // of the pixels handed out
    int32_t height;
    int32_t rowLength;         // in pixels
    int32_t hasAlpha;
    int32_t scalable;
    intptr_t loader;           // LOADER_INBUILT, LOADER_NATIVE or the serving plugin's vcPluginInfo
};

// Opens a picture: the plugins of the image loader list the request's
// loader list allows, in order (a LoadImage answering 0 passes it on), then
// the built-in loaders. Scales to the wanted size and builds the alpha
// channel the alpha mode asks for. 0, or ERR_MEM, ERR_NOALPHA and
// ERR_NOTRANSPARENCY (name in the message buffer), ERR_LOADPICTURE2 for a
// plugin that accepts a picture and hands out no usable pixels, or the
// built-in loaders' error. On failure nothing stays open.
vcErrorCode OpenImageSource(const vcImageOpenRequest* request, vcImageOpenResult* result);

// 1 when an image plugin (IsImage) or the built-in identification knows the
// file as a picture; its format kind (IMAGEKIND_PLUGIN for a plugin), size,
// alpha, scalable word and the plugin's want-alpha flag. Every out pointer
// may be null.
int ProbeImageFile(const char* name, const char* loaders, int32_t loadFlags, int32_t* scalable, uint32_t* kind,
                   int32_t* width, int32_t* height, int32_t* hasAlpha, int32_t* flag);

// A source drawn by the caller's functions (brushes made from plugin or
// object pixels); null without memory.
vcImageSource* CreatePluginImageSource(void* handle, vcGetImageFn getImage, vcFreeImageFn freeImage,
                                       vcTransformImageFn transformImage, vcImageFrameFn frame, int32_t width,
                                       int32_t height, uint32_t bridge);
// A source owning a new width x height pixel buffer, its width and height
// words left 0; null for an empty size or without memory.
vcImageSource* CreatePixelImageSource(int32_t width, int32_t height);

void RetainImageSource(vcImageSource* source);
// Drops one reference; the last closes the picture and frees the source.
void ReleaseImageSource(vcImageSource* source);
// The converted pixels when there are some, else the pixels.
uint32_t* GetImageSourcePixels(const vcImageSource* source);
// What GetImageSourcePixels gives, handed over to the caller (FreeHostMem)
// when the source is held once and owns that block itself (converted
// pixels, its own pixels or a built-in loader's); the source then has no
// pixels. Null (nothing changed) otherwise: a plugin's pixels stay its own.
uint32_t* TakeImageSourcePixels(vcImageSource* source);
void GetImageSourceSize(const vcImageSource* source, int32_t* width, int32_t* height);
uint32_t IsImageSourceOwner(const vcImageSource* source);

struct vcImageFrameRequest {
    double matrix[4];        // 2x2 transform, row by row
    int32_t x, y;
    int32_t width, height;   // the size to render at
    const vcBGPicFill* fill; // drawn under a transparent picture, or null
    int32_t wantPixels;      // hand out the pixels instead of bitmaps
};

struct vcImageFrameResult {
    vcBitMap* bitmap;
    uint32_t* pixels;        // with wantPixels; the source's, not the caller's
    vcBitMap* mask;
    vcBitMap* alpha;
    uint32_t flags;
    int32_t rowLength;       // of the pixels, in pixels
    int32_t width, height;   // of what was rendered
};

// Renders the source through the matrix at the request's size: a custom
// frame function does it all; otherwise the transform then the get-image
// function of the plugin or the custom ones. 0, ERR_TFIMAGE (no such
// functions, the transform refused, no pixels), ERR_ALLOCALPHA, or an error
// of building the bitmaps.
vcErrorCode GetImageSourceFrame(vcState* L, vcImageSource* source, const vcImageFrameRequest* request,
                                vcImageFrameResult* result);
