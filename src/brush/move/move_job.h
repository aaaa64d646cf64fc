// Object movement: one job moves a sprite, layer, text object, anim or
// brush from a start to an end point, one step per display frame, along a
// line (with an overshoot for the bounce and damped stops) or a horizontal
// wave or curve. A move runs to its end inside its command, or as an async
// draw object the script advances frame by frame.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAnim;
struct vcBitMap;
struct vcLayer;
struct vcState;

// Motion effects (0: none).
enum : int32_t {
    MOVEFX_BOUNCE = 1,
    MOVEFX_SMOOTHOUT = 2,
    MOVEFX_DAMPED = 3,
    MOVEFX_SINE = 4,
    MOVEFX_BIGSINE = 5,
    MOVEFX_LOWERCURVE = 6,
    MOVEFX_UPPERCURVE = 7,
};
// Speed words of the scripts.
enum : int32_t { NORMALSPEED = -1, FASTSPEED = -2, SLOWSPEED = -3, DEFAULTSPEED = -4 };

constexpr int MOVE_SINE_STEPS = 79;
// The object type of a plain picture an embedding caller moves.
constexpr int32_t MOVEOBJ_IMAGE = 7;

struct vcMoveJob {
    vcState* L;
    // The picture of the current frame; owned when decoded per frame.
    vcBitMap *image, *mask, *alpha;
    int ownsFrameImages;
    // Direct drawing: the picture being made and the background it lies on,
    // both of the target's size.
    vcBitMap *work, *background;
    int32_t bufferWidth, bufferHeight;
    int32_t objectType;
    vcObjectId id;
    int32_t effect;
    int32_t x, y, endX, endY;
    int32_t prevX, prevY;
    int32_t width, height;
    int32_t speed;      // signed pixels per step along the path
    int32_t stepSize;   // the sine phase's step size
    int32_t unit;       // the mapped speed: the bounce distances' unit
    int32_t frameDelay; // milliseconds, or DEFAULTSPEED: each frame's own
    int32_t state;      // 0 moving, 1..6 bounce, 7..8 damped, 9 sine settling
    int32_t decelDistance, decelStep;
    int32_t frame, frameCount;
    int32_t direction;  // 0 up, clockwise to 7 up-left
    int32_t phaseStep, phase;
    double table[MOVE_SINE_STEPS];  // sine table; [0] the curve factor
    vcAnim* anim;
    vcLayer* layer;
    int32_t layerPos;   // 1-based
    int async;
    // Driven by another engine (transitions): no checks, the picture (or
    // layer) given by the caller, who steps and frees the job and owns its
    // memory.
    int embedded;
    // Embedded: added to where the layer is put (the caller moves the whole
    // path when the script moved the layer meanwhile).
    int32_t layerShiftX, layerShiftY;
    int64_t nextFrameTime;  // microseconds of the system clock
    uint32_t blitFlags;
    uint32_t* lockCount;
    uint32_t** linkedLocks;  // zero-terminated
    int frameChanged;
    int vertical, reverse;
    int64_t pathIndex, pathLength;
    int32_t* path;
};

// The speed reduced by amount (absolute) or by the speed's 1/amount; never
// past 1 (or -1).
int32_t ReduceSpeed(int32_t value, int32_t amount, int absolute);
// The minor coordinates of the job's line: the path, its length, the
// starting index and direction. 0 or ERR_MEM.
vcErrorCode BuildMovePath(vcMoveJob* job, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The sine table or curve factor of a horizontal wave or curve move on a
// target of that height (the big wave spans half of it).
void BuildMoveCurve(vcMoveJob* job, int32_t x1, int32_t y1, int32_t x2, int32_t targetHeight);
// Advances the position one step; *done when the end is reached.
void AdvanceMove(vcMoveJob* job, int* done);

// The checks and the set-up of a job up to its first display: 0, an
// error, or MOVE_NOTHING when start and end are one point.
constexpr vcErrorCode MOVE_NOTHING = -1;
vcErrorCode PrepareMoveJob(vcMoveJob* job);
// Checks, sets up and runs the job (it is the mover's from here on): 0 or
// an error when the move ran or failed, 1 with the async draw handle
// pushed. An embedded job is only set up (0 or the error) and stays the
// caller's.
int RunMoveObject(vcMoveJob* job);
// One step: advance, draw, next frame. 0 or an error; *done at the end.
vcErrorCode MoveStep(vcMoveJob* job, int* done);
// The job's locks, buffers and path; the job itself unless embedded.
void FreeMoveJob(vcMoveJob* job);
