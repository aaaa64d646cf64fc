// The one place where pixels of a bitmap reach a display's window. A
// rectangle is scaled to the display's scaled size first when the output
// cannot scale itself (or a callback wants the scaled picture), handed to
// the display adapter or the X11 back end, and then shown to the display's
// callbacks. Main thread only.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcDisplay;
struct vcHardwareBlitInfo;

// Flags of DrawBitMapToWindow; the bits not named here pass on to the back
// end's output unchanged.
enum : uint32_t {
    WINDOWOUT_BACKENDONLY = 0x10,  // the X11 back end only: no adapter, no callbacks
    WINDOWOUT_NOVIDEOMASK = 0x20,  // no video-area mask for the callbacks (the back end covers videos)
    WINDOWOUT_NOCALLBACKS = 0x40,
    WINDOWOUT_SCALEDCOPY = 0x100,  // set here when the output is the scaled copy
    WINDOWOUT_PRESENT = 0x1000,    // passed by presentation and video frames
};

// Kinds of the callback output block.
enum : int32_t { OUTPUTBLOCK_PIXELS = 1, OUTPUTBLOCK_VIDEO = 2, OUTPUTBLOCK_HANDLE = 3 };

// What a display callback gets with message 0.
struct vcDisplayOutputBlock {
    void* pixels;     // the pixel array, the video bitmap or the adapter's handle
    int32_t kind;     // OUTPUTBLOCK_*
    int32_t pictureWidth, pictureHeight;
    int32_t rowLength;  // pixels (kind 1)
    int32_t format;     // vcPixelFormat (kind 1)
    const uint8_t* maskPixels;  // areas covered by videos, when known
    int32_t maskBytesPerRow;
    int32_t srcX, srcY, dstX, dstY, width, height;
};

// Coordinates in the display's own pixels, the destination inside the
// picture area (the back end adds the borders). scaledWidth/scaledHeight 0:
// no scaling. transform: null or the description the adapter gets.
void DrawBitMapToWindow(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX,
                        int32_t dstY, int32_t width, int32_t height, int32_t scaledWidth, int32_t scaledHeight,
                        uint32_t flags, vcBitMap* mask, vcBitMap* alpha, const vcHardwareBlitInfo* transform);

// The program-wide copy of the last picture scaled for a window; it is
// made anew only when another scaled size is asked for.
struct vcScaleCacheState {
    vcBitMap* bitmap = nullptr;
    int32_t width = 0, height = 0;
};
vcScaleCacheState* GetScaleCacheState();
// Shutdown.
void FreeScaleCache();
