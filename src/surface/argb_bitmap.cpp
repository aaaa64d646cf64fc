/*
 * Moves pixels between bitmaps and plain arrays of 0xAARRGGBB words. The readers allocate an
 * array, fill it under a read lock of the colour bitmap and then fold a mask or alpha channel into
 * it under a lock of its own; when a step fails the array is freed and null comes back. The makers
 * go the other way: the adapter may be asked first, otherwise MakeSoftBitMaps builds colour, mask
 * and alpha from the same array and undoes the earlier ones when a later one fails. The icon
 * writer works on an array alone and touches no bitmap.
 */
#include "surface/argb_bitmap.h"

#include <algorithm>

#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "pixel/kernels/argb_read.h"
#include "pixel/kernels/pixel_convert.h"
#include "pixel/kernels/plane_kernels.h"
#include "surface/adapter_bitmap.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/soft_bitmap.h"

namespace {

// A size of 0 means no array. The width is widened before the times 4, so a very wide rectangle
// cannot overflow. The block is not cleared: a reader has to write all its words.
uint32_t* NewArgb(int32_t width, int32_t height) {
    const int64_t size = width > 0 ? BitMapBlockSize(int64_t(width) * 4, height) : 0;
    return size ? static_cast<uint32_t*>(AllocHostMem(size_t(size), 0)) : nullptr;
}

// Tells whether ReadPixelsARGB can take the pixels. The lock's pixel size must also match its
// format's, else the reader goes pixel by pixel. The range test relies on the 32-bit formats being
// numbered in one run.
bool ReadsWhole(vcPixelFormat format, int32_t bytesPerPixel) {
    const bool served = format == PIXFMT_NATIVE16 || (format >= PIXFMT_ARGB32 && format <= PIXFMT_ABGR32);
    return served && bytesPerPixel == GetPixelFormatBytes(format);
}

// The leftmost pixel is the top bit of its byte: x 10 takes byte 1 and shifts it right by 7 - 2 =
// 5, which picks bit 0x20.
bool BitAt(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Calls fold(pixel, plane row, plane x) for every pixel of the array with
// the plane locked for reading; false when the lock fails.
template <typename Fold>
bool FoldPlane(uint32_t* argb, int32_t width, int32_t height, const vcBitMap* plane, int32_t x, int32_t y,
               Fold fold) {
    // Outside the plane (a rectangle measured against a bitmap since
    // replaced) a pixel folds in as unset.
    static const uint8_t kUnset[1] = {0};
    // Positions are 64-bit, so x + i and y + j cannot wrap. The row length of a plane lock counts
    // bytes, for masks too. A pixel outside the plane is folded with kUnset and x 0, so the fold
    // sees a clear mask bit or an alpha of 0 and needs no test of its own.
    return WithBitMapLock(plane, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
        for (int64_t j = 0; j < height; ++j) {
            const int64_t py = y + j;
            const bool rowInside = py >= 0 && py < plane->height;
            const uint8_t* row = static_cast<const uint8_t*>(lock.pixels) + py * int64_t(lock.rowLength);
            uint32_t* out = argb + j * width;
            for (int64_t i = 0; i < width; ++i) {
                const int64_t px = x + i;
                out[i] = rowInside && px >= 0 && px < plane->width ? fold(out[i], row, px) : fold(out[i], kUnset, 0);
            }
        }
    });
}

// alpha comes already shifted into the top byte (0xFF000000, not 0xFF), as it is or-ed in
// unchanged.
void SetAlpha(uint32_t* argb, int64_t count, uint32_t alpha) {
    for (int64_t i = 0; i < count; ++i) argb[i] = (argb[i] & 0xFFFFFF) | alpha;
}

uint32_t* Fail(uint32_t* argb) {
    FreeHostMem(argb);
    return nullptr;
}

}  // namespace

