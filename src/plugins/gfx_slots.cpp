/*
 * Serves plugins' requests for graphics: it locks or copies brush and bitmap pixels, finds and
 * refreshes displays, and draws into pixel buffers that a plugin supplies. Options arrive as tag
 * lists, which TagValue searches and StoreTag writes back through. The lock calls hand out a
 * host-allocated record as an opaque handle, which the matching unlock call must receive to
 * release the planes and the record. The drawing calls open a Canvas over the buffer, clip against
 * it and end in Canvas::Plot, which writes or blends a single pixel. GfxBlit does its own clipping
 * and mixing.
 */
#include "plugins/gfx_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "brush/draw/shape_fill.h"
#include "core/runtime/memory.h"
#include "core/runtime/run_state.h"
#include "display/display_callbacks.h"
#include "display/display_routing.h"
#include "display/present/refresh.h"
#include "display/x11/x11_connection.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "surface/effects/scale_bitmap.h"

namespace {

vcState* MainState() { return GetRunState()->vmState; }
vcObjectId HostId(const vcPluginObjectId* id) { return id ? vcObjectId{id->number, id->pointer} : vcObjectId{0, nullptr}; }

// The list ends at tag number 0, the first match wins and a null list yields the fallback. Values
// are pointer-sized, so a tag can carry either a number or an address; the callers cast
// accordingly.
uintptr_t TagValue(const vcTagItem* tags, uint32_t tag, uintptr_t fallback) {
    for (const vcTagItem* t = tags; t && t->tag; ++t)
        if (t->tag == tag) return t->value;
    return fallback;
}

// Writes through the address a tag carries; a missing tag or a null address skips the store. T
// must match the type the plugin points at.
template <typename T>
void StoreTag(const vcTagItem* tags, uint32_t tag, T value) {
    if (auto* p = reinterpret_cast<T*>(TagValue(tags, tag, 0))) *p = value;
}

// The record behind a GfxLockBrush handle. GfxUnlockBrush takes a zero handle in mask or alpha to
// mean that the plane was not locked.
struct BrushLock {
    vcBitMapLock color, mask, alpha;
};

// A rectangle as {x, y, width, height}.
struct Rect {
    int64_t x0, y0, x1, y1;  // x1, y1 exclusive
};

// The target of a drawing slot: the plugin's buffer seen as a locked
// bitmap, and where drawing may go.
struct Canvas {
    vcBitMapLock lock{};
    Rect clip{};
    bool blend = false;

    bool Open(void* buffer, int32_t flags, const vcTagItem* tags) {
        const int32_t rowLength = int32_t(TagValue(tags, DRAWTAG_ROWLENGTH, 0));
        const vcPixelFormat format = vcPixelFormat(TagValue(tags, DRAWTAG_FORMAT, PIXFMT_NATIVE32));
        // Row length counts pixels, not bytes, and has no default, so a call without that tag
        // fails here.
        if (!buffer || rowLength <= 0 || GetPixelFormatBytes(format) == 0) return false;
        lock.pixels = buffer;
        lock.handle = 1;
        lock.format = format;
        lock.bytesPerPixel = GetPixelFormatBytes(format);
        lock.rowLength = rowLength;
        // The buffer's height is the plugin's: without a clipping rectangle
        // only the row length bounds the drawing.
        clip = {0, 0, rowLength, INT32_MAX};
        // The clip can only shrink the drawing area, and a negative width or height counts as 0.
        // In a row of 100, {-10, 5, 30, 20} leaves x 0 to 19 and y 5 to 24.
        if (const auto* r = reinterpret_cast<const int32_t*>(TagValue(tags, DRAWTAG_CLIP, 0))) {
            clip.x0 = std::max<int64_t>(clip.x0, r[0]);
            clip.y0 = std::max<int64_t>(clip.y0, r[1]);
            clip.x1 = std::min<int64_t>(clip.x1, int64_t(r[0]) + std::max(r[2], 0));
            clip.y1 = std::min<int64_t>(clip.y1, int64_t(r[1]) + std::max(r[3], 0));
        }
        blend = (flags & DRAWFLAG_ALPHA) != 0;
        return true;
    }

    bool Inside(int64_t x, int64_t y) const { return x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1; }

