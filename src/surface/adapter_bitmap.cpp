/*
 * Carries pictures between host memory and the video bitmaps of the display adapter. ArgbToBitMap
 * prepares ARGB words and asks AllocColorBitMap for a video bitmap through a vcVideoBitMapRequest;
 * AllocAdapterBitMap translates such a request into the tag list the adapter reads.
 * AdapterBitMapToAlpha goes the other way, copying the adapter's pixels into a bitmap and, where
 * they have transparency, a new alpha channel. What the adapter can do is worked out from its flag
 * word and its bitmap capability word. Temporary pixel copies are freed here, after the adapter
 * call that uses them.
 */
#include "surface/adapter_bitmap.h"

#include <algorithm>

#include "core/abi/vcplugin.h"
#include "core/runtime/memory.h"
#include "surface/adapter_drawing.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace {

// Widening through intptr_t keeps the sign, so a negative size still reads as the same negative
// number in a pointer-sized tag.
uintptr_t Word(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }

// The source pixels of a bitmap source, read as ARGB (caller frees).
uint32_t* ReadSource(const vcVideoBitMapRequest* request, int32_t width, int32_t height) {
    // Never beyond the source bitmap.
    const int32_t w = std::min(request->width > 0 ? request->width : width, request->bitmap->width);
    const int32_t h = std::min(request->height > 0 ? request->height : height, request->bitmap->height);
    return ReadBitMapARGBWithMask(request->bitmap, request->mask, request->alpha, w, h);
}

// width x height ARGB words without row gaps from the caller's pixels:
// unchanged with keepAlpha, else with the transparency ArgbToBitMap
// describes; null when out of memory.
uint32_t* PackedCopy(const uint32_t* argb, uint32_t keyColor, int32_t width, int32_t height, int32_t rowLength,
                     bool keepAlpha, const vcBitMap* alpha) {
    const int64_t size = BitMapBlockSize(int64_t(width) * 4, height);
    auto* out = size ? static_cast<uint32_t*>(AllocHostMem(size_t(size), 0)) : nullptr;
    if (!out) return nullptr;
    const auto* plane = alpha ? reinterpret_cast<const uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS)) : nullptr;
    const int64_t planeRow = alpha ? QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES) : 0;
    for (int64_t y = 0; y < height; ++y) {
        // rowLength counts pixels, not bytes; y is 64-bit, so the product is too.
        const uint32_t* src = argb + y * rowLength;
        uint32_t* dst = out + y * width;
        for (int64_t x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            // The first case that applies wins: keepAlpha, then the alpha plane, then the key
            // colour. With key 0x00FF00, the pixel 0x1200FF00 becomes 0x0000FF00 (transparent) and
            // 0x00123456 becomes 0xFF123456 (opaque). The key is compared without the top byte,
            // and 0xFFFFFFFF means there is no key.
            if (keepAlpha)
                dst[x] = p;
            else if (plane)
                dst[x] = (p & 0xFFFFFF) | uint32_t(plane[y * planeRow + x]) << 24;
            else if (keyColor == 0xFFFFFFFF || ((p ^ keyColor) & 0xFFFFFF))
                dst[x] = p | 0xFF000000;
            else
                dst[x] = p & 0xFFFFFF;
        }
    }
    return out;
}

// One capability a caller may ask for, and the adapter bit that grants it.
struct vcCapRule {
    uint32_t wanted;
    bool fromFlags;  // granted by the flag word, else by the bitmap capability word
    uint32_t bit;
};

constexpr vcCapRule kCapRules[] = {
    {ADAPTERCAP_VIDEOBITMAPS, true, DISPLAYADAPTER_VIDEOBITMAPS},
    {ADAPTERCAP_PERDISPLAY, true, 0x02},
    {ADAPTERCAP_SCALEDVIDEO, false, 0x01},
    {ADAPTERCAP_TRANSFORMEDVIDEO, false, 0x02},
    {ADAPTERCAP_DRAWVIDEOCOLOR, false, 0x04},
    {ADAPTERCAP_DRAWVIDEOPLANES, false, 0x08},
    {ADAPTERCAP_TRANSFORMDRAW, false, 0x10},
    {ADAPTERCAP_GLOBALALPHA, false, 0x20},
};

bool AlphaByteFormat(uint32_t format) { return format >= PIXFMT_ARGB32 && format <= PIXFMT_ABGR32; }

