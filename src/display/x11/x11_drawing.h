// Output into a display's X window: rectangles of bitmaps, lines, points
// and filled rectangles of one colour, and copies of screen pixels. Output
// never paints over a video the player draws straight into the window: it
// is clipped away unless the caller asks otherwise. Nothing happens while
// the display is not shown or a program-driven drag runs. Main thread only;
// every call flushes the connection.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

struct vcBitMap;
struct vcDisplay;
struct vcX11Window;

// Output flag: cover videos too.
constexpr uint32_t X11OUTPUT_OVERVIDEOS = 0x20;

// Without X11OUTPUT_OVERVIDEOS, clips the GC to the window less the
// rectangles of videos that play on the display outside layers (where two
// overlap, the overlap is drawn). *region: the clip to clear, or null when
// nothing was clipped.
void X11SetClipRegion(vcDisplay* display, Region* region, uint32_t flags);
// Removes the clip and destroys the region; null does nothing.
void X11ClearClipRegion(vcDisplay* display, Region region);
// The GC's foreground: the colour (0xAARRGGBB, alpha ignored) as a pixel
// of the window's visual (opaque on alpha windows).
void X11SetForeground(vcX11Window* window, uint32_t color);

void X11DrawLine(vcDisplay* display, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void X11DrawPoint(vcDisplay* display, int32_t x, int32_t y, uint32_t color);
void X11FillRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
// Puts the rectangle (srcX, srcY, width, height) of the bitmap at
// (dstX, dstY) of the display's picture. Ordinary windows take the locked
// pixels as they are; alpha windows get them premultiplied by the
// display's alpha channel.
void X11PutBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                  int32_t width, int32_t height, uint32_t flags);
// A new colour bitmap with the screen's pixels of the rectangle, or null.
vcBitMap* X11GrabScreen(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height);
// The screen origin of every X11 display: (0, 0).
void X11GetScreenOffset(vcDisplay* display, int32_t* x, int32_t* y);

// The alpha window's premultiplied pixels: for each pixel of the source
// rectangle (native 0xAARRGGBB words, rows srcRow words apart) and the
// byte of the alpha rows (alphaRow bytes apart) at the same place, the
// word a << 24 | a*r/255 << 16 | a*g/255 << 8 | a*b/255 (rows dstRow words
// apart), byte-swapped when swap is set.
void ComposeAlphaWindowPixels(const uint32_t* src, int64_t srcRow, const uint8_t* alpha, int64_t alphaRow,
                              uint32_t* dst, int64_t dstRow, int32_t width, int32_t height, bool swap);