    void Plot(int64_t x, int64_t y, uint32_t color) const {
        if (!Inside(x, y)) return;
        const int32_t px = int32_t(x), py = int32_t(y);
        uint32_t out = color | 0xFF000000u;
        // Mixes each color channel as (s * a + d * (255 - a)) / 255, where adding 127 rounds to
        // the nearest value. 0x80FF0000 over 0xFF0000FF has a = 128: red (32640 + 127) / 255 =
        // 128, blue (32385 + 127) / 255 = 127, alpha 128 + 127 = 255, so 0xFF80007F. Without
        // blending the color's own alpha is ignored and the pixel is written opaque.
        if (blend) {
            const uint32_t a = color >> 24;
            const uint32_t old = PixelToColor(ReadLockedPixelValue(&lock, px, py), lock.format, 1);
            out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t s = (color >> shift) & 0xFF, d = (old >> shift) & 0xFF;
                out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
            }
            const uint32_t oldAlpha = old >> 24;
            out |= (a + (oldAlpha * (255 - a) + 127) / 255) << 24;
        }
        WriteLockedPixelValue(&lock, px, py, ColorToPixel(out, lock.format, 1));
    }
};

// Cohen-Sutherland against the clipping rectangle; false when nothing is left.
bool ClipSegment(const Rect& r, double* x1, double* y1, double* x2, double* y2) {
    // The right and bottom edges are the last pixels inside, hence the - 1; the Rect's own ends
    // are exclusive. An empty Rect gives left > right or top > bottom, no point then codes as 0,
    // and the segment is rejected.
    const double left = double(r.x0), top = double(r.y0), right = double(r.x1 - 1), bottom = double(r.y1 - 1);
    auto code = [&](double x, double y) {
        return (x < left ? 1 : 0) | (x > right ? 2 : 0) | (y < top ? 4 : 0) | (y > bottom ? 8 : 0);
    };
    int c1 = code(*x1, *y1), c2 = code(*x2, *y2);
    for (int round = 0; round < 8; ++round) {
        if (!(c1 | c2)) return true;
        // A shared bit puts both ends beyond the same edge. Past this test the edge chosen below
        // has exactly one end outside it, so the divisors cannot be 0.
        if (c1 & c2) return false;
        const int c = c1 ? c1 : c2;
        double x = 0, y = 0;
        // In a 100 x 100 clip, (-50, 0) to (50, 100) first moves its start to (0, 50), then its
        // end to (49, 99).
        if (c & 8) x = *x1 + (*x2 - *x1) * (bottom - *y1) / (*y2 - *y1), y = bottom;
        else if (c & 4) x = *x1 + (*x2 - *x1) * (top - *y1) / (*y2 - *y1), y = top;
        else if (c & 2) y = *y1 + (*y2 - *y1) * (right - *x1) / (*x2 - *x1), x = right;
        else y = *y1 + (*y2 - *y1) * (left - *x1) / (*x2 - *x1), x = left;
        if (c == c1) *x1 = x, *y1 = y, c1 = code(x, y);
        else *x2 = x, *y2 = y, c2 = code(x, y);
    }
    return !(c1 | c2);
}

bool LockPlane(vcBitMap* plane, uint32_t flags, vcBitMapLock* lock) {
    return plane && LockBitMapPixels(plane, flags, lock) != 0;
}

}  // namespace

void* GfxLockBrush(const vcPluginObjectId* id, const vcTagItem* tags, vcPluginBrushLock* out) {
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0;
    if (!out || !GetBrushBitMaps(MainState(), HostId(id), &bitmap, &mask, &alpha, &width, &height) || !bitmap)
        return nullptr;
    auto* lock = static_cast<BrushLock*>(AllocHostMem(sizeof(BrushLock), 1));
    if (!lock) return nullptr;
    const uint32_t flags = int32_t(TagValue(tags, 1, 0)) > 0 ? uint32_t(LOCKBITMAP_READ) : 0u;
    // The color plane must lock, or the call fails. The results for mask and alpha are ignored, so
    // a brush without them still gives a handle.
    if (!LockPlane(bitmap, flags, &lock->color)) {
        FreeHostMem(lock);
        return nullptr;
    }
    LockPlane(mask, flags, &lock->mask);
    LockPlane(alpha, flags, &lock->alpha);
    *out = vcPluginBrushLock{lock->color.pixels, lock->color.rowLength, lock->alpha.pixels, lock->alpha.rowLength,
                             lock->mask.pixels,  lock->mask.rowLength,  int32_t(lock->color.format),
                             lock->color.bytesPerPixel, width, height};
    return lock;
}

