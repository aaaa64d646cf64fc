/*
 * Turns a picture file into a holder of ARGB words, or only into its size and alpha when the
 * caller passes no outImage. LoadBuiltinImage has up to three stages: the header test for a
 * size-only request, the decoder that FindPictureFormat picks from the first 64 bytes, and the
 * native loader. The stages share one stream, which is rewound before it is sniffed, decoded or
 * handed to the native loader. The holder reaches the caller only on success; the remaining
 * functions read, take, replace or free its pixels, with kind telling whether they lie behind
 * nativeHandle or in pixels.
 */
#include "media/codecs/image_loader.h"

#include "core/errors/error_state.h"
#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "core/streams/loader_lists.h"
#include "media/codecs/image_identify.h"
#include "media/codecs/picture_formats.h"

namespace {

constexpr size_t SNIFF_BYTES = 64;
constexpr uint32_t OPEN_MODE = FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK;

// Ends a load that failed after the holder was made; stream is null when nothing is open. Only
// ERR_READFILE and ERR_LOADPICTURE2 put the file name in the message buffer, so ERR_MEM and
// ERR_USERABORT come back without it.
vcErrorCode Fail(vcLoadedImage* holder, vcFileStream* stream, const char* fileName, vcErrorCode err) {
    if (stream) CloseFileStream(stream);
    FreeLoadedImage(holder);
    if (err == ERR_READFILE || err == ERR_LOADPICTURE2) SetErrorString(fileName);
    return err;
}

}  // namespace

vcErrorCode LoadBuiltinImage(const char* fileName, const char* loaders, const char* adapters, const uint32_t* palette,
                             int32_t penColour, int32_t mode, vcLoadedImage** outImage, uint32_t** outPalette,
                             int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight, int32_t* outHasAlpha,
                             int32_t* outLoader, uint32_t* outKind) {
    auto* holder = static_cast<vcLoadedImage*>(AllocHostMem(sizeof(vcLoadedImage), 1));
    if (!holder) return ERR_MEM;
    // kind decides how FreeLoadedImage releases the holder: until the native loader has succeeded,
    // a failure goes through pixels and not through nativeHandle.
    holder->kind = IMAGEKIND_UNKNOWN;
    const int sizeOnly = outImage == nullptr;
    vcPictureDecode r{nullptr, sizeOnly, palette, penColour, mode, outPalette != nullptr, 0, 0, 0, -1, nullptr};
    int32_t orientation = 0, loader = 0;
    vcFileStream* stream = nullptr;
    vcErrorCode err = ERR_LOADPICTURE2;
    const bool inbuilt = IsLoaderAllowed(loaders, "inbuilt", 0);
    // When the headers do not tell the size, the stream stays open and the decoder below runs on
    // it, with sizeOnly set in its request.
    if (sizeOnly && inbuilt) {
        stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        uint32_t kind = IMAGEKIND_UNKNOWN;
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
        // A file shorter than 64 bytes leaves zeros in the rest of the head, so the format test
        // never sees stray bytes.
        uint8_t head[SNIFF_BYTES] = {};
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        ReadFileStream(stream, head, sizeof head);
        const vcPictureFormat* format = FindPictureFormat(head);
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        // A format row without a decoder leaves err at ERR_LOADPICTURE2, which sends the file on
        // to the native loader.
        if (format && format->decode) {
            r.stream = stream;
            err = format->decode(&r, holder);
            // Whatever stream the reader leaves in r.stream is the one used and closed from here
            // on.
            stream = r.stream;
            if (!err) holder->kind = format->kind;
        }
    }
    // A reader cut short by a termination signal ends the load.
    if (err && TerminationSignal()) err = ERR_USERABORT;
    // Short memory is no reason to try another reader.
    if (err == ERR_MEM || err == ERR_USERABORT) return Fail(holder, stream, fileName, err);
    if (err) {
        // With the native loader not allowed, a decoder's own error is reported as
        // ERR_LOADPICTURE2.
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
    // The palette copy belongs to the caller once handed out; when none was asked for it is freed
    // here.
    if (outPalette) *outPalette = r.paletteCopy;
    else FreeHostMem(r.paletteCopy);
    if (outTransparent) *outTransparent = r.transparent;
    if (outLoader) *outLoader = loader;
    return 0;
}

uint32_t* GetLoadedImagePixels(vcLoadedImage* image) {
    if (image->kind == IMAGEKIND_NATIVE) return static_cast<uint32_t*>(GetNativeImage(image->nativeHandle));
    return image->pixels;
}

// kind stays as it was and the released pointer is nulled, so a later FreeLoadedImage does not
// free the same block twice.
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
    // The old pixels go first, while kind still says where they lie; with kind changed beforehand,
    // a native handle would be dropped without being freed.
    FreeLoadedImagePixels(image);
    image->kind = IMAGEKIND_UNKNOWN;
    image->pixels = pixels;
    image->nativeHandle = nullptr;
}

void FreeLoadedImage(vcLoadedImage* image) {
    if (!image) return;
    FreeLoadedImagePixels(image);
    FreeHostMem(image);
}
