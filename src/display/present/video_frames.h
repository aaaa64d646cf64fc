// Video frames decoded on other threads reach the window on the main
// thread: producers append them to their display's pending-frame queue
// under the display's lock and wake the main loop; the main thread
// presents every queued frame of every display.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;
struct vcLayer;
struct vcScreenEntry;
struct vcState;

// One frame waiting for the main thread.
struct vcPendingVideoFrame {
    vcPendingVideoFrame* next;
    void* player;                // the video player that made it
    vcScreenEntry* screenEntry;  // the player's on-screen entry, or null
    vcBitMap* bitmap;            // the frame, owned by the node until presented
    int32_t x, y;                // position in the display
    int32_t width, height;
    vcLayer** layerField;        // the player's layer word: set while it shows through a layer
    // The bitmap is a software one a player thread made
    // (AllocSoftColorBitMap); the main thread moves it into an adapter's
    // bitmap when the adapter owns all bitmaps.
    uint32_t softBitmap;
};

struct vcVideoClip {
    int32_t srcX, srcY, dstX, dstY, width, height;
};
// A picture of that size at (x, y) clipped to an area of that size; width
// or height below 1: nothing visible.
vcVideoClip ClipVideoArea(int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t areaWidth,
                          int32_t areaHeight);
// Main thread: the area a video shown straight on the display is clipped
// to, the display's size or, on a scaled display shown through an adapter
// or scaled automatically, its picture's.
void GetDisplayVideoArea(const vcDisplay* display, int32_t* width, int32_t* height);

// Any thread: appends the node (zero-filled by the caller, next null) at
// the tail of the display's queue and wakes the main loop. The node and
// its bitmap belong to the queue afterwards.
void AppendPendingVideoFrame(vcDisplay* display, vcPendingVideoFrame* frame);
// Presents every queued frame of every display: a frame of a layer
// becomes the layer's picture; any other is clipped to the display's video
// area first, then with a display adapter it becomes its entry's picture,
// otherwise it is drawn clipped to the picture area. Frames leave the
// queue one at a time (a player freed meanwhile takes its own with it);
// those queued while the call runs wait for the next. The first layer
// error ends the call: the rest of that display's frames are dropped,
// later displays keep theirs for the next call.
vcErrorCode PresentPendingVideoFrames(vcState* L);
// Frees every queued frame of the display (it is being released).
void FreePendingVideoFrames(vcDisplay* display);