uint32_t* ReadBitMapARGBRect(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t lockFlags) {
    uint32_t* argb = NewArgb(width, height);
    if (!argb) return nullptr;
    // The callback runs only when the lock succeeds; after a failed lock the array is still unset
    // and must not reach the caller.
    const bool locked = WithBitMapLock(bitmap, lockFlags | LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
        // A rectangle measured against a bitmap since replaced reads 0
        // where it leaves the bitmap, never past it.
        auto inside = [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < lock.width && py < lock.height; };
        // Two opposite corners inside mean the whole rectangle is inside. They are computed in 64
        // bits, so a rectangle near the int32 limit is not taken for one that fits.
        const bool whole = inside(x, y) && inside(int64_t(x) + width - 1, int64_t(y) + height - 1);
        if (ReadsWhole(lock.format, lock.bytesPerPixel)) {
            if (whole) {
                const int32_t rect[4] = {x, y, width, height};
                ReadPixelsARGB(lock.pixels, argb, rect, lock.rowLength, lock.bytesPerPixel, lock.format);
                return;
            }
            // The array came uncleared, so the parts that the clipped rows below leave out need
            // their 0 from here.
            std::fill(argb, argb + int64_t(width) * height, 0u);
            // The columns that exist in the bitmap. With x -2, width 5 and a bitmap 10 wide, x0 is
            // 0 and x1 is 3: three pixels are read per row and land at index x0 - x = 2 of the
            // array's row. Without overlap x1 is not above x0 and the loop does not start.
            const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + width, lock.width);
            for (int64_t j = 0; j < height && x1 > x0; ++j) {
                const int64_t py = y + j;
                if (py < 0 || py >= lock.height) continue;
                const int32_t rect[4] = {int32_t(x0), int32_t(py), int32_t(x1 - x0), 1};
                ReadPixelsARGB(lock.pixels, argb + j * width + (x0 - x), rect, lock.rowLength, lock.bytesPerPixel,
                               lock.format);
            }
            return;
        }
        // Slow road for the remaining formats. out moves on for pixels outside too, which keeps
        // the array's rows aligned; the int32 sums are formed only after the 64-bit test has shown
        // that they fit.
        uint32_t* out = argb;
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                *out++ = inside(int64_t(x) + i, int64_t(y) + j) ? ReadLockedPixel(&lock, x + i, y + j) : 0;
    });
    return locked ? argb : Fail(argb);
}

uint32_t* ReadBitMapARGB(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         const vcBitMap* mask, const vcBitMap* alpha, uint32_t keyColor, int maskAsAlpha,
                         uint32_t lockFlags) {
    uint32_t* argb = ReadBitMapARGBRect(bitmap, x, y, width, height, lockFlags | LOCKBITMAP_READ);
    if (!argb) return nullptr;
    const bool keyed = keyColor != NOTRANSPARENCY;
    // A mask without maskAsAlpha and without a key has nothing to put in place of its clear
    // pixels, so it is not folded in at all.
    if (mask && (maskAsAlpha || keyed)) {
        const bool ok = FoldPlane(argb, width, height, mask, x, y, [&](uint32_t p, const uint8_t* row, int64_t mx) {
            const bool set = BitAt(row, mx);
            // With the mask as alpha the colour of a clear pixel survives under alpha 0; with a
            // key the pixel is replaced by the whole key word, and set pixels keep the alpha byte
            // they were read with.
            if (maskAsAlpha) return (p & 0xFFFFFF) | (set ? 0xFF000000u : 0u);
            return set ? p : keyColor;
        });
        if (!ok) return Fail(argb);
    }
    if (!alpha) {
        // With a mask the alpha bytes stay as the fold or the read left them; forcing 0xFF here
        // would wipe out the transparency just folded in.
        if (!mask) SetAlpha(argb, int64_t(width) * height, 0xFF000000);
        return argb;
    }
    // A fully transparent pixel takes exactly the key colour, as the mask
    // road does, so that savers find the key.
    const bool ok = FoldPlane(argb, width, height, alpha, x, y, [&](uint32_t p, const uint8_t* row, int64_t ax) {
        // With key 0xFF00FF, pixel 0x112233 becomes 0x00FF00FF for alpha 0 and 0x80112233 for
        // alpha 0x80. The key's own top byte is dropped, so the result still counts as
        // transparent.
        const uint32_t a = row[ax];
        if (a == 0 && keyed) return keyColor & 0xFFFFFF;
        return (p & 0xFFFFFF) | a << 24;
    });
    return ok ? argb : Fail(argb);
}