// The adapter's pixels as colours in the destination (clipped to it).
void CopyVideoPixels(const vcBitMapLock& from, const vcBitMapLock& to) {
    const int32_t width = std::min(from.width, to.width), height = std::min(from.height, to.height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            WriteLockedPixelValue(&to, x, y, ColorToPixel(ReadLockedPixel(&from, x, y), to.format, 0));
}

// Makes a channel from the top byte of each converted pixel. Formats outside the range of
// AlphaByteFormat are refused before anything is allocated; on success the caller owns the
// channel.
vcErrorCode AlphaFromVideoPixels(const vcBitMapLock& from, vcBitMap** alpha) {
    if (!AlphaByteFormat(from.format)) return ERR_WRONGUSAGE;
    vcBitMap* channel = AllocAlphaChannel(from.width, from.height, 0, nullptr, 0);
    if (!channel) return ERR_ALLOCALPHA;
    auto* bytes = reinterpret_cast<uint8_t*>(QueryBitMapAttr(channel, BITMAPATTR_ALPHAPIXELS));
    const int64_t row = QueryBitMapAttr(channel, BITMAPATTR_ALPHAROWBYTES);
    for (int32_t y = 0; y < from.height; ++y)
        for (int32_t x = 0; x < from.width; ++x)
            bytes[y * row + x] = uint8_t(PixelToColor(ReadLockedPixelValue(&from, x, y), from.format, 1) >> 24);
    *alpha = channel;
    return 0;
}

}  // namespace

// Grants nothing unless the adapter offers video bitmaps. MapAdapterCaps does not make that check
// for the other capabilities.
uint32_t QueryAdapterCaps(uint32_t wanted) {
    if (!HasDisplayAdapter() || !(DisplayAdapterFlags() & DISPLAYADAPTER_VIDEOBITMAPS)) return 0;
    return MapAdapterCaps(wanted);
}

uint32_t MapAdapterCaps(uint32_t wanted) {
    const uint32_t flags = DisplayAdapterFlags();
    const vcPluginInfo* adapter = GetDisplayListState()->displayAdapter;
    const uint32_t bitmapCaps = adapter ? adapter->adapterBitMapCaps : 0;
    uint32_t granted = 0;
    for (const vcCapRule& rule : kCapRules)
        if ((wanted & rule.wanted) && ((rule.fromFlags ? flags : bitmapCaps) & rule.bit)) granted |= rule.wanted;
    return granted;
}

// The destination receives the colours, and *alpha a new channel the caller owns, or null. If
// making the channel fails, the error comes back although the colours are already copied.
vcErrorCode AdapterBitMapToAlpha(const vcBitMap* video, vcBitMap* destination, int32_t width, int32_t height,
                                 vcBitMap** alpha) {
    *alpha = nullptr;
    vcBitMapLock to;
    if (!LockBitMapPixels(destination, 0, &to)) return ERR_LOCKBMAP;
    uint32_t hasAlpha = 0, format = 0;
    vcTagItem tags[] = {{READVIDEOTAG_HASALPHA, reinterpret_cast<uintptr_t>(&hasAlpha)},
                        {READVIDEOTAG_FORMAT, reinterpret_cast<uintptr_t>(&format)},
                        {0, 0}};
    // The adapter fills hasAlpha and format through the pointers in the tags, so both are read
    // only after this call.
    void* pixels = AdapterReadVideoPixels(video->handle, tags);
    if (!pixels) {
        UnlockBitMapPixels(&to);
        return ERR_READVIDEOPIXELS;
    }
    // Rows are width pixels long; a format of no known size is not read.
    const int32_t bytes = GetPixelFormatBytes(format);
    const vcBitMapLock from = {pixels, 1, format, bytes, width, width, height, 0};
    if (bytes) CopyVideoPixels(from, to);
    UnlockBitMapPixels(&to);
    vcErrorCode err = 0;
    if (hasAlpha) err = AlphaFromVideoPixels(from, alpha);
    // The pixels belong to the adapter and go back to it only now, because from still points at
    // them while the channel is made.
    FreeAdapterPixels(pixels);
    return err;
}

void FreeAdapterPixels(void* pixels) { AdapterFreeVideoPixels(pixels); }

vcErrorCode BeginNativeDoubleBuffer(vcDisplay*) { return 0; }
vcErrorCode EndNativeDoubleBuffer(vcDisplay*) { return 0; }
vcErrorCode FlipNativeBuffer(vcDisplay*) { return 0; }

