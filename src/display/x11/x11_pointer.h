// Mouse pointers of display windows: the system pointer, the busy watch,
// and custom pointers made from ARGB images through the Xcursor library.
// One image may show on windows of several X connections: the X cursor is
// made per connection on first use. Main thread only.
#pragma once

#include <X11/Xcursor/Xcursor.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcX11Connection;

// Pointer kinds of X11SetPointer.
enum : int32_t { STDPTR_SYSTEM = 0, STDPTR_BUSY = 1, STDPTR_CUSTOM = 2 };

// A custom pointer: the first node holds the image, every further node
// the cursor made for one connection.
struct vcX11Cursor {
    vcX11Cursor* next;
    vcX11Connection* connection;
    XcursorImage* image;
    Cursor cursor;
};

// A pointer of width x height 0xAARRGGBB pixels (copied unchanged) with its
// hot spot (kept inside the image). 0, ERR_XCURSOR without the Xcursor
// library, ERR_WRONGUSAGE for an empty size, ERR_MEM.
vcErrorCode X11CreatePointer(const uint32_t* argb, int32_t hotX, int32_t hotY, vcX11Cursor** pointer,
                             int32_t width, int32_t height);
// Frees the image and every cursor made from it; null does nothing.
void X11FreePointer(vcX11Cursor* pointer);
// Shows kind STDPTR_SYSTEM (the parent's), STDPTR_BUSY (the watch) or else
// the custom pointer on the display's window, and remembers it.
void X11SetPointer(vcDisplay* display, vcX11Cursor* pointer, int32_t kind);
// Shows nothing (a transparent 1 x 1 cursor); the remembered pointer stays.
void X11HidePointer(vcDisplay* display);
// Shows the remembered pointer again.
void X11ShowPointer(vcDisplay* display);
// Moves the pointer to (x, y) of the display's window.
void X11MovePointer(vcDisplay* display, int32_t x, int32_t y);