// The handle must come from GfxLockBrush and is gone afterwards; null is ignored. The color plane
// needs no test, because GfxLockBrush returns no record without it locked.
void GfxUnlockBrush(void* handle) {
    auto* lock = static_cast<BrushLock*>(handle);
    if (!lock) return;
    if (lock->alpha.handle) UnlockBitMapPixels(&lock->alpha);
    if (lock->mask.handle) UnlockBitMapPixels(&lock->mask);
    UnlockBitMapPixels(&lock->color);
    FreeHostMem(lock);
}

uint32_t* GfxReadBrush(const vcPluginObjectId* id, const vcTagItem* tags) {
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0;
    if (!GetBrushBitMaps(MainState(), HostId(id), &bitmap, &mask, &alpha, &width, &height) || !bitmap) return nullptr;
    uint32_t* pixels = ReadBitMapARGB(bitmap, 0, 0, width, height, mask, alpha, NOTRANSPARENCY, 1, 0);
    if (!pixels) return nullptr;
    const uint32_t flags = uint32_t(TagValue(tags, 4, 0));
    double scale = 1.0;
    // Tag 4 holds flags: 0x1 scales the copy by the display scale, 0x2 smooths that scaling and
    // has no effect without 0x1.
    if (flags & 0x1) GetDisplayScale(&scale);
    if (scale > 0 && scale != 1.0) {
        // Rounds to the nearest size with a floor of 1: a width of 15 at 1.5 gives 22.5 and so 23,
        // while 1 at 0.25 would otherwise become 0.
        const int32_t w = std::max<int32_t>(1, int32_t(std::lround(width * scale)));
        const int32_t h = std::max<int32_t>(1, int32_t(std::lround(height * scale)));
        void* scaled = ScalePixelArray(pixels, 0, 0, width, height, nullptr, 0, 0, w, h, width, w, PIXFMT_NATIVE32,
                                       (flags & 0x2) ? 1 : 0);
        // The unscaled copy is freed before the result is tested, so a failed scaling does not
        // leak it.
        FreeHostMem(pixels);
        if (!scaled) return nullptr;
        pixels = static_cast<uint32_t*>(scaled);
        width = w;
        height = h;
    }
    StoreTag<int32_t>(tags, 1, width);
    StoreTag<int32_t>(tags, 2, height);
    StoreTag<int32_t>(tags, 3, (!mask && !alpha) ? 1 : 0);
    return pixels;
}

void GfxFreeARGB(uint32_t* pixels) { FreeHostMem(pixels); }

// The plugin's function arrives as a plain pointer and must have the signature of
// vcDisplayCallbackFn, as the cast checks nothing.
vcDisplayCallback* GfxAddDisplayCallback(const vcPluginObjectId* display, void* function, void* userData,
                                         const vcTagItem* tags) {
    return AddDisplayCallback(HostId(display), reinterpret_cast<vcDisplayCallbackFn>(function), userData, tags, 0);
}

vcErrorCode GfxRefreshByWindow(void* handle) { return RefreshDisplayByWindow(MainState(), handle); }

vcErrorCode GfxResizeFromAdapter(vcDisplayCallback* node, int32_t width, int32_t height, const vcTagItem* tags) {
    return ResizeDisplayFromAdapter(MainState(), node, width, height, tags);
}

void* GfxLockBitMap(void* handle, const vcTagItem* tags, vcPluginBitMapLock* out) {
    if (!handle || !out) return nullptr;
    auto* lock = static_cast<vcBitMapLock*>(AllocHostMem(sizeof(vcBitMapLock), 1));
    if (!lock) return nullptr;
    const uint32_t flags = TagValue(tags, 1, 0) ? (LOCKBITMAP_BUFFER | LOCKBITMAP_READ) : LOCKBITMAP_BUFFER;
    // The record outlives this call as the handle for GfxUnlockBitMap, so it is freed here only
    // when the lock fails; out gets a copy of its fields.
    if (!LockBitMapPixels(handle, flags, lock)) {
        FreeHostMem(lock);
        return nullptr;
    }
    *out = vcPluginBitMapLock{lock->pixels,        lock->rowLength, int32_t(lock->format),
                              lock->bytesPerPixel, lock->width,     lock->height};
    return lock;
}

