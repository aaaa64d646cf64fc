// The record of one Run whose end the script wants to hear of. The dos
// library makes, lists and frees it; the external-program thread fills
// `thread`, `mutex` and `signal`.
#pragma once

#include <cstdint>

#include "core/host/mutex.h"
#include "core/host/threads.h"

struct vcRunRequest {
    vcRunRequest* next;
    vcThread* thread;  // the watching thread, null when none runs
    vcMutex* mutex;    // lives as long as the thread
    vcSignal* signal;  // lives as long as the thread
    char* program;     // in the program's encoding; never changes after the start
    char* arguments;   // or null
    int32_t userValue; // registry reference of Run's third argument, -1 for none
    int32_t startError; // what starting the program answered, set by the thread before it fails
};