uint32_t* ReadBitMapARGBWithMask(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t width,
                                 int32_t height) {
    uint32_t* argb = ReadBitMapARGBRect(bitmap, 0, 0, width, height, 0);
    if (!argb) return nullptr;
    // The mask wins when both planes are given. No key colour takes part here, so transparent
    // pixels keep their RGB.
    bool ok = true;
    if (mask)
        ok = FoldPlane(argb, width, height, mask, 0, 0, [](uint32_t p, const uint8_t* row, int64_t x) {
            return (p & 0xFFFFFF) | (BitAt(row, x) ? 0xFF000000u : 0u);
        });
    else if (alpha)
        ok = FoldPlane(argb, width, height, alpha, 0, 0,
                       [](uint32_t p, const uint8_t* row, int64_t x) { return (p & 0xFFFFFF) | uint32_t(row[x]) << 24; });
    else
        SetAlpha(argb, int64_t(width) * height, 0xFF000000);
    return ok ? argb : Fail(argb);
}

namespace {

// The software colour bitmap, its key mask and alpha channel; a block in
// *owned may become the colour bitmap's pixels.
vcErrorCode MakeSoftBitMaps(const uint32_t* argb, uint32_t** owned, uint32_t keyColor, int32_t width, int32_t height,
                            int32_t rowLength, bool wantAlpha, vcBitMap** bitmap, vcBitMap** mask,
                            vcBitMap** alpha) {
    vcBitMap* colour = nullptr;
    // A block whose rows fit is taken over instead of copied. *owned is cleared only once the
    // bitmap exists: if the taking fails the block remains the caller's, and no copy is tried.
    // argb still points at the same pixels afterwards, so the mask and alpha steps can go on
    // reading it.
    if (owned && CanTakeColorPixels(width, rowLength)) {
        colour = TakeColorPixels(*owned, width, height);
        if (colour) *owned = nullptr;
    } else {
        colour = AllocColorBitMap(width, height, 0, nullptr);
        if (colour) WriteARGBToBitMap(argb, 0, 0, rowLength * 4, colour, 0, 0, width, height);
    }
    if (!colour) return ERR_BITMAP;
    vcBitMap* keyMask = nullptr;
    if (keyColor != NOTRANSPARENCY && mask) {
        // The colour bitmap is passed as friend so that the mask's rows follow its padded row; the
        // row size is therefore queried below and not computed from the width.
        keyMask = AllocMask(colour, width, height, 1, nullptr, 0);
        if (!keyMask) {
            FreeColorBitMap(colour);
            return ERR_ALLOCMASK;
        }
        // The top byte is masked out of the key and of the comparison, so a pixel matches by RGB
        // whatever its alpha.
        ColorKeyToMask32(argb, reinterpret_cast<uint8_t*>(QueryBitMapAttr(keyMask, BITMAPATTR_MASKPIXELS)), width,
                         height, static_cast<int32_t>(QueryBitMapAttr(keyMask, BITMAPATTR_MASKROWBYTES)),
                         keyColor & 0xFFFFFF, rowLength, 0xFFFFFF);
    }
    vcBitMap* plane = nullptr;
    if (alpha && wantAlpha) {
        plane = BuildAlphaFromPixels(argb, width, height, rowLength);
        if (!plane) {
            // keyMask is null when no key was given, which FreeMask accepts. If the colour bitmap
            // took the caller's block, the block goes with it here.
            FreeMask(keyMask);
            FreeColorBitMap(colour);
            return ERR_ALLOCALPHA;
        }
    }
    *bitmap = colour;
    // Outputs are stored only after all steps succeeded, so an error leaves them untouched. A mask
    // or alpha that was not wanted is reported as null.
    if (mask) *mask = keyMask;
    if (alpha) *alpha = plane;
    return 0;
}

}  // namespace

vcErrorCode CreateBitMapsFromARGB(const uint32_t* argb, uint32_t keyColor, int32_t width, int32_t height,
                                  int32_t rowLength, int tryAdapter, uint32_t flags, vcDisplay* display,
                                  vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha) {
    if (tryAdapter) {
        int fallback = 1;
        vcBitMap* made = nullptr;
        // An error ends the call at once; software bitmaps are built only when the adapter road
        // reports success together with fallback.
        if (vcErrorCode err =
                ArgbToBitMap(argb, keyColor, width, height, rowLength, flags, display, &made, alpha, &fallback))
            return err;
        if (!fallback) {
            *bitmap = made;
            if (mask) *mask = nullptr;
            return 0;
        }
    }
    // Flag 2 counts only after an adapter attempt: flags 2 gives an alpha channel with tryAdapter
    // 1 and none with 0, while flag 8 gives one either way.
    return MakeSoftBitMaps(argb, nullptr, keyColor, width, height, rowLength,
                           (flags & 8) || (tryAdapter && (flags & 2)), bitmap, mask, alpha);
}