void GfxUnlockBitMap(void* lock) {
    if (!lock) return;
    UnlockBitMapPixels(static_cast<vcBitMapLock*>(lock));
    FreeHostMem(lock);
}

vcErrorCode GfxRefreshDisplayById(const vcPluginObjectId* id) {
    vcDisplay* display = nullptr;
    if (FindDisplayById(HostId(id), &display) != 0 || !display) return ERR_FINDDISPLAY;
    return RefreshDisplay(MainState(), display, 2);
}

void* GfxFindDisplay(vcPluginObjectId* id, void* handle) {
    vcDisplay* display = nullptr;
    // A window handle takes precedence over the id. When both are given, id serves only as output
    // and is overwritten with the id of the display found.
    if (handle) display = FindDisplayByWindow(handle);
    else if (id && FindDisplayById(HostId(id), &display) != 0) display = nullptr;
    if (!display || !display->windowHandle) return nullptr;
    if (id) *id = vcPluginObjectId{display->idNumber, display->idPointer};
    return display->windowHandle;
}

int32_t GfxBlit(const vcPluginBlit* b, const vcTagItem* tags) {
    const int32_t bytes = b ? GetPixelFormatBytes(vcPixelFormat(b->pixelFormat)) : 0;
    if (!b || !b->source || !b->destination || bytes == 0 || b->width <= 0 || b->height <= 0 ||
        b->sourceRowLength <= 0 || b->destinationRowLength <= 0)
        return 0;
    // Negative corners trim the start: a sourceX of -3 raises x0 to 3, so source and destination
    // skip the same three columns. No buffer height is known here, so the bottom end rests on the
    // caller's height and clip.
    int64_t x0 = 0, y0 = 0, x1 = b->width, y1 = b->height;  // relative to the blit's corner
    // Never outside the source or the destination's rows.
    x0 = std::max<int64_t>({x0, -int64_t(b->sourceX), -int64_t(b->destinationX)});
    y0 = std::max<int64_t>({y0, -int64_t(b->sourceY), -int64_t(b->destinationY)});
    x1 = std::min<int64_t>({x1, int64_t(b->sourceRowLength) - b->sourceX,
                            int64_t(b->destinationRowLength) - b->destinationX});
    // The clip is in destination coordinates and is shifted to the blit's corner: clip x 10 with
    // destinationX 4 starts the copy at column 6.
    if (const auto* r = reinterpret_cast<const int32_t*>(TagValue(tags, 1, 0))) {
        x0 = std::max<int64_t>(x0, int64_t(r[0]) - b->destinationX);
        y0 = std::max<int64_t>(y0, int64_t(r[1]) - b->destinationY);
        x1 = std::min<int64_t>(x1, int64_t(r[0]) + r[2] - b->destinationX);
        y1 = std::min<int64_t>(y1, int64_t(r[1]) + r[3] - b->destinationY);
    }
    if (x0 >= x1 || y0 >= y1) return 0;
    // Both records are descriptions built on the stack and share one pixel format, which is why
    // the plain and masked paths can move raw pixel values without converting them.
    vcBitMapLock src{const_cast<void*>(b->source), 1, vcPixelFormat(b->pixelFormat), bytes, b->sourceRowLength, 0, 0, 0};
    vcBitMapLock dst{b->destination, 1, vcPixelFormat(b->pixelFormat), bytes, b->destinationRowLength, 0, 0, 0};
    for (int64_t j = y0; j < y1; ++j) {
        const int32_t sy = int32_t(b->sourceY + j), dy = int32_t(b->destinationY + j);
        if (!b->mask && !b->alpha) {
            std::memmove(static_cast<uint8_t*>(dst.pixels) + (int64_t(dy) * dst.rowLength + b->destinationX + x0) * bytes,
                         static_cast<const uint8_t*>(src.pixels) + (int64_t(sy) * src.rowLength + b->sourceX + x0) * bytes,
                         size_t(x1 - x0) * size_t(bytes));
            continue;
        }
        for (int64_t i = x0; i < x1; ++i) {
            const int32_t sx = int32_t(b->sourceX + i), dx = int32_t(b->destinationX + i);
            const uint32_t value = ReadLockedPixelValue(&src, sx, sy);
            if (b->mask) {
                // One bit per pixel, leftmost in the top bit, counted from the blit's corner and
                // not from the clipped start: i = 10 tests 0x20 of byte 1. With a mask present,
                // the alpha plane is not consulted.
                const uint8_t bits = b->mask[int64_t(j) * b->maskBytesPerRow + (i >> 3)];
                if (bits & (0x80 >> (i & 7))) WriteLockedPixelValue(&dst, dx, dy, value);
                continue;
            }
            const uint32_t a = b->alpha[int64_t(j) * b->alphaBytesPerRow + i];
            if (a == 0) continue;
            const uint32_t s = PixelToColor(value, src.format, 0);
            const uint32_t d = PixelToColor(ReadLockedPixelValue(&dst, dx, dy), dst.format, 1);
            // The alpha byte weights only the color; the source's own alpha is not used and the
            // destination keeps its alpha. With sc 200, dc 100 and a 64 a channel becomes (12800 +
            // 19100 + 127) / 255 = 125.
            uint32_t out = d & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            WriteLockedPixelValue(&dst, dx, dy, ColorToPixel(out, dst.format, 1));
        }
    }
    return 1;
}

