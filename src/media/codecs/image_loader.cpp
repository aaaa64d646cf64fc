#include "media/codecs/image_loader.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/startup/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/bmp_reader.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/image_identify.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"
#include "platform/memory.h"
#include "platform/native_backends.h"
#include "core/streams/loader_lists.h"

namespace {

constexpr size_t SNIFF_BYTES = 64;
constexpr uint32_t OPEN_MODE = FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK;

uint32_t SniffKind(const uint8_t* head) {
    if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "ILBM", 4) == 0) return IMAGEKIND_ILBM;
    if (head[0] == 0xFF && head[1] == 0xD8) return IMAGEKIND_JPEG;
    if (head[0] == 0x89 && std::memcmp(head + 1, "PNG", 3) == 0) return IMAGEKIND_PNG;
    if (head[0] == 'B' && head[1] == 'M') return IMAGEKIND_BMP;
    if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return IMAGEKIND_GIF;
    return IMAGEKIND_RAW;
}

vcErrorCode Fail(vcLoadedImage* holder, vcFileStream* stream, const char* fileName, vcErrorCode err) {
    if (stream) CloseFileStream(stream);
    FreeLoadedImage(holder);
    if (err == ERR_READFILE || err == ERR_LOADPICTURE2) SetErrorString(fileName);
    return err;
}

// What the built-in readers hand back besides the pixels.
struct vcDecodeResult {
    int32_t width, height, hasAlpha, transparent;
    uint32_t* palette;
};

// Runs the kind's reader on the stream (rewound); the GIF reader takes the
// stream over and closes it (*stream becomes null).
vcErrorCode DecodeBuiltin(uint32_t kind, vcFileStream** stream, int sizeOnly, int32_t orientation,
                          const uint32_t* palette, int32_t penColour, int32_t mode, uint32_t** outPalette,
                          vcLoadedImage* holder, vcDecodeResult* r) {
    vcErrorCode err = ERR_LOADPICTURE2;
    switch (kind) {
    case IMAGEKIND_BMP: return LoadBmpImage(*stream, sizeOnly, &r->width, &r->height, &holder->pixels);
    case IMAGEKIND_PNG:
        LoadPngImage(*stream, sizeOnly, &r->width, &r->height, &holder->pixels, &r->hasAlpha, &err);
        return err;
    case IMAGEKIND_JPEG:
        return LoadJpegImage(*stream, nullptr, 0, sizeOnly, orientation, &r->width, &r->height, &holder->pixels);
    case IMAGEKIND_GIF: {
        vcGifReader* gif = OpenGifReader(*stream, &r->width, &r->height, nullptr, sizeOnly, 1, mode == 2);
        *stream = nullptr;
        if (!gif) return sizeOnly ? 0 : ERR_LOADPICTURE2;
        int32_t transparency = 0;
        holder->pixels = LoadGifFrame(gif, 0, &transparency);
        CloseGifReader(gif);
        if (!holder->pixels) return ERR_LOADPICTURE2;
        if (transparency) r->transparent = -2;
        return 0;
    }
    case IMAGEKIND_ILBM: {
        // The reader fills the caller's palette from its first -1 on: a copy.
        uint32_t callerPalette[256];
        if (palette) std::memcpy(callerPalette, palette, sizeof callerPalette);
        return LoadIlbmImage(*stream, sizeOnly, palette ? callerPalette : nullptr, penColour, mode == 1, mode == 2,
                             &r->transparent, &r->width, &r->height, &holder->pixels,
                             outPalette ? &r->palette : nullptr);
    }
    default: return err;
    }
}

}  // namespace

