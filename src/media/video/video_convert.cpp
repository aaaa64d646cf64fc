// Decoded pictures into frame slots: YUV 4:2:0 conversion, scaling and the
// buffer exchange of unscaled direct-RGB pictures.
#include <cstring>
#include <utility>

#include "core/runtime/memory.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "pixel/kernels/scale_pixels.h"
#include "pixel/kernels/yuv_convert.h"
#include "pixel/pixel_format.h"
#include "surface/effects/scale_bitmap.h"

namespace {

// Slot rows carry this many pixels beyond the output width.
constexpr uint32_t kRowSlack = 64;

// A direct-RGB decoder's pitch is outside input: rows must fit the buffers.
bool PitchFits(const vcVideoPlayer* p, int32_t pitch) {
    // Pitches are bytes, four to a pixel: a 320 pixel source accepts 1280 to 1536. Zero and
    // negative pitches fail the lower bound.
    return pitch >= int32_t(p->sourceWidth * 4) && pitch <= int32_t((p->sourceWidth + kRowSlack) * 4);
}

// A YUV plane as the decoder gave it: there, rows at least `width` bytes
// apart going forward, and every row's offset an int.
bool PlaneFits(const uint8_t* plane, int32_t pitch, uint32_t width, uint32_t rows) {
    // The product is formed in 64 bits so that it can't wrap: a pitch of 65536 over 32768 rows is
    // 2147483648, one too many.
    return plane && pitch >= int64_t(width) && int64_t(pitch) * rows <= INT32_MAX;
}

}  // namespace

// Clears what the last picture left, so a decoder that fills in nothing can't pass
// DecodedFrameFits on old values. A direct-RGB decoder gets its target in planes[0] and still has
// to report the pitch.
void PrepareFramePlanes(vcVideoPlayer* p, uint32_t* rgb) {
    for (int i = 0; i < 4; ++i) {
        p->planes[i] = nullptr;
        p->pitches[i] = 0;
    }
    if (p->directRGB) p->planes[0] = reinterpret_cast<uint8_t*>(rgb);
}

bool DecodedFrameFits(const vcVideoPlayer* p) {
    if (p->directRGB) return PitchFits(p, p->pitches[0]);
    const uint32_t w = p->sourceWidth, h = p->sourceHeight;
    // The two colour planes have half the size, rounded up so that odd edges are covered: 321x241
    // needs 161x121.
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    return PlaneFits(p->planes[0], p->pitches[0], w, h) && PlaneFits(p->planes[1], p->pitches[1], cw, ch) &&
           PlaneFits(p->planes[2], p->pitches[2], cw, ch);
}

// Row lengths are in pixels, not bytes. Returns false, with the destination untouched, when the
// scale tables can't be grown.
bool ScaleVideoPixels(vcVideoPlayer* p, const uint32_t* src, int32_t srcW, int32_t srcH, int32_t srcRow,
                      uint32_t* dst, int32_t dstW, int32_t dstH, int32_t dstRow) {
    // The tables and their capacities live in the player, so they are reused from frame to frame.
    if (GrowScaleTables(dstW, dstH, &p->scaleCapacityX, &p->scaleCapacityY, &p->scaleTableX, &p->scaleTableY) != 0)
        return false;
    vcScaleJob job{};
    job.srcPixels = src;
    job.dstPixels = dst;
    job.srcWidth = srcW;
    job.srcHeight = srcH;
    job.dstWidth = dstW;
    job.dstHeight = dstH;
    job.srcRowLength = srcRow;
    job.dstRowLength = dstRow;
    job.smooth = p->smooth ? 1 : 0;
    job.format = PIXFMT_NATIVE32;
    job.bytesPerPixel = 4;
    job.tableX = p->scaleTableX;
    job.tableY = p->scaleTableY;
    ScalePixels(&job);
    return true;
}