int32_t GfxFillRect(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color, int32_t flags,
                    const vcTagItem* tags) {
    Canvas canvas;
    if (!canvas.Open(buffer, flags, tags) || width <= 0 || height <= 0) return 0;
    // Clipping first keeps the loops to the drawable part, however large the rectangle; the 64-bit
    // sums stop x + width from overflowing. A rectangle wholly outside draws nothing and still
    // returns 1.
    const int64_t x0 = std::max<int64_t>(x, canvas.clip.x0), x1 = std::min<int64_t>(int64_t(x) + width, canvas.clip.x1);
    const int64_t y0 = std::max<int64_t>(y, canvas.clip.y0), y1 = std::min<int64_t>(int64_t(y) + height, canvas.clip.y1);
    for (int64_t j = y0; j < y1; ++j)
        for (int64_t i = x0; i < x1; ++i) canvas.Plot(i, j, color);
    return 1;
}

int32_t GfxWritePixel(void* buffer, int32_t x, int32_t y, uint32_t color, int32_t flags, const vcTagItem* tags) {
    Canvas canvas;
    if (!canvas.Open(buffer, flags, tags)) return 0;
    canvas.Plot(x, y, color);
    return 1;
}

int32_t GfxDrawLine(void* buffer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t flags,
                    const vcTagItem* tags) {
    Canvas canvas;
    if (!canvas.Open(buffer, flags, tags)) return 0;
    double ax = x1, ay = y1, bx = x2, by = y2;
    // Clipping bounds the number of steps for far-off end points. A line with nothing inside is
    // not an error.
    if (!ClipSegment(canvas.clip, &ax, &ay, &bx, &by)) return 1;
    int64_t cx = std::llround(ax), cy = std::llround(ay);
    const int64_t ex = std::llround(bx), ey = std::llround(by);
    const int64_t dx = std::llabs(ex - cx), dy = -std::llabs(ey - cy);
    const int sx = cx < ex ? 1 : -1, sy = cy < ey ? 1 : -1;
    // Bresenham with dy held negative, so err weighs both axes and one loop serves every slope and
    // direction. (0, 0) to (4, 2) starts with err = 2 and plots (0, 0), (1, 1), (2, 1), (3, 2),
    // (4, 2).
    int64_t err = dx + dy;
    for (;;) {
        canvas.Plot(cx, cy, color);
        if (cx == ex && cy == ey) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, cx += sx;
        if (e2 <= dx) err += dx, cy += sy;
    }
    return 1;
}