vcErrorCode LoadBuiltinImage(const char* fileName, const char* loaders, const char* adapters, const uint32_t* palette,
                             int32_t penColour, int32_t mode, vcLoadedImage** outImage, uint32_t** outPalette,
                             int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight, int32_t* outHasAlpha,
                             int32_t* outLoader, uint32_t* outKind) {
    auto* holder = static_cast<vcLoadedImage*>(AllocHostMem(sizeof(vcLoadedImage), 1));
    if (!holder) return ERR_MEM;
    holder->kind = IMAGEKIND_RAW;
    const int sizeOnly = outImage == nullptr;
    vcDecodeResult r{0, 0, 0, -1, nullptr};
    int32_t orientation = 0, loader = 0;
    vcFileStream* stream = nullptr;
    vcErrorCode err = ERR_LOADPICTURE2;
    const bool inbuilt = IsLoaderAllowed(loaders, "inbuilt", 0);
    if (sizeOnly && inbuilt) {
        stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        uint32_t kind = IMAGEKIND_RAW;
        int32_t transparent = 0;
        if (IdentifyImageStream(stream, &kind, &r.width, &r.height, &r.hasAlpha, &transparent, &orientation) == 0) {
            CloseFileStream(stream);
            FreeLoadedImage(holder);
            *outWidth = r.width;
            *outHeight = r.height;
            if (outHasAlpha) *outHasAlpha = r.hasAlpha;
            if (outKind) *outKind = kind;
            if (outLoader) *outLoader = 0;
            if (outPalette) *outPalette = nullptr;
            if (outTransparent) *outTransparent = transparent ? 1 : -1;
            return 0;
        }
    }
    if (inbuilt) {
        if (!stream) stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        uint8_t head[SNIFF_BYTES] = {};
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        ReadFileStream(stream, head, sizeof head);
        const uint32_t kind = SniffKind(head);
        if (kind == IMAGEKIND_JPEG) {
            // Only for the orientation, which the reader applies.
            SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
            uint32_t k;
            int32_t w, h, a, t;
            orientation = 0;
            IdentifyImageStream(stream, &k, &w, &h, &a, &t, &orientation);
        }
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        if (kind != IMAGEKIND_RAW) {
            err = DecodeBuiltin(kind, &stream, sizeOnly, orientation, palette, penColour, mode, outPalette, holder,
                                &r);
            if (!err) holder->kind = kind;
        }
    }
    // A reader cut short by a termination signal ends the load.
    if (err && TerminationSignal()) err = ERR_USERABORT;
    // Short memory is no reason to try another reader.
    if (err == ERR_MEM || err == ERR_USERABORT) return Fail(holder, stream, fileName, err);
    if (err) {
        if (!IsLoaderAllowed(loaders, "native", 0)) return Fail(holder, stream, fileName, ERR_LOADPICTURE2);
        if (!stream) stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        if ((err = LoadNativeImage(stream, fileName, &holder->nativeHandle))) return Fail(holder, stream, fileName, err);
        holder->kind = IMAGEKIND_NATIVE;
        loader = 1;
    }
    if (stream) CloseFileStream(stream);
    if (outKind) *outKind = holder->kind;
    if (outImage) *outImage = holder;
    else FreeLoadedImage(holder);
    *outWidth = r.width;
    *outHeight = r.height;
    if (outHasAlpha) *outHasAlpha = r.hasAlpha;
    if (outPalette) *outPalette = r.palette;
    else FreeHostMem(r.palette);
    if (outTransparent) *outTransparent = r.transparent;
    if (outLoader) *outLoader = loader;
    return 0;
}

uint32_t* GetLoadedImagePixels(vcLoadedImage* image) {
    if (image->kind == IMAGEKIND_NATIVE) return static_cast<uint32_t*>(GetNativeImage(image->nativeHandle));
    return image->pixels;
}

void FreeLoadedImagePixels(vcLoadedImage* image) {
    if (image->kind == IMAGEKIND_NATIVE) {
        FreeNativeImage(image->nativeHandle);
        image->nativeHandle = nullptr;
        return;
    }
    FreeHostMem(image->pixels);
    image->pixels = nullptr;
}

uint32_t* TakeLoadedImagePixels(vcLoadedImage* image) {
    if (image->kind == IMAGEKIND_NATIVE) return nullptr;
    uint32_t* pixels = image->pixels;
    image->pixels = nullptr;
    return pixels;
}

void SetLoadedImagePixels(vcLoadedImage* image, uint32_t* pixels) {
    FreeLoadedImagePixels(image);
    image->kind = IMAGEKIND_RAW;
    image->pixels = pixels;
    image->nativeHandle = nullptr;
}

void FreeLoadedImage(vcLoadedImage* image) {
    if (!image) return;
    FreeLoadedImagePixels(image);
    FreeHostMem(image);
}
