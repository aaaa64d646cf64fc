// The adapter event thread: while a display adapter runs the main loop the
// main thread never waits on the event pipe, so this thread reads it and
// forwards each wake-up to the adapter.
#pragma once

#include "core/errors/error_codes.h"
#include "core/host/threads.h"

struct vcAdapterThreadState {
    vcThreadId thread = 0;  // 0 while none runs
};
vcAdapterThreadState* GetAdapterThreadState();

// With a display adapter installed starts the thread at priority 100:
// 0, or ERR_THREAD. Without one starts nothing.
vcErrorCode StartAdapterEventThread();
// Writes the quit message when an adapter is installed, then waits for the
// thread to end.
void PostQuitMessage();
// Ends a thread that still runs (shutdown).
void StopAdapterEventThread();
// The thread body: reads messages until a quit message was among them.
void* EventPipeThreadMain(void* unused);
