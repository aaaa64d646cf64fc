/*
 * Turns an array of native ARGB words, or a bitmap region read into one, into a picture file.
 * SaveBitMapRegion reads the pixels and passes them to SaveImageFile, which turns away bad sizes
 * before WriteImage picks a writer by format code. BMP is built here row by row, JPEG is
 * compressed in memory and then written out, PNG, GIF and ILBM go to their codecs, and codes
 * without a case go to an image-saver plugin. GIF and palette plugins need indexed pixels, so both
 * go through QuantizeForSave first.
 */
#include "display/graphics/image_save.h"

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/table_fields.h"
#include "core/streams/file_stream.h"
#include "core/streams/named_replace.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"
#include "pixel/pixel_format.h"
#include "pixel/quantize/quantize.h"
#include "surface/argb_bitmap.h"
#include "surface/effects/copy_bitmap.h"

namespace {

// The 14-byte file header plus the 40-byte info header; pixel data starts right behind them.
constexpr int32_t kBmpHeaderBytes = 54;

void PutLE16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
// Shifting out one byte at a time gives the file's byte order whatever the host's is: 54 becomes
// 36 00 00 00 in hex.
void PutLE32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

vcErrorCode OpenForWriting(const char* path, vcFileStream** out) {
    *out = OpenFileStream(path, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
    if (*out) return 0;
    // The path goes to the message buffer because the error code alone cannot tell which file
    // failed.
    SetErrorString(path);
    return ERR_WRITEFILE;
}

// Writes an uncompressed 24-bit BMP; alpha is dropped. Adding width % 4 pads each row to a
// multiple of 4, since 3 * width + width % 4 differs from 4 * width by a multiple of 4: width 5
// gives 15 + 1 = 16 bytes, width 3 gives 9 + 3 = 12.
vcErrorCode WriteBmp(const char* path, const uint32_t* argb, int32_t width, int32_t height) {
    // Rows of 3 bytes a pixel padded to 4.
    const int64_t rowBytes = int64_t(width) * 3 + width % 4;
    const int64_t fileSize = rowBytes * height + kBmpHeaderBytes;
    // Checked in 64 bits and before the file is opened, so an oversized picture leaves the target
    // alone. 30000 x 30000 needs 2,700,000,054 bytes and ends here.
    if (fileSize > INT32_MAX) return ERR_MEM;
    vcFileStream* stream;
    if (vcErrorCode err = OpenForWriting(path, &stream)) return err;
    auto* row = static_cast<uint8_t*>(AllocHostMem(size_t(rowBytes), 1));
    if (!row) {
        CloseFileStream(stream);
        return ERR_MEM;
    }
    uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    // Fields not set below stay zero from the initialiser; a zero compression field means plain,
    // uncompressed rows.
    PutLE32(header + 2, uint32_t(fileSize));
    PutLE32(header + 10, kBmpHeaderBytes);
    PutLE32(header + 14, 40);
    PutLE32(header + 18, uint32_t(width));
    // A positive height declares the rows bottom-up, so the loop below has to start with the last
    // row of the array.
    PutLE32(header + 22, uint32_t(height));
    PutLE16(header + 26, 1);
    PutLE16(header + 28, 24);
    vcErrorCode err = 0;
    if (WriteFileStream(stream, header, sizeof header) != sizeof header) err = ERR_WRITE;
    // A stream that is not where the header ends has lost bytes on the way.
    else if (SeekFileStream(stream, 0, SEEKMODE_CURRENT) != kBmpHeaderBytes) err = ERR_WRITE;
    for (int32_t y = height - 1; !err && y >= 0; --y) {
        const uint32_t* src = argb + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // BMP stores blue, green, red: the word 0xFF112233 is written as 33 22 11.
            row[x * 3] = uint8_t(src[x]);
            row[x * 3 + 1] = uint8_t(src[x] >> 8);
            row[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
        if (WriteFileStream(stream, row, size_t(rowBytes)) != size_t(rowBytes)) err = ERR_WRITE;
    }
    FreeHostMem(row);
    // The first error travels into the finish call, so the stream is closed on the failure path as
    // well and a write error is not lost.
    return FinishFileStream(stream, err, ERR_CLOSEFILE);
}

// The whole JPEG is compressed into a memory buffer first and then written with a single call. The
// row stride is width * 4 because the array has no padding between rows.
vcErrorCode WriteJpeg(const char* path, const uint32_t* argb, int32_t width, int32_t height, int32_t quality) {
    vcFileStream* stream;
    if (vcErrorCode err = OpenForWriting(path, &stream)) return err;
    vcJpegSaveParams params{};
    params.pixels = argb;
    params.bytesPerRow = uint32_t(width) * 4;
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    // Callers may pass any number: -5 becomes 0 and 250 becomes 100.
    params.quality = uint32_t(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    // Native words lie in memory as B, G, R, A on this host.
    params.byteOrder = 1;
    SaveJpegImage(&params);
    if (params.result) {
        CloseFileStream(stream);
        return params.result;
    }
    vcErrorCode err = WriteFileStream(stream, params.data, params.size) == params.size ? 0 : ERR_WRITE;
    // The buffer belongs to this function once compression succeeded, and is released only after
    // its data has been written.
    FreeJpegBuffer(params.buffer);
    return FinishFileStream(stream, err, ERR_CLOSEFILE);
}

// The pixels as at most `colors` palette entries, keyColor (-1 none) as
// the transparent one; false when memory is short.
bool QuantizeForSave(const uint32_t* argb, int32_t width, int32_t height, int32_t colors, int32_t keyColor,
                     int32_t dither, uint8_t** indices, uint32_t* palette, int32_t* count, int32_t* transparent) {
    *indices = static_cast<uint8_t*>(AllocHostMem(size_t(width) * size_t(height), 0));
    *count = colors < 1 ? 1 : colors > 256 ? 256 : colors;
    *transparent = -1;
    // The count goes in already clamped to 1..256, so colors of 0 asks for 1 entry and 1000 for
    // 256. The upper bound matches the 256-entry palette arrays of both callers.
    if (*indices && QuantizePixels(argb, PIXFMT_NATIVE32, 4, width, height, width, *indices, palette, count,
                                   keyColor, 0, dither, transparent))
        return true;
    // Freed and nulled here, so a caller that gets false can return at once without cleaning up.
    FreeHostMem(*indices);
    *indices = nullptr;
    return false;
}

// One frame without a loop of its own; the first error is the result and
// the file is closed in every case.
vcErrorCode WriteGif(const char* path, const uint32_t* argb, int32_t width, int32_t height, int32_t keyColor,
                     int32_t colors, int32_t dither) {
    uint8_t* indices = nullptr;
    uint32_t palette[256] = {};
    int32_t count = 0, transparent = -1;
    // Quantising comes before the file is begun, so running out of memory here leaves nothing to
    // close or undo.
    if (!QuantizeForSave(argb, width, height, colors, keyColor, dither, &indices, palette, &count, &transparent))
        return ERR_MEM;
    vcGifWriter* gif = nullptr;
    vcErrorCode err = BeginGifFile(path, width, height, &gif);
    // The frame is written first and its result handed to the finish call, which runs even when
    // the frame failed. A failed begin skips both.
    if (!err)
        err = FinishGifFile(gif, WriteGifFrame(gif, indices, width, height, 0, palette, count,
                                               keyColor != -1 ? transparent : -1, 0, 0));
    FreeHostMem(indices);
    return err;
}

// The first enabled image saver, in load order, whose formats list the code.
vcPluginInfo* FindImageSaver(int32_t format, const vcSaverFormat** entry) {
    // Load order decides: when two plugins list the same code, the earlier one gets the picture.
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        if (!info || !(info->capabilities & PLUGINCAPS_SAVEIMAGE) || info->disabled) continue;
        const auto* formats = static_cast<const vcSaverFormat*>(info->saveImageFormats);
        // The format table ends at an entry with formatId 0; a plugin with no table is passed
        // over.
        for (const vcSaverFormat* f = formats; f && f->formatId; ++f) {
            if (int32_t(f->formatId) != format) continue;
            *entry = f;
            return info;
        }
    }
    return nullptr;
}

// Builds one request in either of two shapes, chosen by the matched format entry: the caller's
// ARGB words at width * 4 bytes a row, or palette indices at one byte a pixel. The true-colour
// shape ignores keyColor, colors and dither. Quality is passed on unclamped, unlike for JPEG.
vcErrorCode SaveThroughPlugin(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                              int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither) {
    const vcSaverFormat* entry = nullptr;
    vcPluginInfo* saver = FindImageSaver(format, &entry);
    if (!saver) return ERR_UNKNOWNIMGOUT;
    vcImageSaveRequest request{};
    request.width = width;
    request.height = height;
    request.quality = quality;
    request.transparentIndex = -1;
    request.format = uint32_t(format);
    uint8_t* indices = nullptr;
    uint32_t palette[256] = {};
    if (entry->flags & SAVERFORMAT_TRUECOLOR) {
        request.pixels = const_cast<uint32_t*>(argb);
        request.bytesPerRow = width * 4;
        // Alpha is announced only when the picture has it and the format can hold it.
        if (hasAlpha && (entry->flags & SAVERFORMAT_ALPHA)) request.flags |= SAVEREQUEST_ALPHA;
    } else {
        int32_t count = 0, transparent = -1;
        if (!QuantizeForSave(argb, width, height, colors, keyColor, dither, &indices, palette, &count, &transparent))
            return ERR_MEM;
        // The request merely points at indices and the local palette, so both must outlive the
        // save call below.
        request.pixels = indices;
        request.palette = palette;
        request.bytesPerRow = width;
        request.paletteMode = 1;
        request.colorCount = count;
        if (keyColor != -1) {
            request.transparentIndex = transparent;
            request.flags |= SAVEREQUEST_TRANSPARENT;
        }
    }
    auto save = reinterpret_cast<vcSaveImageFn>(saver->saveImageEntries[1]);
    vcNamedReplace target;
    vcErrorCode err = BeginNamedReplace(path, &target);
    // The plugin reports success as nonzero, the reverse of vcErrorCode. It is given the
    // replacement's name instead of path, so the target is untouched while it writes. A missing
    // entry point counts as a failed save.
    if (!err) err = save && save(target.name, &request) ? 0 : ERR_SAVEIMAGE;
    FreeHostMem(indices);
    // Receives the error too, since it must settle the replacement after a failure as well as
    // after a success.
    return FinishNamedReplace(&target, err);
}

vcErrorCode WriteImage(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                       int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither) {
    switch (format) {
    case IMAGEKIND_BMP: return WriteBmp(path, argb, width, height);
    case IMAGEKIND_PNG: return SavePNGFromARGB(path, argb, width, height, hasAlpha);
    case IMAGEKIND_JPEG: return WriteJpeg(path, argb, width, height, quality);
    case IMAGEKIND_GIF: return WriteGif(path, argb, width, height, keyColor, colors, dither);
    case IMAGEKIND_ILBM: return SaveIlbmImage(path, argb, width, height);
    default: return SaveThroughPlugin(format, argb, width, height, path, keyColor, hasAlpha, quality, colors, dither);
    }
}

}  // namespace

// Also called directly by other code, so it checks the sides itself instead of relying on
// SaveImageFile.
vcErrorCode SavePNGFromARGB(const char* path, const uint32_t* argb, int32_t width, int32_t height, int hasAlpha) {
    // Sides the writer takes; a negative size would wrap.
    if (width <= 0 || height <= 0) {
        SetErrorString(path);
        return ERR_MEM;
    }
    vcPngSaveParams params = {path, argb, uint32_t(width) * 4, uint32_t(width), uint32_t(height),
                              uint32_t(hasAlpha ? 1 : 0), 0};
    SavePngImage(&params);
    if (params.result) SetErrorString(path);
    return params.result;
}

// The gate for all formats: the writers multiply and cast the sides to unsigned types, which
// relies on both being positive.
vcErrorCode SaveImageFile(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                          int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither) {
    if (!argb || width <= 0 || height <= 0) return ERR_MEM;
    return WriteImage(format, argb, width, height, path, keyColor, hasAlpha, quality, colors, dither);
}

// Writes only to the values it finds, so the caller must fill in the defaults beforehand. No range
// is enforced here: a quality of 250 is returned as 250 and left to the writer.
void ReadImageSaveOptions(vcState* L, int argIndex, int32_t* quality, int32_t* colors, int32_t* dither) {
    if (GetStackTop(L) < argIndex || GetValueType(L, argIndex) == VMT_NIL) return;
    if (GetValueType(L, argIndex) != VMT_TABLE) {
        *quality = ToInt32Saturated(CheckNumber(L, argIndex));
        return;
    }
    GetTableFieldInt(L, argIndex, "quality", quality, nullptr);
    GetTableFieldInt(L, argIndex, "colors", colors, nullptr);
    GetTableFieldInt(L, argIndex, "dither", dither, nullptr);
}

// Makes a temporary ARGB copy, saves it and frees it whether or not the save worked. Raw mode
// ignores mask and alpha for the pixels.
vcErrorCode SaveBitMapRegion(int32_t format, const vcBitMap* bitmap, int32_t width, int32_t height,
                             const char* path, const vcBitMap* mask, int32_t keyColor, const vcBitMap* alpha,
                             int32_t quality, int32_t colors, int32_t dither, int rawMode) {
    uint32_t* argb = nullptr;
    uint32_t hasAlpha = alpha ? 1 : 0;
    if (rawMode) {
        // hasAlpha goes in by address so that the copy can report the bitmap's own alpha,
        // replacing the guess made from the alpha argument.
        if (vcErrorCode err = CopyBitMapToARGB(bitmap, 0, 0, width, height, &hasAlpha, &argb)) return err;
    } else {
        argb = ReadBitMapARGB(bitmap, 0, 0, width, height, mask, alpha, uint32_t(keyColor), 0, 0);
        if (!argb) return ERR_MEM;
    }
    const vcErrorCode err =
        SaveImageFile(format, argb, width, height, path, keyColor, hasAlpha ? 1 : 0, quality, colors, dither);
    FreeHostMem(argb);
    return err;
}
