#include "display/graphics/image_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "core/runtime/table_fields.h"
#include "display/bitmap/argb_bitmap.h"
#include "display/bitmap/pixel_format.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"
#include "display/bitmap/effects/copy_bitmap.h"
#include "pixel/quantize/quantize.h"
#include "platform/host_path.h"
#include "platform/memory.h"
#include "plugins/plugin_list.h"

namespace {

constexpr int32_t kBmpHeaderBytes = 54;

void PutLE16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void PutLE32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// Host files report a failing close (a full disk at the last flush) as 0;
// adapters answer in their own terms.
vcErrorCode CloseWritten(vcFileStream* stream, vcErrorCode err) {
    const bool host = !stream->adapter;
    if (CloseFileStream(stream) == 0 && host && !err) return ERR_CLOSEFILE;
    return err;
}

vcErrorCode OpenForWriting(const char* path, vcFileStream** out) {
    *out = OpenFileStream(path, FILESTREAM_WRITE | FILESTREAM_ADAPTERS, nullptr);
    if (*out) return 0;
    SetErrorString(path);
    return ERR_WRITEFILE;
}

vcErrorCode WriteBmp(const char* path, const uint32_t* argb, int32_t width, int32_t height) {
    // Rows of 3 bytes a pixel padded to 4.
    const int64_t rowBytes = int64_t(width) * 3 + width % 4;
    const int64_t fileSize = rowBytes * height + kBmpHeaderBytes;
    if (fileSize > INT32_MAX) return ERR_MEM;
    vcFileStream* stream;
    if (vcErrorCode err = OpenForWriting(path, &stream)) return err;
    auto* row = static_cast<uint8_t*>(AllocHostMem(size_t(rowBytes), 1));
    if (!row) {
        CloseFileStream(stream);
        return ERR_MEM;
    }
    uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    PutLE32(header + 2, uint32_t(fileSize));
    PutLE32(header + 10, kBmpHeaderBytes);
    PutLE32(header + 14, 40);
    PutLE32(header + 18, uint32_t(width));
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
            row[x * 3] = uint8_t(src[x]);
            row[x * 3 + 1] = uint8_t(src[x] >> 8);
            row[x * 3 + 2] = uint8_t(src[x] >> 16);
        }
        if (WriteFileStream(stream, row, size_t(rowBytes)) != size_t(rowBytes)) err = ERR_WRITE;
    }
    FreeHostMem(row);
    return CloseWritten(stream, err);
}

vcErrorCode WriteJpeg(const char* path, const uint32_t* argb, int32_t width, int32_t height, int32_t quality) {
    vcFileStream* stream;
    if (vcErrorCode err = OpenForWriting(path, &stream)) return err;
    vcJpegSaveParams params{};
    params.pixels = argb;
    params.bytesPerRow = uint32_t(width) * 4;
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    params.quality = uint32_t(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    // Native words lie in memory as B, G, R, A on this host.
    params.byteOrder = 1;
    SaveJpegImage(&params);
    if (params.result) {
        CloseFileStream(stream);
        return params.result;
    }
    vcErrorCode err = WriteFileStream(stream, params.data, params.size) == params.size ? 0 : ERR_WRITE;
    FreeJpegBuffer(params.buffer);
    return CloseWritten(stream, err);
}

// The pixels as at most `colors` palette entries, keyColor (-1 none) as
// the transparent one; false when memory is short.
bool QuantizeForSave(const uint32_t* argb, int32_t width, int32_t height, int32_t colors, int32_t keyColor,
                     int32_t dither, uint8_t** indices, uint32_t* palette, int32_t* count, int32_t* transparent) {
    *indices = static_cast<uint8_t*>(AllocHostMem(size_t(width) * size_t(height), 0));
    *count = colors < 1 ? 1 : colors > 256 ? 256 : colors;
    *transparent = -1;
    if (*indices && QuantizePixels(argb, PIXFMT_NATIVE32, 4, width, height, width, *indices, palette, count,
                                   keyColor, 0, dither, transparent))
        return true;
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
    if (!QuantizeForSave(argb, width, height, colors, keyColor, dither, &indices, palette, &count, &transparent))
        return ERR_MEM;
    vcGifWriter* gif = nullptr;
    vcErrorCode err = BeginGifFile(path, width, height, &gif);
    if (!err) {
        err = WriteGifFrame(gif, indices, width, height, 0, palette, count, keyColor != -1 ? transparent : -1, 0, 0);
        const vcErrorCode finished = FinishGifFile(gif);
        if (!err) err = finished;
    }
    FreeHostMem(indices);
    return err;
}

// The first enabled image saver, in load order, whose formats list the code.
vcPluginInfo* FindImageSaver(int32_t format, const vcSaverFormat** entry) {
    for (vcPluginNode* node = GetPluginListState()->pluginList; node; node = node->next) {
        vcPluginInfo* info = node->handle ? node->handle->info : nullptr;
        if (!info || !(info->capabilities & PLUGINCAPS_SAVEIMAGE) || info->disabled) continue;
        const auto* formats = static_cast<const vcSaverFormat*>(info->saveImageFormats);
        for (const vcSaverFormat* f = formats; f && f->formatId; ++f) {
            if (int32_t(f->formatId) != format) continue;
            *entry = f;
            return info;
        }
    }
    return nullptr;
}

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
        if (hasAlpha && (entry->flags & SAVERFORMAT_ALPHA)) request.flags |= SAVEREQUEST_ALPHA;
    } else {
        int32_t count = 0, transparent = -1;
        if (!QuantizeForSave(argb, width, height, colors, keyColor, dither, &indices, palette, &count, &transparent))
            return ERR_MEM;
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
    const int32_t written = save ? save(path, &request) : 0;
    FreeHostMem(indices);
    return written ? 0 : ERR_SAVEIMAGE;
}

