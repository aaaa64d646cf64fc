/*
 * Draws lines, points, rectangles and bitmaps straight into a display's window and reads parts of
 * the screen into a bitmap. Drawing starts at DrawableWindow, moves the coordinates by the
 * display's borders, clips against playing videos, draws, flushes and takes the clip off the
 * shared GC again. X11PutBitMap picks one of three ways: composing into an alpha window's buffer,
 * converting to the window's pixel format, or handing the bitmap's own pixels to Xlib.
 * X11GrabScreen goes the other way and reads the root window, copying rows where the layouts agree
 * and converting colours where they differ.
 */
#include "display/x11/x11_drawing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/runtime/memory.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "media/video/video_list.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/soft_bitmap.h"

namespace {

constexpr int32_t SHORT_MIN = -32768, SHORT_MAX = 32767;

// XRectangle has 16-bit fields. A plain cast would wrap 40000 to -25536 and put the rectangle on
// the wrong side; clamping keeps it at the far edge.
short ToShort(int64_t v) { return short(std::clamp<int64_t>(v, SHORT_MIN, SHORT_MAX)); }
unsigned short ToUShort(int64_t v) { return static_cast<unsigned short>(std::clamp<int64_t>(v, 0, 65535)); }

// The window of a display that may be drawn into now.
vcX11Window* DrawableWindow(const vcDisplay* display) {
    if (display->state != DISPSTATE_OPEN) return nullptr;
    vcX11Window* w = X11WindowOf(display);
    // During a region drag all drawing is dropped, not queued; X11EndRegionDrag asks for a redraw
    // after a move.
    if (!w || !w->display || !w->window || !w->gc || w->moveDragActive || w->sizeDragActive) return nullptr;
    return w;
}

bool PlaysOn(const vcVideo* video, const vcDisplay* display) {
    // The range test relies on the order of the state values: whatever lies between playing and
    // ended counts.
    return video->state >= VIDEOSTATE_PLAYING && video->state <= VIDEOSTATE_ENDED && video->display == display &&
           !video->inLayer;
}

// One channel of a colour as the bits of a visual's mask.
unsigned long ChannelBits(uint32_t channel, unsigned long mask) {
    // An empty mask has 64 trailing zeros, and a shift by that much is undefined.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    // A field narrower than a byte keeps the channel's top bits: for mask F800, 255 >> 3 = 31 and
    // 31 << 11 = F800. A 10-bit field gets 255 << 2 = 1020.
    const unsigned long value = bits >= 8 ? (unsigned long)channel << (bits - 8) : channel >> (8 - bits);
    return (value << shift) & mask;
}

// The 8-bit channel of a pixel value, its field shifted to the top of the
// byte (as PixelToColor does).
uint32_t ChannelOf(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    const unsigned long field = (pixel & mask) >> shift;
    // The low bits of a narrow field become zero, not copies of the high ones: a full 5-bit field
    // reads as 31 << 3 = 248, so white from a 5-6-5 screen comes back as F8FCF8.
    return uint32_t(bits >= 8 ? field >> (bits - 8) : field << (8 - bits)) & 0xFF;
}

uint32_t ImagePixelColor(const XImage* image, unsigned long pixel) {
    return ChannelOf(pixel, image->red_mask) << 16 | ChannelOf(pixel, image->green_mask) << 8 |
           ChannelOf(pixel, image->blue_mask);
}

// Shared frame of the line, point and rectangle calls. The callback gets the border offsets and
// must add them, since scripts count from the inner corner while the window includes the borders.
template <typename Draw>
void DrawDirect(vcDisplay* display, uint32_t color, Draw draw) {
    vcX11Window* w = DrawableWindow(display);
    if (!w) return;
    Region clip = nullptr;
    X11SetClipRegion(display, &clip, 0);
    X11SetForeground(w, color);
    draw(w, display->borderLeft, display->borderTop);
    XFlush(w->display);
    // The GC serves later drawing too, so a clip left on it would cut that as well.
    X11ClearClipRegion(display, clip);
}

// Source and destination moved so that the source rectangle lies inside
// width x height; false when nothing is left.
bool ClipSource(int32_t sourceWidth, int32_t sourceHeight, int32_t* srcX, int32_t* srcY, int32_t* dstX,
                int32_t* dstY, int32_t* width, int32_t* height) {
    // With srcX -5, dstX 100 and width 20 the source starts at 0, the target at 105, and 15
    // columns remain; a source 10 wide then cuts them to 10.
    if (*srcX < 0) {
        *dstX -= *srcX;
        *width += *srcX;
        *srcX = 0;
    }
    if (*srcY < 0) {
        *dstY -= *srcY;
        *height += *srcY;
        *srcY = 0;
    }
    *width = int32_t(std::min<int64_t>(*width, int64_t(sourceWidth) - *srcX));
    *height = int32_t(std::min<int64_t>(*height, int64_t(sourceHeight) - *srcY));
    // A start beyond the source's far side has made the size zero or negative by now.
    return *width > 0 && *height > 0;
}

// An image over pixels the caller owns; detached before it is destroyed.
XImage* WrapPixels(vcX11Window* w, int depth, void* pixels, int32_t width, int32_t height, int bytesPerLine) {
    // Pixels of depth 24 fill 32 bits in memory, so 24 cannot serve as the row padding.
    const int pad = depth == 24 ? 32 : depth;
    // The image refers to the pixels without copying them, so they must stay in place until
    // PutImage has sent them.
    return XCreateImage(w->display, w->visual, unsigned(depth), ZPixmap, 0, static_cast<char*>(pixels),
                        unsigned(width), unsigned(height), pad > 32 ? 32 : pad, bytesPerLine);
}

void PutImage(vcDisplay* display, vcX11Window* w, XImage* image, int32_t srcX, int32_t srcY, int32_t dstX,
              int32_t dstY, int32_t width, int32_t height, uint32_t flags) {
    Region clip = nullptr;
    X11SetClipRegion(display, &clip, flags);
    XPutImage(w->display, w->window, w->gc, image, srcX, srcY, dstX, dstY, unsigned(width), unsigned(height));
    XFlush(w->display);
    X11ClearClipRegion(display, clip);
    // XDestroyImage frees the data it finds, and these pixels belong to a bitmap or to the
    // caller's block.
    image->data = nullptr;
    XDestroyImage(image);
}

// Pixels of another format than the window's go through colours into a
// block of the rectangle.
void PutConverted(vcDisplay* display, vcX11Window* w, const vcBitMapLock& lock, int32_t srcX, int32_t srcY,
                  int32_t dstX, int32_t dstY, int32_t width, int32_t height, uint32_t flags) {
    const vcPixelFormat format = vcPixelFormat(w->connection->pixelFormat);
    const int32_t bytes = GetPixelFormatBytes(format);
    // The row size is multiplied in 64 bits. A zero size, an unknown pixel size or a failed
    // allocation draws nothing.
    const int64_t size = BitMapBlockSize(int64_t(width) * bytes, height);
    void* block = size && bytes ? AllocHostMem(size_t(size), 0) : nullptr;
    if (!block) return;
    // A lock record filled by hand over the block, so that the writer for locked bitmaps can fill
    // it.
    const vcBitMapLock to = {block, 1, format, bytes, width, width, height, 0};
    // The block holds the rectangle alone: source pixel (srcX, srcY) lands at (0, 0), and the
    // image is put from there.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            WriteLockedPixelValue(&to, x, y, ColorToPixel(ReadLockedPixel(&lock, srcX + x, srcY + y), format, 0));
    if (XImage* image = WrapPixels(w, w->depth, block, width, height, width * bytes))
        PutImage(display, w, image, 0, 0, dstX, dstY, width, height, flags);
    FreeHostMem(block);
}

bool ServerSwapsWords(Display* display) {
    // XCreateImage takes the server's byte order for the image. A little-endian program on an
    // MSBFirst server, or the reverse, must therefore swap its words itself.
    return (ImageByteOrder(display) == MSBFirst) != (std::endian::native == std::endian::big);
}

// Alpha windows show the window-sized buffer: the rectangle is composed
// into it, then that part of the buffer is put.
void PutAlphaWindow(vcDisplay* display, vcX11Window* w, const vcBitMapLock& source, int32_t srcX, int32_t srcY,
                    int32_t dstX, int32_t dstY, int32_t width, int32_t height, uint32_t flags) {
    vcBitMap* buffer = w->colorBuffer;
    // The roles are exchanged: the target is cut to the buffer and the source follows. With dstX
    // -10, srcX 0 and width 50 the target starts at 0, the source at 10, and 40 columns remain.
    if (!ClipSource(buffer->width, buffer->height, &dstX, &dstY, &srcX, &srcY, &width, &height)) return;
    const auto* alpha = reinterpret_cast<const uint8_t*>(QueryBitMapAttr(w->alphaCopy, BITMAPATTR_ALPHAPIXELS));
    const int64_t alphaRow = QueryBitMapAttr(w->alphaCopy, BITMAPATTR_ALPHAROWBYTES);
    vcBitMapLock out;
    if (!alpha || !LockBitMapPixels(buffer, 0, &out)) return;
    auto* dst = static_cast<uint32_t*>(out.pixels) + int64_t(dstY) * out.rowLength + dstX;
    const uint8_t* a = alpha + dstY * alphaRow + dstX;
    const bool swap = ServerSwapsWords(w->display);
    // Native pixels are composed in one call. Other formats are read as colours and composed one
    // by one, as blocks of 1 by 1 whose row steps do not matter.
    if (source.format == PIXFMT_NATIVE32) {
        const auto* src = static_cast<const uint32_t*>(source.pixels) + int64_t(srcY) * source.rowLength + srcX;
        ComposeAlphaWindowPixels(src, source.rowLength, a, alphaRow, dst, out.rowLength, width, height, swap);
    } else {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t color = ReadLockedPixel(&source, srcX + x, srcY + y);
                ComposeAlphaWindowPixels(&color, 0, a + y * alphaRow + x, 0, dst + int64_t(y) * out.rowLength + x,
                                         0, 1, 1, swap);
            }
        }
    }
    // Taken before the unlock, as the image is made after it; the buffer's pixels must stay where
    // they are until PutImage returns.
    const int bytesPerLine = out.rowLength * 4;
    void* pixels = out.pixels;
    UnlockBitMapPixels(&out);
    // The image spans the whole buffer, whose coordinates are the window's, so the same position
    // serves as source and target.
    if (XImage* image = WrapPixels(w, 32, pixels, buffer->width, buffer->height, bytesPerLine))
        PutImage(display, w, image, dstX, dstY, dstX, dstY, width, height, flags);
}

