// Feeding a PCM at the rate it plays. An output that takes data faster
// than real time (ALSA's file or null PCM, a device that never blocks)
// gets no more than the audio clock has played since the channel's first
// data, plus one buffer; a real device blocks earlier and never notices.
// Time comes from the caller (the audio engine's clock, which tests set).
#pragma once

#include <cstdint>

#include "core/host/time.h"

struct vcPcmPace {
    uint32_t rate;     // frames a second; 0: not paced
    uint32_t started;  // `start` holds the first data's time
    vcTimeVal start;
    uint64_t frames;  // written since `start`
};

// Frames the PCM (a buffer of bufferFrames) may take now. The first call
// starts the clock. An output left behind by more than a buffer (paused,
// starved) starts again from now rather than catching up in a burst.
uint64_t PaceRoom(vcPcmPace* pace, vcTimeVal now, uint32_t bufferFrames);
void PaceWritten(vcPcmPace* pace, uint64_t frames);
// Nanoseconds until the room reaches `wanted` frames (0: it has already).
int64_t PaceWaitNs(const vcPcmPace* pace, vcTimeVal now, uint32_t bufferFrames, uint64_t wanted);
// Nanoseconds until the clock, at the exact rate, reaches the last frame
// written: when a device that plays in real time has played it all (0: it
// has, or nothing is paced). An output that drains at once has not been
// heard before then.
int64_t PaceLeftNs(const vcPcmPace* pace, vcTimeVal now);
