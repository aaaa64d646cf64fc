/*
 * Draws into one bitmap along two paths. Colour drawing first asks AdapterDrawMode for a mode
 * word: a nonzero one sends the call to the adapter with the colour passed through AdapterColor,
 * while zero leads to WithBitMapLock and the software routines. Mask and alpha drawing takes no
 * lock but queries the plane's address and row size at each call, and does nothing when the
 * address is null. Rectangle fills go through RunRowsStoppably, whose callback gets a first row
 * relative to the rectangle and a row count.
 */
#include "surface/bitmap_draw.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/stoppable_rows.h"
#include "pixel/kernels/alpha_blend.h"
#include "pixel/kernels/pixel_copy.h"
#include "pixel/kernels/plane_kernels.h"
#include "pixel/kernels/polygon_fill.h"
#include "pixel/kernels/thick_line.h"
#include "surface/adapter_drawing.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/color_convert.h"

namespace {

// The adapter's mode word for drawing into the bitmap, or 0 for software.
uint32_t AdapterDrawMode(const vcBitMap* bitmap, uint32_t capability) {
    const uint32_t none = 0;
    // The capability is not consulted for a video bitmap; it only decides whether the adapter also
    // draws into other bitmaps.
    if (IsAdapterVideoBitMap(bitmap))
        return ADAPTERDRAWMODE_VIDEO | (IsOutputPlaneTarget(bitmap, 0) ? ADAPTERDRAWMODE_OUTPUTPLANE : none);
    return (DisplayAdapterDrawCaps() & capability) ? ADAPTERDRAWMODE_BITMAP : none;
}

// Colours for the adapter carry its alpha coding, except for drawing into
// a selected mask or alpha channel.
uint32_t AdapterColor(uint32_t color, uint32_t mode) {
    // The comparison stands in for a flag test, so ADAPTERDRAWMODE_OUTPUTPLANE has to stay above
    // every mode value that lacks it.
    return mode < ADAPTERDRAWMODE_OUTPUTPLANE ? ConvertColorForAdapter(color, 0) : color;
}

// Start and row stride of a one-bit plane. The stride is 64-bit so that row offsets are computed
// without 32-bit overflow.
struct PlaneAccess {
    uint8_t* pixels;
    int64_t rowBytes;
};
PlaneAccess Mask(const vcBitMap* mask) {
    return {reinterpret_cast<uint8_t*>(QueryBitMapAttr(mask, BITMAPATTR_MASKPIXELS)),
            QueryBitMapAttr(mask, BITMAPATTR_MASKROWBYTES)};
}

// A pixel written into or read from a buffer replaced since its position
// was checked is dropped, not written or read past the buffer.
bool Inside(int32_t x, int32_t y, int32_t width, int32_t height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

// The ones in bits choose the pixels to change and the others keep their value. With byte 0xF0 and
// bits 0x18, setting gives 0xF8, clearing 0xE0 and inverting 0xE8.
uint8_t ApplyToByte(uint8_t byte, uint8_t bits, int32_t mode) {
    switch (mode) {
    case MASKVISIBLE:
    case MASKVANILLACOPY:
    case MASKOR: return byte | bits;
    case MASKINVISIBLE: return byte & uint8_t(~bits);
    case MASKXOR: return byte ^ bits;
    default: return byte;
    }
}

}  // namespace

void ApplyMaskMode(uint8_t* row, int64_t x, int64_t count, int32_t mode) {
    // MASKAND leaves bits as they are, so it returns early together with unknown modes and empty
    // runs.
    if (count <= 0 || mode == MASKAND || mode < 0 || mode > MASKOR) return;
    // The leftmost pixel is the top bit of a byte. For x = 5 and count = 14, end is 19: bits 5 to
    // 7 are done singly, byte 1 as a whole, then bits 16 to 18 singly, so neighbouring pixels in
    // shared bytes survive.
    int64_t end = x + count;
    // Partial first byte, whole bytes, partial last byte.
    while (x < end && (x & 7)) {
        row[x >> 3] = ApplyToByte(row[x >> 3], uint8_t(0x80 >> (x & 7)), mode);
        ++x;
    }
    for (; x + 8 <= end; x += 8) row[x >> 3] = ApplyToByte(row[x >> 3], 0xFF, mode);
    for (; x < end; ++x) row[x >> 3] = ApplyToByte(row[x >> 3], uint8_t(0x80 >> (x & 7)), mode);
}

int32_t WritePixelBitMap(vcBitMap* bitmap, int32_t x, int32_t y, uint32_t color, int isMask) {
    if (isMask) {
        const PlaneAccess m = Mask(bitmap);
        if (m.pixels && Inside(x, y, bitmap->width, bitmap->height))
            ApplyMaskMode(m.pixels + int64_t(y) * m.rowBytes, x, 1, static_cast<int32_t>(color));
        // A dropped point also returns 0; only the adapter branch below can report another result.
        return 0;
    }
    if (uint32_t mode = AdapterDrawMode(bitmap, ADAPTERDRAW_WRITEPIXEL))
        return AdapterWritePixel(bitmap->handle, x, y, AdapterColor(color, mode), mode);
    WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        const int32_t bytes = GetPixelFormatBytes(lock.format);
        // A format without a known pixel size gives 0 bytes and is skipped.
        if (!bytes || !Inside(x, y, lock.width, lock.height)) return;
        const uint32_t value = ColorToPixel(color, lock.format, 0);
        // rowLength counts pixels, not bytes, so the pixel index is formed first, in 64 bits, and
        // then scaled by the pixel size.
        uint8_t* p = static_cast<uint8_t*>(lock.pixels) + (int64_t(y) * lock.rowLength + x) * bytes;
        // Most significant byte first, as the formats are defined.
        for (int32_t i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    });
    return 0;
}