// The connection a grab reads: the display's, or with a display adapter a
// temporary one to the default server (closed by the caller).
Display* GrabConnection(vcDisplay* display, bool* temporary) {
    *temporary = HasDisplayAdapter();
    if (*temporary) return XOpenDisplay(nullptr);
    vcX11Window* w = display ? X11WindowOf(display) : nullptr;
    vcX11Connection* c = w ? w->connection : nullptr;
    // A nonzero result is an error code. The connection found here is the shared one, which the
    // caller must leave open.
    if (!c && X11OpenConnection(display ? display->xServer : nullptr, &c)) return nullptr;
    return c ? c->display : nullptr;
}

// Rows go over unchanged when the image holds the bitmap's layout.
void CopyGrabbedRows(const XImage* image, const vcBitMapLock& lock, int32_t width, int32_t height) {
    auto* to = static_cast<uint8_t*>(lock.pixels);
    const int64_t toRow = int64_t(lock.rowLength) * lock.bytesPerPixel;
    const auto* from = reinterpret_cast<const uint8_t*>(image->data);
    // Row by row, because Xlib may pad its rows and the bitmap has a row length of its own.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to + y * toRow, from + int64_t(y) * image->bytes_per_line, size_t(width) * lock.bytesPerPixel);
}

}  // namespace

