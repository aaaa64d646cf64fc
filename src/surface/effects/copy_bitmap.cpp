/*
 * Makes independent copies of an image area, reads an area out as ARGB words and derives a mask
 * from a colour key. An area copy has two routes: with the video flag the display adapter is asked
 * first, and when that answers 0 the bitmap and planes are allocated and copied in software.
 * Sources that software cannot read are fetched through the adapter. The copies collect in a
 * vcEffectBitMaps and go to the caller's outputs only once everything has succeeded; until then an
 * error frees them.
 */
#include "surface/effects/copy_bitmap.h"

#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/plane_kernels.h"
#include "surface/adapter_bitmap.h"
#include "surface/adapter_drawing.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/display_adapter.h"
#include "surface/effects/effect_frame.h"
#include "surface/plane_blit.h"
#include "surface/soft_bitmap.h"

namespace {

// A null image counts as inside. Only the right and bottom edges are tested, in 64 bits so that x
// + width cannot wrap; callers reject negative x and y themselves.
bool Inside(const vcBitMap* b, int32_t x, int32_t y, int32_t width, int32_t height) {
    return !b || (int64_t(x) + width <= b->width && int64_t(y) + height <= b->height);
}

// The adapter's video copy: 1 when it made one, 0 to copy in software, or
// an error.
int32_t CopyInAdapter(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t x, int32_t y,
                      int32_t width, int32_t height, int32_t videoOption, vcDisplay* sourceDisplay,
                      vcDisplay* targetDisplay, vcBitMap** made) {
    vcVideoBitMapRequest request{};
    uint32_t* argb = nullptr;
    uint32_t flags = BITMAPALLOC_VIDEO | (videoOption ? uint32_t(BITMAPALLOC_SMOOTH) : 0u);
    // The pixels of a video bitmap are read out when the copy is meant for another display;
    // hasAlpha then decides whether the new bitmap is requested as transparent.
    if (QueryBitMapAttr(bitmap, BITMAPATTR_VIDEO) && targetDisplay && targetDisplay != sourceDisplay) {
        uint32_t hasAlpha = 0;
        // On error nothing needs freeing here, as argb is only set on success.
        if (const int32_t error = CopyBitMapToARGB(bitmap, x, y, width, height, &hasAlpha, &argb)) return error;
        if (hasAlpha) flags |= BITMAPALLOC_TRANSPARENT;
    } else if (!QueryBitMapAttr(bitmap, BITMAPATTR_VIDEO) && (x || y)) {
        // The request names no area: an area away from the corner goes to
        // the adapter as its pixels, transparency folded in.
        argb = ReadBitMapARGB(bitmap, x, y, width, height, mask, alpha, NOTRANSPARENCY, 1, 0);
        if (!argb) return ERR_MEM;
        if (mask || alpha) flags |= BITMAPALLOC_TRANSPARENT;
    } else {
        request.bitmap = const_cast<vcBitMap*>(bitmap);
        request.mask = const_cast<vcBitMap*>(mask);
        request.alpha = const_cast<vcBitMap*>(alpha);
    }
    request.argb = argb;
    request.display = targetDisplay;
    *made = AllocColorBitMap(width, height, flags, &request);
    // The pixels are needed only while the adapter makes its bitmap. On the route that passes the
    // bitmaps themselves argb is still null.
    FreeHostMem(argb);
    return *made ? 1 : AdapterRefusal();
}

// The area of a video bitmap software cannot read, into made.bitmap (and
// made.alpha when the adapter reports alpha). At the corner it is read
// straight in; elsewhere the whole bitmap is read and the area copied.
int32_t ReadVideoArea(const vcBitMap* video, int32_t x, int32_t y, int32_t width, int32_t height,
                      vcEffectBitMaps* made) {
    if (!x && !y) return AdapterBitMapToAlpha(video, made->bitmap, width, height, &made->alpha);
    // The whole image is a temporary of this function and is freed on success and failure alike.
    // An alpha channel already stored in made stays there on error, for the caller's fail to free.
    vcEffectBitMaps whole{};
    int32_t error = ReadBackVideoBitMap(video, &whole);
    if (!error && whole.alpha) {
        made->alpha = AllocAlphaChannel(width, height, 0, nullptr, 0);
        if (made->alpha)
            BltAlphaChannelRect(whole.alpha, x, y, made->alpha, 0, 0, width, height, 0, 0);
        else
            error = ERR_ALLOCALPHA;
    }
    if (!error) error = BltColorBitMap(whole.bitmap, x, y, made->bitmap, 0, 0, width, height);
    FreeEffectBitMaps(&whole);
    return error;
}

// 0xAARRGGBB of a pixel value: 32-bit formats keep their alpha.
void ConvertRows(const vcBitMapLock& from, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    // out has rows of exactly width words, while the source advances by rowLength pixels: with
    // width 100, row 3 starts at out + 300.
    for (int32_t j = 0; j < height; ++j) {
        uint32_t* row = out + int64_t(j) * width;
        if (from.format == PIXFMT_NATIVE32) {
            std::memcpy(row,
                        static_cast<const uint32_t*>(from.pixels) + int64_t(y + j) * from.rowLength + x,
                        size_t(width) * 4);
            continue;
        }
        const int withAlpha = from.bytesPerPixel == 4;
        for (int32_t i = 0; i < width; ++i)
            row[i] = PixelToColor(ReadLockedPixelValue(&from, x + i, y + j), from.format, withAlpha);
    }
}

}  // namespace