void RectFillBitMap(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
    if (uint32_t mode = AdapterDrawMode(bitmap, ADAPTERDRAW_RECTFILL)) {
        AdapterRectFill(bitmap->handle, x, y, width, height, AdapterColor(color, mode), mode);
        return;
    }
    WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        // A rectangle measured against a buffer since replaced fills less,
        // never past the buffer.
        vcBlitRect r{x, y, x, y, width, height};
        // The clip helper is made for copies. Giving it the same position and bounds for source
        // and destination makes it trim a single rectangle.
        if (!ClipBlitRect(&r, lock.width, lock.height, lock.width, lock.height)) return;
        // Rows are counted from the top of the clipped rectangle, hence the added dstY. The second
        // argument is the bytes one row covers.
        RunRowsStoppably(r.height, int64_t(r.width) * lock.bytesPerPixel, [&](int64_t first, int64_t count) {
            SoftRectFill(lock.pixels, r.dstX, int32_t(r.dstY + first), r.width, int32_t(count), color, 255,
                         lock.rowLength, lock.format);
        });
    });
}

void SoftDrawLine(vcBitMap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    if (uint32_t mode = AdapterDrawMode(bitmap, ADAPTERDRAW_LINE)) {
        AdapterLine(bitmap->handle, x1, y1, x2, y2, AdapterColor(color, mode), mode);
        return;
    }
    // The end points are passed on unclipped; the lock's width and height limit what is plotted,
    // since they describe the buffer actually held.
    WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        SoftLinePixels(lock.pixels, x1, y1, x2, y2, color, 255, lock.format, lock.rowLength, lock.width, lock.height);
    });
}