// Writes ARGB words with the colours multiplied by alpha, as compositors expect them. The top byte
// of a source pixel is ignored: 00C86400 with alpha 128 gives 80643200, or 00326480 when swapped.
// Row steps count elements, so those of source and target are pixels and that of alpha is bytes.
void ComposeAlphaWindowPixels(const uint32_t* src, int64_t srcRow, const uint8_t* alpha, int64_t alphaRow,
                              uint32_t* dst, int64_t dstRow, int32_t width, int32_t height, bool swap) {
    for (int32_t y = 0; y < height; ++y, src += srcRow, alpha += alphaRow, dst += dstRow) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = src[x], a = alpha[x];
            const uint32_t v = a << 24 | (a * ((p >> 16) & 0xFF) / 255) << 16 | (a * ((p >> 8) & 0xFF) / 255) << 8 |
                               a * (p & 0xFF) / 255;
            dst[x] = swap ? __builtin_bswap32(v) : v;
        }
    }
}

void X11SetClipRegion(vcDisplay* display, Region* region, uint32_t flags) {
    *region = nullptr;
    vcX11Window* w = X11WindowOf(display);
    // Leaves *region null, which X11ClearClipRegion takes as nothing to undo. Callers can
    // therefore pair the two calls without asking whether a clip was set.
    if ((flags & X11OUTPUT_OVERVIDEOS) || !FirstVideo() || !w || !w->gc) return;
    Region clip = XCreateRegion();
    XRectangle whole = {0, 0, ToUShort(display->width), ToUShort(display->height)};
    XUnionRectWithRegion(&whole, clip, clip);
    bool combined = false;
    for (const vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (!PlaysOn(v, display)) continue;
        Region area = XCreateRegion();
        // The sums are made in 64 bits and clamped afterwards, so a far-off video position cannot
        // overflow.
        XRectangle r = {ToShort(int64_t(v->screenX) + display->borderLeft),
                        ToShort(int64_t(v->screenY) + display->borderTop), ToUShort(v->screenWidth),
                        ToUShort(v->screenHeight)};
        XUnionRectWithRegion(&r, area, area);
        XXorRegion(clip, area, clip);
        XDestroyRegion(area);
        combined = true;
    }
    // Videos exist, but none plays on this display: the GC stays untouched.
    if (!combined) {
        XDestroyRegion(clip);
        return;
    }
    // The GC gets its own copy of the region; the caller keeps this one and gives it to
    // X11ClearClipRegion to be destroyed.
    XSetRegion(w->display, w->gc, clip);
    *region = clip;
}