int32_t CopyBitMapArea(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t videoFlag, int32_t videoOption,
                       vcDisplay* sourceDisplay, vcDisplay* targetDisplay, vcBitMap** outBitMap,
                       vcBitMap** outMask, vcBitMap** outAlpha) {
    if (x < 0 || y < 0 || !Inside(bitmap, x, y, width, height) || !Inside(mask, x, y, width, height) ||
        !Inside(alpha, x, y, width, height))
        return ERR_WRONGUSAGE;
    if (bitmap && videoFlag) {
        vcBitMap* video = nullptr;
        const int32_t result =
            CopyInAdapter(bitmap, mask, alpha, x, y, width, height, videoOption, sourceDisplay, targetDisplay, &video);
        if (result == 1) {
            vcEffectBitMaps made{video, nullptr, nullptr};
            HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
            return 0;
        }
        if (result) return result;
    }

    // Starts with null members, so fail can be used at any step and frees just what has been made
    // so far.
    vcEffectBitMaps made{};
    auto fail = [&](int32_t error) {
        FreeEffectBitMaps(&made);
        return error;
    };
    if (bitmap) {
        made.bitmap = AllocColorBitMap(width, height, 0, nullptr);
        if (!made.bitmap) return fail(ERR_BITMAP);
    }
    // ReadVideoArea fills the bitmap allocated above and adds an alpha channel itself when the
    // adapter reports one, so this branch allocates no planes beforehand.
    if (bitmap && IsAdapterVideoBitMap(bitmap)) {
        if (const int32_t error = ReadVideoArea(bitmap, x, y, width, height, &made)) return fail(error);
    } else {
        // The copy's own padding bits are cleared, not left as they come.
        if (const int32_t error = AllocEffectPlanes(width, height, mask != nullptr, alpha != nullptr, &made))
            return fail(error);
        if (mask) BltMaskBits(const_cast<vcBitMap*>(mask), x, y, made.mask, 0, 0, width, height, 2, nullptr, 0);
        if (alpha) BltAlphaChannelRect(const_cast<vcBitMap*>(alpha), x, y, made.alpha, 0, 0, width, height, 0, 0);
        if (bitmap)
            if (const int32_t error =
                    BltColorBitMap(const_cast<vcBitMap*>(bitmap), x, y, made.bitmap, 0, 0, width, height))
                return fail(error);
    }
    HandOverEffectBitMaps(&made, outBitMap, outMask, outAlpha);
    return 0;
}

