#include "media/codecs/png_codec.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define VC_PNG_SHUFFLED_ROWS 1
#endif

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"

// libpng reports errors by longjmp: everything a jump must free lives in a
// plain context record, never in a C++ object with a destructor.

namespace {

struct vcPngContext {
    std::jmp_buf jump;
    vcFileStream* stream;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint32_t* pixels;
    uint8_t* row;  // the writer's packed row, or the reader's RGB row
    uint32_t shortWrite;
};

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    auto* context = static_cast<vcPngContext*>(png_get_error_ptr(png));
    std::longjmp(context->jump, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<vcPngContext*>(png_get_io_ptr(png));
    if (ReadFileStream(context->stream, data, length) != length) png_error(png, "Read error!");
}

void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<vcPngContext*>(png_get_io_ptr(png));
    // A full disk must not pass for a written picture.
    if (WriteFileStream(context->stream, data, length) != length) {
        context->shortWrite = 1;
        png_error(png, "Write error!");
    }
}

void FlushStream(png_structp png) {
    auto* context = static_cast<vcPngContext*>(png_get_io_ptr(png));
    FlushFileStream(context->stream, 0);
}

// Allocation in 64 bits: sizes come from the file. No picture or row
// holds more than a signed 32-bit count of bytes.
void* AllocBytes(uint64_t bytes) {
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return nullptr;
    return AllocHostMem(size_t(bytes), 0);
}

// The rows the header declares, as stored before compression, against the
// compressed bytes the rest of the file can hold.
bool RowsFitFile(vcPngContext* c, png_uint_32 w, png_uint_32 h, int bitDepth, int colorType) {
    int channels = 1;
    if (colorType == PNG_COLOR_TYPE_RGB) channels = 3;
    else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    const uint64_t rowBytes = (uint64_t(w) * uint64_t(channels) * uint64_t(bitDepth) + 7) / 8;
    return DeclaredFits(rowBytes * h, StreamBytesLeft(c->stream), CODING_ZLIB);
}

void PackRow(const uint32_t* pixels, uint8_t* row, uint32_t width, bool alpha) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = pixels[x];
        *row++ = uint8_t(p >> 16);
        *row++ = uint8_t(p >> 8);
        *row++ = uint8_t(p);
        if (alpha) *row++ = uint8_t(p >> 24);
    }
}

// Before png_read_update_info: the transformations that give each pixel as
// one native 0xAARRGGBB word (bytes B, G, R, A in memory), alpha 0 where
// the file has none.
void AskForWords(png_structp png, png_infop info, int bitDepth, int colorType) {
    static_assert(std::endian::native == std::endian::little, "pixel words are read as B, G, R, A bytes");
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Entries with red and blue swapped expand straight to B, G, R
        // order, with no pass over the rows to swap them.
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) && count > 0 && count <= PNG_MAX_PALETTE_LENGTH) {
            png_color swapped[PNG_MAX_PALETTE_LENGTH];
            for (int i = 0; i < count; ++i) swapped[i] = {entries[i].blue, entries[i].green, entries[i].red};
            png_set_PLTE(png, info, swapped, count);
        }
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Grey comes out the same either way round.
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
}

// A row of R, G, B bytes as words 0x00RRGGBB, what AskForWords has libpng
// make of it.
void WidenRgbRowPlain(const uint8_t* rgb, uint32_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3) out[x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

#ifdef VC_PNG_SHUFFLED_ROWS
// Four pixels a step by one byte shuffle; each step reads sixteen bytes
// for its twelve, so the last pixels go the plain way.
[[gnu::target("ssse3")]] void WidenRgbRowShuffled(const uint8_t* rgb, uint32_t* out, uint32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    uint32_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * uint64_t(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(v, order));
    }
    WidenRgbRowPlain(rgb + 3 * uint64_t(x), out + x, width - x);
}
#endif

void WidenRgbRow(const uint8_t* rgb, uint32_t* out, uint32_t width) {
#ifdef VC_PNG_SHUFFLED_ROWS
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) return WidenRgbRowShuffled(rgb, out, width);
#endif
    WidenRgbRowPlain(rgb, out, width);
}

