#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/file_stream.h"
#include "media/codecs/declared_size.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/jpeg_errors.h"

// libjpeg reports errors by longjmp: everything a jump must free lives in a
// plain context record, never in a C++ object with a destructor.

namespace {

// File reads of this size keep the decoder from waiting on small ones.
constexpr size_t kSourceBytes = 65536;
// Scanlines asked for per read: the decoder writes them straight into the
// picture's rows.
constexpr uint32_t kRowsPerRead = 16;

struct vcJpegSource {
    jpeg_source_mgr pub;
    vcFileStream* stream;
    const uint8_t* data;
    size_t position;
    size_t size;
    JOCTET* buffer;
    uint32_t startOfFile;
};

struct vcJpegReadContext {
    vcJpegErrorJump errors;
    jpeg_decompress_struct cinfo;
    uint32_t created;
    uint32_t* pixels;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<vcJpegSource*>(cinfo->src)->startOfFile = 1; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<vcJpegSource*>(cinfo->src);
    size_t got;
    const JOCTET* from = src->buffer;
    if (src->stream) {
        got = ReadFileStream(src->stream, src->buffer, kSourceBytes);
    } else {
        // A block in memory is read where it lies, all at once.
        got = src->size - src->position;
        from = src->data + src->position;
        src->position = src->size;
    }
    if (got == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A cut-short file ends here; the decoder fills in the rest.
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = from;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = 0;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = reinterpret_cast<vcJpegSource*>(cinfo->src);
    while (size_t(count) > src->pub.bytes_in_buffer) {
        count -= long(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
        // Past the end every fill gives the same two-byte end marker: a
        // marker length of up to 64 KB would read the file's end that many
        // times over. Where those fills would leave off:
        if (src->pub.next_input_byte == kEndOfImage && size_t(count) > 2) count = (count - 1) % 2 + 1;
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr cinfo, vcFileStream* stream, const void* data, size_t byteCount) {
    auto* src = static_cast<vcJpegSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(vcJpegSource)));
    std::memset(src, 0, sizeof *src);
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    if (byteCount) {
        src->data = static_cast<const uint8_t*>(data);
        src->size = byteCount;
    } else {
        src->stream = stream;
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBytes));
    }
    cinfo->src = &src->pub;
}

bool IsAdobe(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 14 && m->data_length > 11 && std::memcmp(m->data, "Adobe", 5) == 0) return true;
    return false;
}

// Where source row k, column j lands in a w x h result.
inline uint64_t Place(int32_t orientation, uint32_t k, uint32_t j, uint32_t w, uint32_t h) {
    switch (orientation) {
    case 2: return uint64_t(k) * w + (w - 1 - j);
    case 3: return uint64_t(h - 1 - k) * w + (w - 1 - j);
    case 4: return uint64_t(h - 1 - k) * w + j;
    case 5: return uint64_t(j) * w + k;
    case 6: return uint64_t(j) * w + (w - 1 - k);
    case 7: return uint64_t(h - 1 - j) * w + (w - 1 - k);
    case 8: return uint64_t(h - 1 - j) * w + k;
    default: return uint64_t(k) * w + j;
    }
}

// Colour words from the decoder's B, G, R, X bytes: alpha 0.
void ClearAlpha(uint32_t* words, uint64_t count) {
    static_assert(std::endian::native == std::endian::little, "B, G, R, X bytes are read as one word");
    for (uint64_t i = 0; i < count; ++i) words[i] &= 0x00FFFFFFu;
}

void CmykRow(const uint8_t* s, uint32_t* out, uint32_t width, bool inverted) {
    for (uint32_t j = 0; j < width; ++j, s += 4) {
        uint32_t cc = s[0], m = s[1], y = s[2], kk = s[3];
        if (inverted) cc = 255 - cc, m = 255 - m, y = 255 - y, kk = 255 - kk;
        const uint32_t kp = 255 - kk;
        out[j] = (255 - cc) * kp / 255 << 16 | (255 - m) * kp / 255 << 8 | (255 - y) * kp / 255;
    }
}

// An upright colour picture: the decoder writes whole rows of words.
vcErrorCode ReadUpright(j_decompress_ptr cinfo, uint32_t* pixels) {
    const uint32_t sw = cinfo->output_width, sh = cinfo->output_height;
    JSAMPROW rows[kRowsPerRead];
    while (cinfo->output_scanline < sh) {
        const uint32_t k = cinfo->output_scanline;
        const uint32_t n = sh - k < kRowsPerRead ? sh - k : kRowsPerRead;
        for (uint32_t i = 0; i < n; ++i) rows[i] = reinterpret_cast<JSAMPROW>(pixels + uint64_t(k + i) * sw);
        if (TerminationSignal()) return ERR_USERABORT;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) return ERR_LOADPICTURE2;
        ClearAlpha(pixels + uint64_t(k) * sw, uint64_t(got) * sw);
    }
    return 0;
}