int32_t CopyBitMapToARGB(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t* hasAlpha, uint32_t** pixels) {
    if (x < 0 || y < 0 || width < 1 || height < 1 || !Inside(bitmap, x, y, width, height)) return ERR_WRONGUSAGE;
    // Four bytes per output pixel; a size of 0 is treated like a failed allocation and gives
    // ERR_MEM.
    const int64_t size = BitMapBlockSize(int64_t(width) * 4, height);
    auto* out = size ? static_cast<uint32_t*>(AllocHostMem(size_t(size), 0)) : nullptr;
    if (!out) return ERR_MEM;
    uint32_t flag = 0;
    if (!IsAdapterVideoBitMap(bitmap)) {
        vcBitMapLock lock;
        if (!LockBitMapPixels(bitmap, LOCKBITMAP_READ, &lock)) {
            FreeHostMem(out);
            return ERR_LOCKBMAP;
        }
        ConvertRows(lock, x, y, width, height, out);
        UnlockBitMapPixels(&lock);
        flag = uint32_t(QueryBitMapAttr(bitmap, BITMAPATTR_TRANSPARENT));
    } else {
        uint32_t format = 0;
        // The adapter reports through these addresses, so flag and format have to live until the
        // call returns; both start at 0 in case it writes nothing.
        vcTagItem tags[] = {{READVIDEOTAG_HASALPHA, reinterpret_cast<uintptr_t>(&flag)},
                            {READVIDEOTAG_FORMAT, reinterpret_cast<uintptr_t>(&format)},
                            {0, 0}};
        void* read = AdapterReadVideoPixels(bitmap->handle, tags);
        if (!read) {
            FreeHostMem(out);
            return ERR_READVIDEOPIXELS;
        }
        // Rows are the bitmap's width long.
        const vcBitMapLock from = {read, 1, format, GetPixelFormatBytes(format), bitmap->width, bitmap->width,
                                   bitmap->height, 0};
        // A format without a known byte size cannot be converted; the array is then zeroed, so the
        // caller gets defined words and a result of 0.
        if (from.bytesPerPixel)
            ConvertRows(from, x, y, width, height, out);
        else
            std::memset(out, 0, size_t(size));
        // Released only now, since from points straight into these pixels.
        FreeAdapterPixels(read);
    }
    // The outputs are written last; on every error above the caller's variables keep their values.
    if (hasAlpha) *hasAlpha = flag;
    *pixels = out;
    return 0;
}

vcBitMap* SetColorKeyMask(const vcBitMap* bitmap, int32_t width, int32_t height, uint32_t color) {
    vcEffectLock lock(bitmap, LOCKBITMAP_READ);
    // The lock is checked first, because width and height are compared with the size it reports. A
    // mask larger than the bitmap would make the loops read past its pixels.
    if (!lock.Locked() || width > lock->width || height > lock->height) return nullptr;
    vcBitMap* mask = AllocMask(bitmap, width, height, 1, nullptr, 0);
    if (!mask) return nullptr;
    const vcEffectPlane plane = MaskPlane(mask);
    const vcPixelFormat format = lock->format;
    // Three-byte pixels are compared one at a time here, without a kernel. The leftmost pixel is
    // the top bit: i = 10 sets 0x80 >> 2 = 0x20 in byte 1. The loop only sets bits, so where the
    // key matches, the bit stays as AllocMask left it.
    if (lock->bytesPerPixel == 3) {
        const uint32_t key = ColorToPixel(color, format, 0);
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                if (ReadLockedPixelValue(lock.Get(), i, j) != key)
                    plane.pixels[int64_t(j) * plane.rowBytes + (i >> 3)] |= uint8_t(0x80 >> (i & 7));
        return mask;
    }
    const uint32_t key = ColorToPixelWord(color, format, 0);
    RunKernelForPixelSize(
        *lock.Get(),
        [&] { ColorKeyToMask16(lock->pixels, plane.pixels, width, height, plane.rowBytes, key, lock->rowLength); },
        [&] {
            // The channel mask keeps alpha out of the comparison, so a pixel matches on its colour
            // alone.
            ColorKeyToMask32(lock->pixels, plane.pixels, width, height, plane.rowBytes, key, lock->rowLength,
                             ColorChannelMask32(format));
        });
    return mask;
}
