// Playing anims: frame after frame at a speed or with the anim's own
// delays, on the display's picture (over a saved background) or as a
// layer, synchronously inside the command or as an async draw that the
// script steps.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/display_options.h"

struct vcAnim;
struct vcBitMap;
struct vcLayer;
struct vcState;

struct vcAnimPlayState {
    vcState* state;
    vcBitMap* workBitmap;        // layers off: a work copy of the saved background
    vcBitMap* backgroundBitmap;  // layers off: the area under the anim
    vcAnim* anim;
    vcLayer* layer;              // layers on: the anim's layer
    vcObjectId id;
    int32_t layerIndex;          // layers on: its 1-based position
    int32_t x, y;
    int64_t speed;               // milliseconds per frame, or DEFAULTSPEED: the frames' own delays
    int32_t times;               // passes; 0 or less: endless
    int32_t areaWidth, areaHeight;
    int32_t drawX, drawY, drawWidth, drawHeight;
    int32_t sourceX, sourceY;    // what the target's left and top edges cut off the frame
    int32_t frame;               // next frame to show, 1-based
    int32_t pass;
    int64_t lastTime;            // microseconds: last frame shown (sync), next frame due (async)
    int32_t async;
    int32_t* playCountRef;
    vcDisplayTransform transform;
    vcLayerOptions options;
    int32_t transformed;
};

// Milliseconds per frame for a speed argument: the speed constants, any
// other negative value 0, times 20 (64-bit, saturating); DEFAULTSPEED
// stays.
int64_t MapAnimSpeed(int64_t speed);
// A run of the anim of the id at (x, y), ready for its first step: the
// anim locked, the background kept or the anim's layer added. 0, the
// output-selection codes, ERR_BEGINREFRESH, a lookup, option or
// allocation error, ERR_WRONGUSAGE for an area off the picture.
vcErrorCode NewAnimPlayState(vcState* L, vcObjectId id, int32_t x, int32_t y, int64_t speed, int32_t times,
                             int async, int optionsIndex, vcAnimPlayState** out);
// Plays the anim of the id at (x, y): speed and times as the script gave
// them, transform and options from the display options (null: none).
// Synchronous runs end inside; an async run is added as an async draw and
// its handle pushed (*pushed = 1). 0 or an error; the anim is left
// unlocked on every error.
vcErrorCode PlayAnimCore(vcState* L, vcObjectId id, int32_t x, int32_t y, int64_t speed, int32_t times, int async,
                         int optionsIndex, int* pushed);
// One frame of a run; *finished once the last pass ended. Async runs draw
// only when the next frame is due.
vcErrorCode PlayAnimStep(vcAnimPlayState* play, int* finished);
void FreeAnimPlayState(vcAnimPlayState* play);
