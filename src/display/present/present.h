// Presentation of changed rectangles: every drawing path hands the
// rectangle of a bitmap that changed to PresentBitMap, which defers it
// inside a refresh bracket and scales the whole picture for autoscaled
// displays. Also the presenter of transition steps and the frame pacing
// of VWait. Main thread only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/scene_services.h"  // PRESENT_* flags

struct vcBitMap;
struct vcDisplay;
struct vcState;

// Sees every rectangle that PresentBitMap presents (tests of the drawing
// paths); presentation goes on as usual.
using vcPresentSpyFn = void (*)(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX,
                                int32_t dstY, int32_t width, int32_t height, uint32_t flags);

struct vcPresentState {
    int32_t fpsLimit = 60;  // frames per second of the limiter, at least 1
    vcPresentSpyFn spy = nullptr;
};
vcPresentState* GetPresentState();

// Shows the rectangle of the bitmap in the display's window. With
// PRESENT_SCALE on a display with a scaled size other than the bitmap's,
// the whole bitmap is shown scaled, whatever the rectangle.
void PresentBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, uint32_t flags);
// Presents a rectangle of the display's picture after a transition step,
// clipped to the current target; under on-screen entries the area is
// composed with them first.
void ShowDisplayRect(vcState* L, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height);
// Sleeps out the rest of the frame when the last one began less than
// 1/fpsLimit seconds ago (on the system clock); then the frame begins.
// A display that is not open is skipped unless force is set.
void LimitFrameRate(vcState* L, vcDisplay* display, int force);
// The wait for the next frame of the current display (nothing without
// one): the adapter's vertical blank, or the limiter.
vcErrorCode VWaitCurrentDisplay(vcState* L, int32_t value);