vcErrorCode CreateBitMapsFromOwnedARGB(uint32_t** argb, uint32_t keyColor, int32_t width, int32_t height,
                                       int32_t rowLength, uint32_t flags, vcBitMap** bitmap, vcBitMap** mask,
                                       vcBitMap** alpha) {
    // The pixel pointer is passed by value beside its address, so it stays usable after *argb has
    // been set to null.
    return MakeSoftBitMaps(*argb, argb, keyColor, width, height, rowLength, (flags & 8) != 0, bitmap, mask, alpha);
}

void WriteARGBToBitMap(const uint32_t* argb, int32_t srcX, int32_t srcY, int32_t srcRowBytes, vcBitMap* bitmap,
                       int32_t dstX, int32_t dstY, int32_t width, int32_t height) {
    WithBitMapLock(bitmap, 0, [&](const vcBitMapLock& lock) {
        // The job counts rows in pixels, hence the division by 4. It carries no bitmap size, so
        // the rectangle must already fit both the array and the bitmap.
        const vcPixelCopyJob job{argb,  lock.pixels, srcX,            srcY,           dstX, dstY,
                                 width, height,      srcRowBytes / 4, lock.rowLength, lock.format};
        if (lock.bytesPerPixel == 4)
            CopyPixels32(&job);
        else if (lock.bytesPerPixel == 2)
            ConvertPixels32To16(&job);
    });
}

vcBitMap* BuildAlphaFromPixels(const uint32_t* argb, int32_t width, int32_t height, int32_t rowLength) {
    // The plane is asked for uncleared because its pixels are about to be written from the array.
    vcBitMap* alpha = AllocAlphaChannel(width, height, 0, nullptr, 0);
    if (!alpha) return nullptr;
    ExtractAlphaPlane(argb, width, height, rowLength,
                      reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)),
                      static_cast<int32_t>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES)));
    return alpha;
}

vcErrorCode WriteIconBitmapData(const uint32_t* argb, int32_t width, int32_t height, int32_t rowLength,
                                uint8_t* buffer, vcFileStream* stream) {
    // An empty image counts as success and writes nothing.
    if (width <= 0 || height <= 0) return 0;
    // One writer serves both targets. The buffer needs room for 40 bytes, width * 4 * height of
    // pixels and the mask rows; writing there cannot fail, while a short write to the stream does.
    uint8_t* out = buffer ? buffer + 40 : nullptr;
    auto put = [&](const void* data, size_t n) {
        if (out) {
            std::copy_n(static_cast<const uint8_t*>(data), n, out);
            out += n;
            return true;
        }
        return WriteFileStream(stream, data, n) == n;
    };
    // Native words lie B, G, R, A in memory here: the rows go out as they are.
    for (int64_t y = height - 1; y >= 0; --y)
        if (!put(argb + y * rowLength, size_t(width) * 4)) return ERR_WRITE;
    // Rows are padded to 4 bytes: width 32 gives 63 >> 3 = 7, cut to 4; width 33 gives 8.
    const int64_t maskRowBytes = ((int64_t(width) + 31) >> 3) & ~int64_t(3);
    uint8_t chunk[256];
    for (int64_t y = height - 1; y >= 0; --y) {
        const uint32_t* row = argb + y * rowLength;
        // Mask rows go out in pieces of up to 256 bytes (2048 pixels), so a row of whatever width
        // needs no allocation.
        for (int64_t start = 0; start < maskRowBytes; start += int64_t(sizeof chunk)) {
            const int64_t n = std::min<int64_t>(sizeof chunk, maskRowBytes - start);
            for (int64_t b = 0; b < n; ++b) {
                uint8_t bits = 0;
                for (int k = 0; k < 8; ++k) {
                    const int64_t x = (start + b) * 8 + k;
                    // x is tested before the pixel is read, since the padding runs past the row;
                    // padding bits stay 0. Only alpha 0 sets a bit, so a pixel with alpha 1 counts
                    // as visible in the mask.
                    if (x < width && (row[x] >> 24) == 0) bits |= uint8_t(0x80 >> k);
                }
                chunk[b] = bits;
            }
            if (!put(chunk, size_t(n))) return ERR_WRITE;
        }
    }
    return 0;
}
