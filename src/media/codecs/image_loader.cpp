#include "media/codecs/image_loader.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "media/codecs/image_identify.h"
#include "media/codecs/png_codec.h"
#include "platform/memory.h"
#include "platform/native_backends.h"
#include "plugins/loader_lists.h"

namespace {

constexpr size_t SNIFF_BYTES = 64;
constexpr uint32_t OPEN_MODE = FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK;

uint32_t SniffKind(const uint8_t* head) {
    if (head[0] == 0x89 && std::memcmp(head + 1, "PNG", 3) == 0) return IMAGEKIND_PNG;
    return IMAGEKIND_RAW;
}

vcErrorCode Fail(vcLoadedImage* holder, vcFileStream* stream, const char* fileName, vcErrorCode err) {
    if (stream) CloseFileStream(stream);
    FreeLoadedImage(holder);
    if (err == ERR_READFILE || err == ERR_LOADPICTURE2) SetErrorString(fileName);
    return err;
}

}  // namespace

vcErrorCode LoadBuiltinImage(const char* fileName, const char* loaders, const char* adapters, const uint32_t*,
                             int32_t, int32_t, vcLoadedImage** outImage, uint32_t** outPalette,
                             int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight, int32_t* outHasAlpha,
                             int32_t* outLoader, uint32_t* outKind) {
    auto* holder = static_cast<vcLoadedImage*>(AllocHostMem(sizeof(vcLoadedImage), 1));
    if (!holder) return ERR_MEM;
    holder->kind = IMAGEKIND_RAW;
    const int sizeOnly = outImage == nullptr;
    int32_t width = 0, height = 0, hasAlpha = 0, loader = 0;
    vcFileStream* stream = nullptr;
    vcErrorCode err = ERR_LOADPICTURE2;
    if (IsLoaderAllowed(loaders, "inbuilt", 0)) {
        stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        if (sizeOnly) {
            // The headers alone tell most files' size.
            uint32_t kind = IMAGEKIND_RAW;
            int32_t transparent = 0, orientation = 0;
            if (IdentifyImageStream(stream, &kind, &width, &height, &hasAlpha, &transparent, &orientation) == 0) {
                CloseFileStream(stream);
                FreeLoadedImage(holder);
                if (outKind) *outKind = kind;
                *outWidth = width;
                *outHeight = height;
                if (outHasAlpha) *outHasAlpha = hasAlpha;
                if (outPalette) *outPalette = nullptr;
                if (outTransparent) *outTransparent = transparent ? 1 : -1;
                if (outLoader) *outLoader = 0;
                return 0;
            }
            width = height = hasAlpha = 0;
        }
        uint8_t head[SNIFF_BYTES] = {};
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        ReadFileStream(stream, head, sizeof head);
        const uint32_t kind = SniffKind(head);
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        if (kind == IMAGEKIND_PNG) {
            LoadPngImage(stream, sizeOnly, &width, &height, &holder->pixels, &hasAlpha, &err);
            if (!err) holder->kind = kind;
        }
    }
    // Short memory is no reason to try another reader.
    if (err == ERR_MEM) return Fail(holder, stream, fileName, err);
    if (err) {
        if (!IsLoaderAllowed(loaders, "native", 0)) return Fail(holder, stream, fileName, ERR_LOADPICTURE2);
        if (!stream) stream = OpenFileStream(fileName, OPEN_MODE, adapters);
        if (!stream) return Fail(holder, nullptr, fileName, ERR_READFILE);
        SeekFileStream(stream, 0, SEEKMODE_BEGINNING);
        if ((err = LoadNativeImage(stream, fileName, &holder->nativeHandle))) return Fail(holder, stream, fileName, err);
        holder->kind = IMAGEKIND_NATIVE;
        loader = 1;
    }
    CloseFileStream(stream);
    if (outKind) *outKind = holder->kind;
    if (outImage) *outImage = holder;
    else FreeLoadedImage(holder);
    *outWidth = width;
    *outHeight = height;
    if (outHasAlpha) *outHasAlpha = hasAlpha;
    if (outPalette) *outPalette = nullptr;
    if (outTransparent) *outTransparent = -1;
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