vcErrorCode WriteImage(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                       int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither) {
    switch (format) {
    case IMGFMT_BMP: return WriteBmp(path, argb, width, height);
    case IMGFMT_PNG: return SavePNGFromARGB(path, argb, width, height, hasAlpha);
    case IMGFMT_JPEG: return WriteJpeg(path, argb, width, height, quality);
    case IMGFMT_GIF: return WriteGif(path, argb, width, height, keyColor, colors, dither);
    case IMGFMT_ILBM: return SaveIlbmImage(path, argb, width, height);
    default: return SaveThroughPlugin(format, argb, width, height, path, keyColor, hasAlpha, quality, colors, dither);
    }
}

// A new empty file beside the target, named ".<name>.XXXXXX<extension>",
// with the mode a new file at the target would get (the target's own mode
// when it exists). Only plain host names qualify: linked names, PROGDIR:
// names and names file adapters may serve are written in place.
bool MakeTempBeside(const char* path, char* temp, size_t size) {
    if (std::strncmp(path, ":::", 3) == 0 || std::strncmp(path, "PROGDIR:", 8) == 0) return false;
    if (*GetLoaderList(PLUGINCAPS_FILEADAPTER)) return false;
    char host[VC_HOST_NAME_SIZE];
    if (!ConvertPathToHost(path, host, sizeof host, 0)) return false;
    const char* slash = std::strrchr(host, '/');
    const char* base = slash ? slash + 1 : host;
    if (!*base) return false;
    const char* dot = std::strrchr(base, '.');
    const char* extension = dot && dot != base ? dot : "";
    const int dirLength = int(base - host);
    const int n = std::snprintf(temp, size, "%.*s.%s.XXXXXX%s", dirLength, host, base, extension);
    if (n < 0 || size_t(n) >= size) return false;
    char* system = ConvertPathToSystem(temp, 0);
    char* made = system ? system : temp;
    const int fd = mkostemps(made, int(std::strlen(extension)), O_CLOEXEC);
    if (fd >= 0 && system) {
        // The random part is ASCII: take it back into the program's form.
        const size_t at = std::strlen(temp) - std::strlen(extension) - 6;
        std::memcpy(temp + at, system + std::strlen(system) - std::strlen(extension) - 6, 6);
    }
    FreeHostMem(system);
    if (fd < 0) return false;
    struct stat st;
    char* targetSystem = ConvertPathToSystem(host, 0);
    mode_t mode;
    if (stat(targetSystem ? targetSystem : host, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    FreeHostMem(targetSystem);
    fchmod(fd, mode);
    close(fd);
    return true;
}

bool RenameOver(const char* from, const char* to) {
    char host[VC_HOST_NAME_SIZE];
    if (!ConvertPathToHost(to, host, sizeof host, 0)) return false;
    char* fromSystem = ConvertPathToSystem(from, 0);
    char* toSystem = ConvertPathToSystem(host, 0);
    const bool ok = std::rename(fromSystem ? fromSystem : from, toSystem ? toSystem : host) == 0;
    FreeHostMem(fromSystem);
    FreeHostMem(toSystem);
    return ok;
}

void RemoveFile(const char* name) {
    char* system = ConvertPathToSystem(name, 0);
    unlink(system ? system : name);
    FreeHostMem(system);
}

}  // namespace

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

vcErrorCode SaveImageFile(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                          int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither) {
    if (!argb || width <= 0 || height <= 0) return ERR_MEM;
    char temp[VC_HOST_NAME_SIZE];
    if (!MakeTempBeside(path, temp, sizeof temp))
        return WriteImage(format, argb, width, height, path, keyColor, hasAlpha, quality, colors, dither);
    vcErrorCode err = WriteImage(format, argb, width, height, temp, keyColor, hasAlpha, quality, colors, dither);
    if (!err && !RenameOver(temp, path)) err = ERR_WRITEFILE;
    if (err) {
        RemoveFile(temp);
        // Messages name the file the script asked for.
        SetErrorString(path);
    }
    return err;
}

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

vcErrorCode SaveBitMapRegion(int32_t format, const vcBitMap* bitmap, int32_t width, int32_t height,
                             const char* path, const vcBitMap* mask, int32_t keyColor, const vcBitMap* alpha,
                             int32_t quality, int32_t colors, int32_t dither, int rawMode) {
    uint32_t* argb = nullptr;
    uint32_t hasAlpha = alpha ? 1 : 0;
    if (rawMode) {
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
