// Swirl and water ripple of a picture with its mask or alpha plane. Both
// run in place (missing sources are work copies of the destination), both
// can cross-fade a second picture (colour mode) or fade an alpha plane
// (alpha mode) for the layer transitions, which step them frame by frame.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// Entries of the sine and cosine tables: sin/cos of 0, 0.001, 0.002, ...
// (by repeated addition).
constexpr int32_t kRotationTableSize = 6300;

// The whole root of every pixel's distance from the centre, rows 0 ..
// height / 2 (the rows below mirror them): the same for every turn, so a
// transition keeps them from step to step. Made by the first swirl of a
// size; FreeSwirlRoots frees them.
struct vcSwirlRoots {
    uint16_t* roots;
    int32_t width, height;
};
void FreeSwirlRoots(vcSwirlRoots* roots);

struct vcSwirlJob {
    const void* source;       // null: a copy of the destination
    const void* second;       // cross-faded with the source, or null
    void* destination;
    int32_t sourceRowLength;  // pixels
    int32_t secondRowLength;
    int32_t destinationRowLength;
    double* sine;             // kRotationTableSize entries each
    double* cosine;
    vcPixelFormat format;
    int32_t width;
    int32_t height;
    int32_t fadeDirection;    // alpha mode: 0 scales alpha by the level, else by 255 - level
    const uint8_t* sourceAlpha;  // selects the alpha mode when not null
    int32_t sourceAlphaRowSize;
    uint8_t* destinationAlpha;
    int32_t destinationAlphaRowSize;
    const uint8_t* sourceMask;
    int32_t sourceMaskRowSize;
    uint8_t* destinationMask;
    int32_t destinationMaskRowSize;
    vcSwirlRoots* roots;  // null: worked out at each swirl
};

void InitRotationTables(vcSwirlJob* job);
// angle in degrees: -359..359 for the effect, 0..720 for the transition
// (folded at 360, level angle * 255 / 720). 0 or ERR_MEM (nothing changed).
int32_t SwirlPixels16(const vcSwirlJob* job, int32_t angle);
int32_t SwirlPixels32(const vcSwirlJob* job, int32_t angle);

struct vcRippleJob {
    const void* source;       // null: a copy of the destination
    const void* second;
    void* destination;
    int32_t sourceRowLength;
    int32_t secondRowLength;
    int32_t destinationRowLength;
    int32_t* distances;       // width x height, filled by BuildRippleTables
    int32_t distanceCount;    // BuildRippleTables: 1 + the largest distance; 0: not known
    double* sine;             // kRotationTableSize entries
    double waveLength;        // 1 or more
    double amplitude;
    double amplitudeStep;     // per frame of swell
    int32_t halfCount;        // frames to the peak; a transition runs twice as many
    int32_t width;
    int32_t height;
    vcPixelFormat format;
    int32_t fadeDirection;
    const uint8_t* sourceAlpha;
    int32_t sourceAlphaRowSize;
    uint8_t* destinationAlpha;
    int32_t destinationAlphaRowSize;
    int32_t centreX;
    int32_t centreY;
    const int32_t* cursor;    // next distance read by RippleDisplace
    int32_t radius;           // distance at which the wave has died away
    int32_t resultX;
    int32_t resultY;
    int32_t phase;            // radians
    const uint8_t* sourceMask;
    int32_t sourceMaskRowSize;
    uint8_t* destinationMask;
    int32_t destinationMaskRowSize;
};

// The sine table and every pixel's whole distance from the centre.
void BuildRippleTables(vcRippleJob* job);
// The clamped source position of pixel (x, y) into resultX / resultY; reads
// and advances the distance cursor. A radius of 0 displaces nothing.
void RippleDisplace(int32_t phase, int32_t x, int32_t y, vcRippleJob* job);
// frame 0 .. 2N of a transition, or -1 for one ripple with the job's own
// phase and amplitude. 0 or ERR_MEM (nothing changed).
int32_t RipplePixels16(vcRippleJob* job, int32_t frame);
int32_t RipplePixels32(vcRippleJob* job, int32_t frame);