namespace {

// Same size or unsmoothed output is converted straight into dst. Smoothed scaling takes two steps,
// a conversion at source size into yuvTemp and then ScaleVideoPixels into dst. If the planes don't
// fit or memory runs out, dst keeps its old contents.
void ConvertYUVFrame(vcVideoPlayer* p, uint32_t* dst, int32_t dstW, int32_t dstH, int32_t dstRow) {
    if (!DecodedFrameFits(p)) return;
    const auto srcW = int32_t(p->sourceWidth), srcH = int32_t(p->sourceHeight);
    vcYUVConvertJob job{};
    job.planes = p->planes;
    job.planeRowBytes = p->pitches;
    job.srcWidth = srcW;
    job.srcHeight = srcH;
    job.format = PIXFMT_NATIVE32;
    job.bytesPerPixel = 4;
    const bool sameSize = srcW == dstW && srcH == dstH;
    if (sameSize || !p->smooth) {
        // Scaling without smoothing is folded into the conversion.
        job.destination = dst;
        job.dstWidth = dstW;
        job.dstHeight = dstH;
        job.dstRowLength = dstRow;
        (sameSize ? YUV420ToRGB32Alt : YUV420ToRGB32)(&job);
        return;
    }
    // Allocated on the first smoothed frame and kept in the player. It has exactly the source
    // size, without row slack, hence the row length of srcW below.
    if (!p->yuvTemp) p->yuvTemp = static_cast<uint32_t*>(AllocHostMem(size_t(srcW) * srcH * 4, 0));
    if (!p->yuvTemp) return;
    job.destination = p->yuvTemp;
    job.dstWidth = srcW;
    job.dstHeight = srcH;
    job.dstRowLength = srcW;
    YUV420ToRGB32Alt(&job);
    ScaleVideoPixels(p, p->yuvTemp, srcW, srcH, srcW, dst, dstW, dstH, dstRow);
}

}  // namespace

// Either all n slots get a buffer or none keeps one. The slack lets a slot take a decoder's padded
// rows: at a width of 1920 each row has room for 1984 pixels.
vcErrorCode AllocFrameSlots(vcVideoPlayer* p, int n) {
    const size_t pixels = size_t(p->height) * (p->width + kRowSlack);
    for (int i = 0; i < n; ++i) {
        p->slots[i].pixels = static_cast<uint32_t*>(AllocHostMem(pixels * 4, 1));
        if (!p->slots[i].pixels) {
            // Only the i slots before this one hold memory.
            FreeFrameSlots(p, i);
            return ERR_MEM;
        }
        p->slots[i].rowLength = p->width + kRowSlack;
    }
    return 0;
}

void FreeFrameSlots(vcVideoPlayer* p, int n) {
    for (int i = 0; i < n; ++i) {
        FreeHostMem(p->slots[i].pixels);
        p->slots[i].pixels = nullptr;
    }
}

// Fills a slot at output size and sets its row length, which can differ from frame to frame, so
// readers must step by slot->rowLength. A direct-RGB picture with a bad pitch leaves the slot
// unchanged.
void ConvertFrameIntoSlot(vcVideoFrameSlot* slot, vcVideoPlayer* p, int swap) {
    const bool sameSize = p->width == p->sourceWidth && p->height == p->sourceHeight;
    if (p->directRGB) {
        const int32_t pitch = p->pitches[0];
        if (!PitchFits(p, pitch)) return;
        if (sameSize) {
            // Exchanging the buffers saves a copy. It works because a slot at source size has the
            // row slack that PitchFits allows. Pointers taken to rgbBuffer earlier now refer to
            // the slot's picture. With swap 0 only the row length is set.
            if (swap) std::swap(slot->pixels, p->rgbBuffer);
            slot->rowLength = uint32_t(pitch / 4);
            return;
        }
        // Scaled rows are packed at the output width, without the slack. The row length changes
        // only when scaling succeeded, so it keeps matching the pixels.
        if (ScaleVideoPixels(p, p->rgbBuffer, int32_t(p->sourceWidth), int32_t(p->sourceHeight), pitch / 4,
                             slot->pixels, int32_t(p->width), int32_t(p->height), int32_t(p->width)))
            slot->rowLength = p->width;
        return;
    }
    ConvertYUVFrame(p, slot->pixels, int32_t(p->width), int32_t(p->height), int32_t(p->width));
    slot->rowLength = p->width;
}

// Gives the picture at source size, whatever the output size is. For direct RGB the destination
// needs room for padded rows, up to sourceWidth + kRowSlack pixels each.
void CopyCurrentFrame(vcVideoPlayer* p, uint32_t* destination, uint32_t* rowLength) {
    if (p->directRGB) {
        const int32_t pitch = p->pitches[0];
        if (!PitchFits(p, pitch)) return;
        // Copies whole rows with their padding: 240 rows at a pitch of 1536 are 368640 bytes, and
        // the row length is then 384 pixels.
        std::memcpy(destination, p->rgbBuffer, size_t(p->sourceHeight) * size_t(pitch));
        *rowLength = uint32_t(pitch / 4);
        return;
    }
    // Source and destination sizes are equal, so this takes the direct path and never needs
    // yuvTemp.
    ConvertYUVFrame(p, destination, int32_t(p->sourceWidth), int32_t(p->sourceHeight), int32_t(p->sourceWidth));
    *rowLength = p->sourceWidth;
}
