// Per-display callbacks through which plugins watch a display's output,
// and the attribute query plugins use on displays. A plugin may remove its
// node from any thread; walks never call a callback under the list lock.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/runtime/object_registry.h"
#include "surface/display.h"

// Messages a callback receives.
enum : int32_t {
    DISPLAYCB_BITMAP = 0,   // the 56-byte window output block
    DISPLAYCB_RECTFILL = 1, // {x, y, width, height, colour}
    DISPLAYCB_LINE = 2,     // {x1, y1, x2, y2, colour}
    DISPLAYCB_PIXEL = 3,    // {x, y, colour}
    DISPLAYCB_SIZE = 4,     // {new width, new height}
    DISPLAYCB_VBLANK = 5,   // only to callbacks that asked for it
};

// Tags of AddDisplayCallback; 1, 2, 6 and 7 answer through pointers to
// int32_t.
enum : uint32_t {
    DISPLAYCBTAG_WIDTH = 1,
    DISPLAYCBTAG_HEIGHT = 2,
    DISPLAYCBTAG_VBLANK = 3,
    DISPLAYCBTAG_REFRESHMODE = 4,
    DISPLAYCBTAG_UNSCALED = 5,
    DISPLAYCBTAG_PICTUREWIDTH = 6,
    DISPLAYCBTAG_PICTUREHEIGHT = 7,
};

// The new node at the tail of the display's list, or null: no such
// display, a picture with transparency, an active hardware double buffer,
// or a video playing straight on the display.
vcDisplayCallback* AddDisplayCallback(vcObjectId id, vcDisplayCallbackFn function, void* userData,
                                      const vcTagItem* tags, uint32_t foreign);
// Unlinks and frees the node (freed after its call when a walk is calling
// it); a node no list holds is ignored. Any thread.
void RemoveDisplayCallback(vcDisplayCallback* node);
// Calls every callback of the display (only the refreshed-alone one while
// set) with the message; callbacks may add and remove nodes meanwhile.
// vblankOnly: only nodes that asked for message 5.
void CallDisplayCallbacks(vcDisplay* display, int32_t message, void* data, int vblankOnly = 0);
// The same with data filled for each node by prepare(node, data, context)
// just before its call (callbacks see different pictures).
using vcCallbackPrepareFn = void (*)(const vcDisplayCallback* node, void* data, void* context);
void CallDisplayCallbacksPrepared(vcDisplay* display, int32_t message, void* data, vcCallbackPrepareFn prepare,
                                  void* context);
// Frees every node of the display (it is being freed).
void FreeDisplayCallbacks(vcDisplay* display);
// Message 4 with the new size to every callback.
void NotifyDisplaySizeChanged(vcDisplay* display, int32_t width, int32_t height);
// The display whose list holds the node, or null. Holds the list lock.
vcDisplay* FindDisplayOfCallback(const vcDisplayCallback* node);

// Answers the tags (each value points at its answer) for the display of a
// window handle, or of a callback node when tag 10 is given nonzero. The
// number of tags answered, or -1 when no display matches.
int32_t QueryDisplayAttrs(void* handle, const vcTagItem* tags);