void* AllocAdapterBitMap(int32_t width, int32_t height, uint32_t flags, uint32_t* transparent,
                         const vcVideoBitMapRequest* request) {
    // Room enough: at most a display, a source, a width, a height, a matrix and a smooth tag, plus
    // the terminator, which makes seven.
    vcTagItem tags[8];
    int n = 0;
    uint32_t* pixels = nullptr;
    if (request) {
        if (request->display && request->display->windowHandle)
            tags[n++] = {VIDEOBMTAG_DISPLAY, reinterpret_cast<uintptr_t>(request->display->windowHandle)};
        // Only one source is passed: ARGB words first, then a video bitmap by its handle, then any
        // other bitmap through a temporary ARGB copy. With ARGB words the flags stay as they came,
        // so the caller must already have marked transparency there.
        if (request->argb) {
            tags[n++] = {VIDEOBMTAG_SOURCE, reinterpret_cast<uintptr_t>(request->argb)};
        } else if (request->bitmap && IsAdapterVideoBitMap(request->bitmap)) {
            tags[n++] = {VIDEOBMTAG_SOURCE, reinterpret_cast<uintptr_t>(request->bitmap->handle)};
            flags |= VIDEOBM_VIDEOSOURCE;
        } else if (request->bitmap) {
            pixels = ReadSource(request, width, height);
            if (!pixels) return nullptr;
            tags[n++] = {VIDEOBMTAG_SOURCE, reinterpret_cast<uintptr_t>(pixels)};
            if (request->mask || request->alpha) flags |= VIDEOBM_TRANSPARENT;
        }
        // The request's own size goes to the adapter only when scaling or transforming; otherwise
        // width and height alone set the size.
        if (request->scale || request->transform) {
            tags[n++] = {VIDEOBMTAG_WIDTH, Word(request->width)};
            tags[n++] = {VIDEOBMTAG_HEIGHT, Word(request->height)};
            if (request->transform) tags[n++] = {VIDEOBMTAG_MATRIX, reinterpret_cast<uintptr_t>(request->matrix)};
            tags[n++] = {VIDEOBMTAG_SMOOTH, request->smooth};
        }
    }
    tags[n] = {0, 0};
    void* handle = AdapterAllocVideoBitMap(width, height, flags, tags);
    // The source tag points at this copy, so it has to live until the adapter call returns.
    FreeHostMem(pixels);
    // The caller's flag is only ever raised here, so it must be cleared before the call.
    if (handle && (flags & VIDEOBM_TRANSPARENT) && transparent) *transparent = 1;
    return handle;
}

// A return of 0 with *fallback still 1 means no bitmap was made and the caller has to build one.
// Errors leave *fallback at 1 too, so check the return value first.
vcErrorCode ArgbToBitMap(const uint32_t* argb, uint32_t keyColor, int32_t width, int32_t height, int32_t rowLength,
                         uint32_t flags, vcDisplay* display, vcBitMap** bitmap, vcBitMap** alpha, int* fallback) {
    *fallback = 1;
    const uint32_t adapterFlags = DisplayAdapterFlags();
    // Without video bitmaps AllocColorBitMap would hand back a software
    // bitmap that nobody fills: the caller builds it.
    if (!(adapterFlags & DISPLAYADAPTER_VIDEOBITMAPS)) return 0;
    // Any of the low three flag bits means the top bytes of argb are used as they are; key colour
    // and alpha channel are then ignored.
    const bool asGiven = flags & 7;
    vcBitMap* givenAlpha = alpha ? *alpha : nullptr;
    const uint32_t* pixels = argb;
    uint32_t* copy = nullptr;
    // The adapter takes rows without gaps.
    if (!asGiven || rowLength != width) {
        copy = PackedCopy(argb, keyColor, width, height, rowLength, asGiven, givenAlpha);
        if (!copy) return ERR_MEM;
        pixels = copy;
    }
    // With pixels taken as given, bit 1 marks them opaque: flags 1 gives false, flags 2 gives
    // true. Otherwise an alpha channel or a key colour makes the bitmap transparent.
    const bool transparent = asGiven ? !(flags & 1) : (givenAlpha || keyColor != 0xFFFFFFFF);
    vcVideoBitMapRequest request{};
    request.argb = pixels;
    request.display = display;
    const uint32_t allocFlags = BITMAPALLOC_VIDEO | (flags & BITMAPALLOC_SMOOTH) | (transparent ? 1u : 0u);
    vcBitMap* made = AllocColorBitMap(width, height, allocFlags, &request);
    FreeHostMem(copy);
    if (!made) {
        if (adapterFlags & DISPLAYADAPTER_SOFTVIDEOFALLBACK) return 0;
        return ERR_BITMAP;
    }
    // The channel's values are now in the bitmap's pixels, so the caller's channel is freed and
    // its pointer cleared. On the failure paths above, and with pixels taken as given, the caller
    // keeps it.
    if (!asGiven && givenAlpha) {
        FreeAlphaChannel(givenAlpha);
        *alpha = nullptr;
    }
    *bitmap = made;
    *fallback = 0;
    return 0;
}