void X11ClearClipRegion(vcDisplay* display, Region region) {
    if (!region) return;
    // The window is looked up again, and the region is destroyed even when window or GC is gone.
    if (vcX11Window* w = X11WindowOf(display); w && w->gc) XSetClipMask(w->display, w->gc, None);
    XDestroyRegion(region);
}

void X11SetForeground(vcX11Window* window, uint32_t color) {
    const Visual* v = window->visual;
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    XGCValues values = {};
    // The visual's masks place the channels, so FF0000 becomes F800 on a 5-6-5 visual. Bits 24 to
    // 31 of the colour are not used.
    values.foreground = ChannelBits(r, v->red_mask) | ChannelBits(g, v->green_mask) | ChannelBits(b, v->blue_mask);
    // The ARGB visual keeps alpha in the bits no colour mask uses.
    if (window->depth == 32) values.foreground |= 0xFF000000ul;
    XChangeGC(window->display, window->gc, GCForeground, &values);
}

void X11DrawLine(vcDisplay* display, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    DrawDirect(display, color, [&](vcX11Window* w, int32_t ox, int32_t oy) {
        XDrawLine(w->display, w->window, w->gc, x1 + ox, y1 + oy, x2 + ox, y2 + oy);
    });
}

void X11DrawPoint(vcDisplay* display, int32_t x, int32_t y, uint32_t color) {
    DrawDirect(display, color, [&](vcX11Window* w, int32_t ox, int32_t oy) {
        XDrawPoint(w->display, w->window, w->gc, x + ox, y + oy);
    });
}

