// Wall-clock time pairs and delays. Time pairs are unsigned: microseconds
// stay in 0..999999, and subtracting a later time wraps (compare first).
#pragma once

#include <cstdint>

struct vcTimeVal {
    uint32_t seconds;
    uint32_t microseconds;
};

// gettimeofday's result (0 on success).
int GetSysTime(vcTimeVal* tv);
// a := a - b.
void SubTime(vcTimeVal* a, const vcTimeVal* b);
// a := a + b, one carry (both inputs normalised).
void AddTime(vcTimeVal* a, const vcTimeVal* b);
// -1, 0 or 1: seconds first, then microseconds, both unsigned.
int CmpTime(const vcTimeVal* a, const vcTimeVal* b);
// Microseconds from `from` to `to`; 0 when `to` is not later.
uint64_t MicrosecondsBetween(vcTimeVal from, vcTimeVal to);
// Seconds of the current wall-clock time with the microseconds as fraction.
double GetTimeSeconds();
// Blocks the calling thread: whole seconds first, then the remainder.
void DelayMs(int32_t ms);