// A turned or CMYK picture, a row at a time through the decoder's buffer.
vcErrorCode ReadByRows(j_decompress_ptr cinfo, uint32_t* pixels, int32_t orientation, bool cmyk, bool inverted,
                       uint32_t w, uint32_t h) {
    const uint32_t sw = cinfo->output_width, sh = cinfo->output_height;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 JDIMENSION(sw * 4), 1);
    while (cinfo->output_scanline < sh) {
        const uint32_t k = cinfo->output_scanline;
        if ((k % kRowsPerRead) == 0 && TerminationSignal()) return ERR_USERABORT;
        if (jpeg_read_scanlines(cinfo, row, 1) == 0) return ERR_LOADPICTURE2;
        if (cmyk) {
            CmykRow(row[0], pixels + uint64_t(k) * sw, sw, inverted);
            continue;
        }
        const auto* words = reinterpret_cast<const uint32_t*>(row[0]);
        for (uint32_t j = 0; j < sw; ++j) pixels[Place(orientation, k, j, w, h)] = words[j] & 0x00FFFFFFu;
    }
    return 0;
}

vcErrorCode Decode(vcJpegReadContext* c, vcFileStream* stream, const void* data, size_t byteCount, int identifyOnly,
                   int32_t orientation, int32_t* outWidth, int32_t* outHeight) {
    jpeg_decompress_struct* cinfo = &c->cinfo;
    jpeg_create_decompress(cinfo);
    c->created = 1;
    InstallSource(cinfo, stream, data, byteCount);
    jpeg_save_markers(cinfo, JPEG_APP0 + 14, 256);
    jpeg_read_header(cinfo, TRUE);
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // Colour comes out as B, G, R, X bytes: native pixel words once X is cleared.
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    if (orientation < 1 || orientation > 8 || cmyk) orientation = 1;
    const bool turned = orientation >= 5;
    if (identifyOnly) {
        *outWidth = int32_t(turned ? cinfo->image_height : cinfo->image_width);
        *outHeight = int32_t(turned ? cinfo->image_width : cinfo->image_height);
        return 0;
    }
    // The decoder's own buffers (a progressive file's whole picture of
    // coefficients) come from the declared size.
    const int64_t fileBytes = stream ? GetFileStreamSize(stream) : int64_t(byteCount);
    if (!DeclaredFits(uint64_t(cinfo->image_width) * cinfo->image_height, fileBytes, CODING_JPEG))
        return ERR_LOADPICTURE2;
    jpeg_start_decompress(cinfo);
    if (cinfo->out_color_components != 4) return ERR_LOADPICTURE2;
    const bool inverted = cmyk && IsAdobe(cinfo);
    const uint32_t sw = cinfo->output_width, sh = cinfo->output_height;
    const uint32_t w = turned ? sh : sw, h = turned ? sw : sh;
    const uint64_t bytes = uint64_t(w) * h * 4;
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return ERR_MEM;
    c->pixels = static_cast<uint32_t*>(AllocHostMem(size_t(bytes), 0));
    if (!c->pixels) return ERR_MEM;
    const vcErrorCode err = !cmyk && orientation == 1
                                ? ReadUpright(cinfo, c->pixels)
                                : ReadByRows(cinfo, c->pixels, orientation, cmyk, inverted, w, h);
    if (err) return err;
    jpeg_finish_decompress(cinfo);
    *outWidth = int32_t(w);
    *outHeight = int32_t(h);
    return 0;
}

}  // namespace

vcErrorCode LoadJpegImage(vcFileStream* stream, const void* data, size_t byteCount, int identifyOnly,
                          int32_t orientation, int32_t* outWidth, int32_t* outHeight, uint32_t** outPixels) {
    auto* c = static_cast<vcJpegReadContext*>(AllocHostMem(sizeof(vcJpegReadContext), 1));
    if (!c) return ERR_MEM;
    c->cinfo.err = InitJpegErrorJump(&c->errors);
    int32_t width = 0, height = 0;
    vcErrorCode err;
    if (setjmp(c->errors.jump) == 0) err = Decode(c, stream, data, byteCount, identifyOnly, orientation, &width, &height);
    else err = ERR_LOADPICTURE2;
    if (c->created) jpeg_destroy_decompress(&c->cinfo);
    if (err) {
        FreeHostMem(c->pixels);
    } else {
        *outWidth = width;
        *outHeight = height;
        if (!identifyOnly && outPixels) *outPixels = c->pixels;
    }
    FreeHostMem(c);
    return err;
}
