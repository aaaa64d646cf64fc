#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "core/streams/file_stream.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/jpeg_errors.h"
#include "platform/memory.h"

// libjpeg reports errors by longjmp: everything a jump must free lives in a
// plain context record, never in a C++ object with a destructor.

namespace {

constexpr size_t kSourceBytes = 4096;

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
    if (src->stream) {
        got = ReadFileStream(src->stream, src->buffer, kSourceBytes);
    } else {
        got = src->size - src->position < kSourceBytes ? src->size - src->position : kSourceBytes;
        std::memcpy(src->buffer, src->data + src->position, got);
        src->position += got;
    }
    if (got == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A cut-short file ends here; the decoder fills in the rest.
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer;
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
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr cinfo, vcFileStream* stream, const void* data, size_t byteCount) {
    auto* src = static_cast<vcJpegSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(vcJpegSource)));
    std::memset(src, 0, sizeof *src);
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBytes));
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

vcErrorCode Decode(vcJpegReadContext* c, vcFileStream* stream, const void* data, size_t byteCount, int identifyOnly,
                   int32_t orientation, int32_t* outWidth, int32_t* outHeight) {
    jpeg_decompress_struct* cinfo = &c->cinfo;
    jpeg_create_decompress(cinfo);
    c->created = 1;
    InstallSource(cinfo, stream, data, byteCount);
    jpeg_save_markers(cinfo, JPEG_APP0 + 14, 256);
    jpeg_read_header(cinfo, TRUE);
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (orientation < 1 || orientation > 8 || cmyk) orientation = 1;
    const bool turned = orientation >= 5;
    if (identifyOnly) {
        *outWidth = int32_t(turned ? cinfo->image_height : cinfo->image_width);
        *outHeight = int32_t(turned ? cinfo->image_width : cinfo->image_height);
        return 0;
    }
    jpeg_start_decompress(cinfo);
    const int components = cinfo->out_color_components;
    if ((cmyk && components != 4) || (!cmyk && components != 3)) return ERR_LOADPICTURE2;
    const bool inverted = cmyk && IsAdobe(cinfo);
    const uint32_t sw = cinfo->output_width, sh = cinfo->output_height;
    JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  JDIMENSION(sw * uint32_t(components)), 1);
    const uint32_t w = turned ? sh : sw, h = turned ? sw : sh;
    const uint64_t bytes = uint64_t(w) * h * 4;
    if (bytes == 0 || bytes > uint64_t(INT32_MAX)) return ERR_MEM;
    c->pixels = static_cast<uint32_t*>(AllocHostMem(size_t(bytes), 0));
    if (!c->pixels) return ERR_MEM;
    while (cinfo->output_scanline < sh) {
        const uint32_t k = cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, rows, 1);
        const uint8_t* s = rows[0];
        if (cmyk) {
            uint32_t* out = c->pixels + uint64_t(k) * sw;
            for (uint32_t j = 0; j < sw; ++j, s += 4) {
                uint32_t cc = s[0], m = s[1], y = s[2], kk = s[3];
                if (inverted) cc = 255 - cc, m = 255 - m, y = 255 - y, kk = 255 - kk;
                const uint32_t kp = 255 - kk;
                out[j] = (255 - cc) * kp / 255 << 16 | (255 - m) * kp / 255 << 8 | (255 - y) * kp / 255;
            }
        } else if (orientation == 1) {
            uint32_t* out = c->pixels + uint64_t(k) * sw;
            for (uint32_t j = 0; j < sw; ++j, s += 3) out[j] = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        } else {
            for (uint32_t j = 0; j < sw; ++j, s += 3)
                c->pixels[Place(orientation, k, j, w, h)] = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        }
    }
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