void X11FillRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
    // A negative size would turn into a huge one in the unsigned cast below.
    if (width <= 0 || height <= 0) return;
    DrawDirect(display, color, [&](vcX11Window* w, int32_t ox, int32_t oy) {
        XFillRectangle(w->display, w->window, w->gc, x + ox, y + oy, unsigned(width), unsigned(height));
    });
}

void X11PutBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                  int32_t width, int32_t height, uint32_t flags) {
    vcX11Window* w = DrawableWindow(display);
    if (!w || !bitmap) return;
    vcBitMapLock lock;
    // The lock is held across all three ways below, because they read the bitmap's pixels
    // directly.
    if (!LockBitMapPixels(bitmap, LOCKBITMAP_READ, &lock)) return;
    dstX += display->borderLeft;
    dstY += display->borderTop;
    // Xlib reads what it is told: the rectangle stays inside the bitmap.
    if (ClipSource(lock.width, lock.height, &srcX, &srcY, &dstX, &dstY, &width, &height)) {
        // Tested before the format, since PutAlphaWindow takes a source of any format and must
        // also keep the window's buffer up to date.
        if (w->alphaCopy && w->colorBuffer) {
            PutAlphaWindow(display, w, lock, srcX, srcY, dstX, dstY, width, height, flags);
        } else if (vcPixelFormat(w->connection->pixelFormat) != lock.format) {
            PutConverted(display, w, lock, srcX, srcY, dstX, dstY, width, height, flags);
        } else if (XImage* image = WrapPixels(w, w->depth, lock.pixels, lock.width, lock.height,
                                              lock.rowLength * lock.bytesPerPixel)) {
            PutImage(display, w, image, srcX, srcY, dstX, dstY, width, height, flags);
        }
    }
    UnlockBitMapPixels(&lock);
}

vcBitMap* X11GrabScreen(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    bool temporary = false;
    Display* dpy = GrabConnection(display, &temporary);
    if (!dpy) return nullptr;
    XImage* image = XGetImage(dpy, RootWindow(dpy, DefaultScreen(dpy)), x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    // Without an image no bitmap is made, and the code falls through to the cleanup at the end.
    vcBitMap* bitmap = image ? AllocColorBitMap(width, height, 0, nullptr) : nullptr;
    vcBitMapLock lock;
    if (bitmap && !LockBitMapPixels(bitmap, 0, &lock)) {
        FreeColorBitMap(bitmap);
        bitmap = nullptr;
    }
    if (bitmap) {
        const int32_t layout = X11VisualPixelFormat(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), image->depth);
        // The same channel masks can come in pixels of different size, so the size is compared
        // too; otherwise the row copy would shift the columns.
        if (layout == int32_t(lock.format) && image->bits_per_pixel == lock.bytesPerPixel * 8) {
            CopyGrabbedRows(image, lock, width, height);
        } else {
            // Another layout goes through colours.
            for (int32_t row = 0; row < height; ++row)
                for (int32_t col = 0; col < width; ++col)
                    WriteLockedPixelValue(
                        &lock, col, row,
                        ColorToPixel(ImagePixelColor(image, XGetPixel(image, col, row)), lock.format, 0));
        }
        UnlockBitMapPixels(&lock);
    }
    if (image) XDestroyImage(image);
    // A connection opened just for this grab ends here; the shared one stays open until
    // X11CloseConnections.
    if (temporary) XCloseDisplay(dpy);
    return bitmap;
}

// The root window's origin is the screen's own corner, so grabs need no offset.
void X11GetScreenOffset(vcDisplay*, int32_t* x, int32_t* y) {
    *x = 0;
    *y = 0;
}
