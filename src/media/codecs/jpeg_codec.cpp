/*
 * Encodes 32-bit pixels as a JPEG held in memory. SaveJpegImage checks the size, allocates the
 * context and sets the jump target; Encode then drives libjpeg, whose destination callbacks hand
 * each filled work block to Append. The output collects in the context, so it can still be found
 * after an error jump. On success it passes to the caller's record, otherwise it is freed here.
 */
#include "media/codecs/jpeg_codec.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "core/runtime/memory.h"
#include "media/codecs/jpeg_errors.h"

// libjpeg reports errors by longjmp: everything a jump must free lives in a
// plain context record, never in a C++ object with a destructor.

namespace {

constexpr size_t kWorkBytes = 4096;

struct vcJpegOutput {
    uint8_t* data;
    size_t capacity;
    size_t used;
    uint32_t failed;
};

struct vcJpegDest {
    // Must stay first: libjpeg keeps a pointer to this member, and the callbacks cast it back to
    // the whole record.
    jpeg_destination_mgr pub;
    vcJpegOutput* output;
    JOCTET* work;
};

struct vcJpegContext {
    vcJpegErrorJump errors;
    jpeg_compress_struct cinfo;
    // Set once the compressor exists; the cleanup destroys it only then.
    uint32_t created;
    vcJpegOutput output;
};

// Appends bytes, growing the output: small pictures at high quality can
// encode larger than three bytes a pixel.
bool Append(vcJpegOutput* out, const JOCTET* bytes, size_t count) {
    if (out->used + count > out->capacity) {
        // Doubling keeps the copies few. With 4096-byte blocks the capacity goes 4096, 8192, then
        // 16384 when the third block needs 12288.
        size_t capacity = out->capacity ? out->capacity : kWorkBytes;
        while (out->used + count > capacity) capacity *= 2;
        // On failure the old block stays in the output, where SaveJpegImage finds it to free.
        auto* grown = static_cast<uint8_t*>(AllocHostMem(capacity, 0));
        if (!grown) return false;
        if (out->used) std::memcpy(grown, out->data, out->used);
        FreeHostMem(out->data);
        out->data = grown;
        out->capacity = capacity;
    }
    std::memcpy(out->data + out->used, bytes, count);
    out->used += count;
    return true;
}

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<vcJpegDest*>(cinfo->dest);
    // From the image pool, which libjpeg releases only after TermDestination has taken the last
    // bytes.
    dest->work = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                                  kWorkBytes));
    dest->pub.next_output_byte = dest->work;
    dest->pub.free_in_buffer = kWorkBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<vcJpegDest*>(cinfo->dest);
    // libjpeg calls this with the buffer full, so the whole block counts whatever free_in_buffer
    // says.
    if (!Append(dest->output, dest->work, kWorkBytes)) {
        dest->output->failed = 1;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    dest->pub.next_output_byte = dest->work;
    dest->pub.free_in_buffer = kWorkBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<vcJpegDest*>(cinfo->dest);
    // Only the filled part of the last block: with 1000 bytes still free, 3096 are appended.
    if (!Append(dest->output, dest->work, kWorkBytes - dest->pub.free_in_buffer)) {
        dest->output->failed = 1;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void Encode(vcJpegContext* c, const vcJpegSaveParams* p) {
    jpeg_compress_struct* cinfo = &c->cinfo;
    jpeg_create_compress(cinfo);
    c->created = 1;
    auto* dest = static_cast<vcJpegDest*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(vcJpegDest)));
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    dest->output = &c->output;
    cinfo->dest = &dest->pub;
    cinfo->image_width = p->width;
    cinfo->image_height = p->height;
    // The 4-byte pixels go in as they lie; the fourth byte is not read.
    cinfo->input_components = 4;
    // Set before jpeg_set_defaults, which chooses the file's colour space from it.
    cinfo->in_color_space = p->byteOrder ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(cinfo);
    // TRUE holds the quantization values to the 8 bits a baseline file allows.
    jpeg_set_quality(cinfo, int(p->quality), TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const auto* src = static_cast<const uint8_t*>(p->pixels);
    // Steps by bytesPerRow, not width times 4, so rows may carry padding.
    for (uint32_t y = 0; y < p->height; ++y, src += p->bytesPerRow) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(src)};
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
}

}  // namespace

void SaveJpegImage(vcJpegSaveParams* p) {
    // The failure answer is in place first, so the early return below needs nothing more.
    p->result = ERR_MEM;
    p->buffer = nullptr;
    p->data = nullptr;
    p->size = 0;
    if (p->width == 0 || p->height == 0 || p->width > JPEG_MAX_DIMENSION || p->height > JPEG_MAX_DIMENSION) return;
    auto* c = static_cast<vcJpegContext*>(AllocHostMem(sizeof(vcJpegContext), 1));
    auto* record = static_cast<vcJpegBuffer*>(AllocHostMem(sizeof(vcJpegBuffer), 1));
    // Volatile because a plain local changed after setjmp has no certain value after a longjmp.
    // The two pointers are not changed after it.
    volatile bool ok = false;
    if (c && record) {
        c->cinfo.err = InitJpegErrorJump(&c->errors);
        if (setjmp(c->errors.jump) == 0) {
            Encode(c, p);
            ok = true;
        }
    }
    // Before the context is freed, since cinfo lies inside it.
    if (c && c->created) jpeg_destroy_compress(&c->cinfo);
    if (ok) {
        record->data = c->output.data;
        record->size = c->output.used;
        p->buffer = record;
        p->data = record->data;
        p->size = record->size;
        p->result = 0;
    } else {
        if (c) FreeHostMem(c->output.data);
        FreeHostMem(record);
    }
    FreeHostMem(c);
}

void FreeJpegBuffer(vcJpegBuffer* buffer) {
    if (!buffer) return;
    FreeHostMem(buffer->data);
    FreeHostMem(buffer);
}