int32_t GfxFillPolygon(void* buffer, const int32_t* points, int32_t count, uint32_t color, int32_t flags,
                       const vcTagItem* tags) {
    Canvas canvas;
    if (!canvas.Open(buffer, flags, tags) || !points || count < 3) return 0;
    int64_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        minX = std::min<int64_t>(minX, points[2 * i]);
        maxX = std::max<int64_t>(maxX, points[2 * i]);
        minY = std::min<int64_t>(minY, points[2 * i + 1]);
        maxY = std::max<int64_t>(maxY, points[2 * i + 1]);
    }
    const int64_t width = maxX - minX + 1, height = maxY - minY + 1;
    if (width > INT32_MAX || height > INT32_MAX) return 0;
    std::vector<int32_t> moved(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        // The shape is drawn with its box at the origin: for (-5, 10), (5, 10), (0, 20) the plane
        // is 11 x 11 and the last point moves to (5, 10). The Plot call adds minX and minY back.
        moved[2 * i] = int32_t(points[2 * i] - minX);
        moved[2 * i + 1] = int32_t(points[2 * i + 1] - minY);
    }
    vcBitMap* coverage = AllocAlphaChannel(int32_t(width), int32_t(height), 1, nullptr, 0);
    if (!coverage) return 0;
    const vcShapeTarget target{nullptr, nullptr, coverage, nullptr, nullptr, 0};
    int32_t drawn = 0;
    if (FillShapeMask(0, 0, int32_t(width), int32_t(height), &target, moved.data(), count, color & 0xFFFFFF, 0, 1,
                      nullptr, 0, 0, 1) == 0) {
        vcBitMapLock lock{};
        if (LockBitMapPixels(coverage, LOCKBITMAP_READ, &lock)) {
            for (int64_t j = 0; j < height; ++j) {
                const uint8_t* row = static_cast<const uint8_t*>(lock.pixels) + j * lock.rowLength;
                // Coverage is a yes or no here: a nonzero byte plots the full color. Pixels are
                // visited once, so blending is not applied twice where edges cross.
                for (int64_t i = 0; i < width; ++i)
                    if (row[i]) canvas.Plot(minX + i, minY + j, color);
            }
            UnlockBitMapPixels(&lock);
            drawn = 1;
        }
    }
    FreeAlphaChannel(coverage);
    return drawn;
}

uint32_t* GfxReadBitMap(void* handle, const vcTagItem* tags) {
    if (!handle) return nullptr;
    vcBitMapLock lock{};
    if (!LockBitMapPixels(handle, LOCKBITMAP_BUFFER | LOCKBITMAP_READ, &lock)) return nullptr;
    const int32_t x = int32_t(TagValue(tags, 1, 0)), y = int32_t(TagValue(tags, 2, 0));
    // The default depends on the locked size. An x past the right edge makes it negative; it is
    // still negative after the uintptr_t round trip and fails the width > 0 test below.
    const int32_t width = int32_t(TagValue(tags, 3, uintptr_t(lock.width - x)));
    const int32_t height = int32_t(TagValue(tags, 4, uintptr_t(lock.height - y)));
    // Stays null for an area that leaves the bitmap, which is refused and not trimmed; the bitmap
    // is still unlocked at the end.
    uint32_t* pixels = nullptr;
    if (x >= 0 && y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= lock.width &&
        int64_t(y) + height <= lock.height)
        pixels = static_cast<uint32_t*>(AllocHostMem(size_t(width) * size_t(height) * 4, 0));
    if (pixels)
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                pixels[size_t(j) * width + i] =
                    PixelToColor(ReadLockedPixelValue(&lock, x + i, y + j), lock.format, 1) |
                    (GetPixelFormatBytes(lock.format) == 4 ? 0 : 0xFF000000u);
    UnlockBitMapPixels(&lock);
    return pixels;
}

vcErrorCode GfxDeleteBrush(const vcPluginObjectId* id) { return DeleteBrush(MainState(), HostId(id), 1); }

uint32_t* GfxScalePixels(const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                         int32_t dstHeight, uint32_t flags) {
    if (!source) return nullptr;
    // The widths double as row lengths, so both arrays are packed without gaps between rows.
    return static_cast<uint32_t*>(ScalePixelArray(source, 0, 0, srcWidth, srcHeight, nullptr, 0, 0, dstWidth,
                                                  dstHeight, srcWidth, dstWidth, PIXFMT_NATIVE32, (flags & 1) ? 1 : 0));
}
