// The video player's clock: the wall clock its threads pace frames by, and
// how long their sleeps and timed waits block. Tests install a clock they
// move themselves; a wait then blocks at most a millisecond of real time
// before its loop looks at the clock again.
#pragma once

#include <cstdint>

#include "core/host/mutex.h"
#include "core/host/threads.h"

struct vcVideoClock {
    double (*now)();                 // seconds
    int32_t (*realWaitMs)(int32_t);  // real milliseconds a wait of that many clock milliseconds blocks
};
vcVideoClock* GetVideoClock();
void ResetVideoClock();

inline double VideoNow() { return GetVideoClock()->now(); }
// Sleeps the clock milliseconds (player threads and the main thread's polls).
void VideoSleepMs(int32_t ms);
// Under the mutex, waits on the signal for at most ms clock milliseconds:
// 1 when a stop of the thread is requested, else 2 when the signal came (its
// flag is cleared), else 0.
int TimedSignalWait(int32_t ms, vcSignal* signal, vcMutex* mutex, vcThread* thread);
