// Double buffering: a display draws a whole frame into a back buffer and
// shows it at once with Flip. The display adapter does it when it offers
// a double buffer (flag 0x40) and one was asked for as hardware; else the
// built-in route keeps two bitmaps: the back buffer that drawing goes into
// and the work bitmap (display->presentBitMap) that the window shows. Flip
// copies and presents only the rectangles drawing reported
// (AddDoubleBufferRect) unless everything changed. Double buffering needs
// layers off and no layers on the shown bgpic.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// BeginDoubleBuffer on the display (hardware: asks for the adapter's
// double buffer). ERR_ENDDOUBLEBUFFER when it is on, the selection
// refusals, ERR_LAYERSOFF, ERR_BEGINREFRESH, ERR_NOSPRITES, ERR_DBTRANSWIN,
// ERR_VIDATTACHED, ERR_SATELLITE, ERR_CLOSEDDISPLAY, the adapter's error,
// ERR_BITMAP, ERR_MEM. A failure leaves the display drawing directly.
vcErrorCode BeginDoubleBuffer(vcState* L, vcDisplay* display, int32_t hardware);
// Shows the back buffer (sync: waits for the next frame first).
// ERR_NODOUBLEBUFFER when not double-buffered.
vcErrorCode FlipDoubleBuffer(vcState* L, vcDisplay* display, int32_t sync);
// Back to direct drawing; the back buffer becomes the display's picture.
// A selection that interrupted double buffering ends first.
// ERR_NODOUBLEBUFFER or the adapter's error (then nothing changes).
vcErrorCode StopDoubleBuffering(vcState* L, vcDisplay* display);
// The adapter's BeginDoubleBuffer / EndDoubleBuffer entries for the
// display's window; 0 without an adapter or for a foreign one.
vcErrorCode BeginAdapterDoubleBuffer(vcDisplay* display);
vcErrorCode EndAdapterDoubleBuffer(vcDisplay* display);
// Shows the double-buffered picture: the rectangles of the last Flip, or
// the whole (fullFrame, a full refresh pending, autoscaling).
void PresentBackBuffer(vcDisplay* display, int fullFrame, uint32_t presentFlags);
// A new black work bitmap of that size (a resize of the display), unless
// the adapter double-buffers. 0 or ERR_MEM.
vcErrorCode AllocDisplayWorkBitMap(vcDisplay* display, int32_t width, int32_t height);
// After the shown picture changed size: the back buffer takes the
// picture's size, keeping what fits of what was drawn (the rest shows the
// new picture), its render target follows, and the work bitmap takes the
// size it is shown at. Also while a selection suspends double buffering.
// 0, ERR_BITMAP or ERR_MEM.
vcErrorCode FitDoubleBufferToPicture(vcDisplay* display);
// Drawing changed this rectangle of the back buffer (built-in route only;
// past the list's capacity the whole buffer counts as changed).
void AddDoubleBufferRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height);
