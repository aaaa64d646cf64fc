/*
 * Limits how many frames an output may take by comparing the frames written with those the clock
 * has played since a common start. PaceRoom starts or restarts that clock, PaceWritten must then
 * report what was really written, and the two wait functions turn the remaining difference into
 * nanoseconds.
 */
#include "platform/pcm_pace.h"

namespace {

// A permille ahead of the clock: a device whose crystal runs a little fast
// must never starve.
constexpr unsigned __int128 kAheadNumerator = 1001, kAheadDenominator = 1000;

// Frames played by `now` at the paced rate.
uint64_t Due(const vcPcmPace* p, vcTimeVal now) {
    // The product is formed in 128 bits before dividing, so long runs don't overflow; one second
    // at 48000 gives 48048 frames.
    const unsigned __int128 us = MicrosecondsBetween(p->start, now);
    return uint64_t(us * p->rate * kAheadNumerator / kAheadDenominator / 1000000u);
}

}  // namespace

uint64_t PaceRoom(vcPcmPace* p, vcTimeVal now, uint32_t bufferFrames) {
    if (!p->rate) return UINT64_MAX;
    if (!p->started) {
        p->started = 1;
        p->start = now;
        p->frames = 0;
    }
    uint64_t due = Due(p, now);
    // Clock and count restart together, which leaves room for exactly one buffer.
    if (due > p->frames + bufferFrames) {
        p->start = now;
        p->frames = 0;
        due = 0;
    }
    const uint64_t allowed = due + bufferFrames;
    return allowed > p->frames ? allowed - p->frames : 0;
}

void PaceWritten(vcPcmPace* p, uint64_t frames) { p->frames += frames; }

int64_t PaceWaitNs(const vcPcmPace* p, vcTimeVal now, uint32_t bufferFrames, uint64_t wanted) {
    if (!p->rate || !p->started) return 0;
    const uint64_t allowed = Due(p, now) + bufferFrames;
    const uint64_t room = allowed > p->frames ? allowed - p->frames : 0;
    if (room >= wanted) return 0;
    const unsigned __int128 missing = wanted - room;
    // The added nanosecond makes up for the truncating division, so the wait doesn't end short.
    return int64_t(missing * 1000000000u * kAheadDenominator / (kAheadNumerator * p->rate) + 1);
}

int64_t PaceLeftNs(const vcPcmPace* p, vcTimeVal now) {
    if (!p->rate || !p->started) return 0;
    const unsigned __int128 needed = (unsigned __int128)p->frames * 1000000000u;
    // Both sides are scaled by rate and nanoseconds, so they compare without rounding.
    const unsigned __int128 elapsed = (unsigned __int128)MicrosecondsBetween(p->start, now) * 1000u * p->rate;
    if (elapsed >= needed) return 0;
    return int64_t((needed - elapsed + p->rate - 1) / p->rate);
}