void SoftLinePixels(void* pixels, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t level,
                    vcPixelFormat format, int32_t rowLength, int32_t width, int32_t height) {
    // Zero-initialised, so any field not assigned below is 0.
    vcPlotContext context{};
    context.pixels = pixels;
    context.rowLength = rowLength;
    context.bytesPerPixel = GetPixelFormatBytes(format);
    context.lineWidth = 1;
    context.format = format;
    // The colour is carried twice, as a finished pixel word of the format and as separate 8-bit
    // channels: 0x123456 gives red 0x12, green 0x34 and blue 0x56.
    context.color = ColorToPixelWord(color, format, 0);
    context.level = level;
    context.globalLevel = 255;
    context.red = (color >> 16) & 0xFF;
    context.green = (color >> 8) & 0xFF;
    context.blue = color & 0xFF;
    context.width = width;
    context.height = height;
    DrawThickLine(&context, x1, y1, x2, y2);
}

void SoftRectFill(void* pixels, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color, int32_t level,
                  int32_t rowLength, vcPixelFormat format) {
    const int32_t bytes = GetPixelFormatBytes(format);
    // No clipping happens here, so the caller must pass a rectangle inside the buffer, as
    // RectFillBitMap does after ClipBlitRect.
    if (bytes != 2 && bytes != 4) return;
    // At full level the old pixels do not matter, so the colour is converted once and stored as a
    // plain word.
    if (level == 255) {
        const uint32_t word = ColorToPixelWord(color, format, 0);
        if (bytes == 4)
            FillRect32(pixels, rowLength, x, y, width, height, word);
        else
            FillRect16(pixels, rowLength, x, y, width, height, word);
        return;
    }
    vcBlendRectJob job{pixels, x, y, width, height, color, level, rowLength, format};
    if (bytes == 4) {
        BlendRectColor32(&job);
    } else {
        // The colour is converted to PIXFMT_RGB16 whatever the target's 16-bit layout is; the real
        // layout still travels in job.format.
        job.color = ColorToPixel(color, PIXFMT_RGB16, 0);  // the 5-6-5 working word
        BlendRectColor16(&job);
    }
}

void FillMaskRect(vcBitMap* mask, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode) {
    const PlaneAccess m = Mask(mask);
    if (!m.pixels || width <= 0 || height <= 0) return;
    // Eight pixels share a byte, so width / 8 is roughly the bytes touched per row.
    RunRowsStoppably(height, width / 8, [&](int64_t first, int64_t count) {
        for (int64_t j = first; j < first + count; ++j) ApplyMaskMode(m.pixels + (y + j) * m.rowBytes, x, width, mode);
    });
}

uint32_t ReadMaskOrPixel(vcBitMap* bitmap, int32_t x, int32_t y, int isMask) {
    // A point checked against a buffer since replaced reads as unset.
    if (isMask) {
        const PlaneAccess m = Mask(bitmap);
        if (!m.pixels || !Inside(x, y, bitmap->width, bitmap->height)) return 0;
        // For x = 10 this takes byte 1 and shifts by 5, which picks the bit that ApplyMaskMode
        // addresses as 0x80 >> 2.
        return (m.pixels[int64_t(y) * m.rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    uint32_t color = 0;
    // Reading has no adapter branch and goes through a lock for every colour bitmap. If the
    // callback does not run, color keeps its 0.
    WithBitMapLock(bitmap, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
        if (Inside(x, y, lock.width, lock.height)) color = ReadLockedPixel(&lock, x, y);
    });
    return color;
}

void FillAlphaRect(vcBitMap* alpha, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
    auto* pixels = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    if (!pixels) return;
    const auto rowBytes = static_cast<int32_t>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES));
    // The alpha plane has one byte per pixel, so width is also the byte count of a row.
    RunRowsStoppably(height, width, [&](int64_t first, int64_t count) {
        FillPlane8(pixels, x, int32_t(y + first), width, int32_t(count), rowBytes, value);
    });
}

// The polygon is filled in one call, not in row bands. The caller supplies the scratch space, so
// nothing is allocated here.
void FillMaskPolygon(vcBitMap* mask, const int32_t* points, int32_t count, int32_t* scratch) {
    const PlaneAccess m = Mask(mask);
    if (!m.pixels) return;
    FillPolygonScanline(m.pixels, static_cast<int32_t>(m.rowBytes), mask->width, mask->height, scratch, points,
                        count);
}