// The decoding steps; a libpng error jumps out of here.
vcErrorCode DecodePng(vcPngContext* c, int identifyOnly, int32_t* width, int32_t* height, int32_t* hasAlpha) {
    png_set_read_fn(c->png, c, ReadFromStream);
    png_read_info(c->png, c->info);
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(c->png, c->info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!identifyOnly && !RowsFitFile(c, w, h, bitDepth, colorType)) return ERR_LOADPICTURE2;
    // Plain 8-bit RGB rows are widened here, in one pass over a row the
    // cache still holds, where libpng would take two (swap, then filler).
    const bool rgbRows = bitDepth == 8 && colorType == PNG_COLOR_TYPE_RGB && interlace == PNG_INTERLACE_NONE &&
                         !png_get_valid(c->png, c->info, PNG_INFO_tRNS);
    if (!rgbRows) AskForWords(c->png, c->info, bitDepth, colorType);
    const int passes = png_set_interlace_handling(c->png);
    png_read_update_info(c->png, c->info);
    const int resultType = png_get_color_type(c->png, c->info);
    const bool alpha = resultType == PNG_COLOR_TYPE_RGB_ALPHA;
    if (identifyOnly) {
        *width = int32_t(w);
        *height = int32_t(h);
        *hasAlpha = alpha;
        return 0;
    }
    const int channels = rgbRows ? 3 : 4;
    if (png_get_bit_depth(c->png, c->info) != 8 || png_get_channels(c->png, c->info) != channels ||
        png_get_rowbytes(c->png, c->info) != uint64_t(w) * channels)
        return ERR_LOADPICTURE2;
    c->pixels = static_cast<uint32_t*>(AllocBytes(uint64_t(w) * h * 4));
    if (!c->pixels) return ERR_MEM;
    if (rgbRows && !(c->row = static_cast<uint8_t*>(AllocBytes(uint64_t(w) * 3)))) return ERR_MEM;
    // Rows straight into the words (or through the RGB row); an
    // interlaced file's passes each place their own pixels, and the seven
    // together cover every one.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            if ((y & 63) == 0 && TerminationSignal()) return ERR_USERABORT;
            uint32_t* out = c->pixels + uint64_t(y) * w;
            if (!rgbRows) {
                png_read_row(c->png, reinterpret_cast<png_bytep>(out), nullptr);
                continue;
            }
            png_read_row(c->png, c->row, nullptr);
            WidenRgbRow(c->row, out, w);
        }
    png_read_end(c->png, c->endInfo);
    *width = int32_t(w);
    *height = int32_t(h);
    *hasAlpha = alpha;
    return 0;
}

vcErrorCode EncodePng(vcPngContext* c, const vcPngSaveParams* p) {
    png_set_write_fn(c->png, c, WriteToStream, FlushStream);
    png_set_IHDR(c->png, c->info, p->width, p->height, 8, p->withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(c->png, c->info);
    c->row = static_cast<uint8_t*>(AllocBytes(uint64_t(p->width) * 4));
    if (!c->row) return ERR_MEM;
    const auto* source = reinterpret_cast<const uint8_t*>(p->pixels);
    for (uint32_t y = 0; y < p->height; ++y, source += p->bytesPerRow) {
        PackRow(reinterpret_cast<const uint32_t*>(source), c->row, p->width, p->withAlpha != 0);
        png_write_row(c->png, c->row);
    }
    png_write_end(c->png, c->info);
    return 0;
}

}  // namespace

void LoadPngImage(vcFileStream* stream, int identifyOnly, int32_t* width, int32_t* height, uint32_t** pixels,
                  int32_t* hasAlpha, vcErrorCode* result) {
    vcPngContext* c = static_cast<vcPngContext*>(AllocHostMem(sizeof(vcPngContext), 1));
    if (!c) {
        *result = ERR_MEM;
        return;
    }
    c->stream = stream;
    c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, c, JumpOnError, IgnoreWarning);
    if (c->png) c->info = png_create_info_struct(c->png);
    if (c->info) c->endInfo = png_create_info_struct(c->png);
    vcErrorCode err = ERR_MEM;
    if (c->endInfo) {
        if (setjmp(c->jump) == 0) err = DecodePng(c, identifyOnly, width, height, hasAlpha);
        else err = ERR_LOADPICTURE2;
    }
    png_destroy_read_struct(c->png ? &c->png : nullptr, c->info ? &c->info : nullptr,
                            c->endInfo ? &c->endInfo : nullptr);
    FreeHostMem(c->row);
    if (err || identifyOnly) {
        FreeHostMem(c->pixels);
        c->pixels = nullptr;
    }
    if (!identifyOnly) *pixels = c->pixels;
    *result = err;
    FreeHostMem(c);
}

void SavePngImage(vcPngSaveParams* p) {
    p->result = 0;
    vcPngContext* c = static_cast<vcPngContext*>(AllocHostMem(sizeof(vcPngContext), 1));
    if (!c) {
        p->result = ERR_MEM;
        return;
    }
    c->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, c, JumpOnError, IgnoreWarning);
    if (c->png) c->info = png_create_info_struct(c->png);
    vcErrorCode err = ERR_MEM;
    if (c->info) {
        c->stream = OpenFileStream(p->fileName, FILESTREAM_WRITE | FILESTREAM_REPLACE | FILESTREAM_ADAPTERS, nullptr);
        if (!c->stream) err = ERR_WRITEFILE;
        else if (setjmp(c->jump) == 0) err = EncodePng(c, p);
        else err = c->shortWrite ? ERR_WRITE : ERR_MEM;
    }
    if (c->stream) err = FinishFileStream(c->stream, err);
    png_destroy_write_struct(c->png ? &c->png : nullptr, c->info ? &c->info : nullptr);
    FreeHostMem(c->row);
    FreeHostMem(c);
    p->result = err;
}
