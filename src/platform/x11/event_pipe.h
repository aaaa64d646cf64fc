// The event pipe: how other threads and signal handlers reach the main
// thread. Writers put one whole message into a process-wide non-blocking
// pipe; the main thread sleeps in one poll() on the pipe and every X
// connection and drains the pipe at the start of an event pass. While a
// display adapter runs the main loop, the adapter event thread reads it
// instead. What reads it on the main thread sits with the displays
// (display/x11/event_wait.h).
//
// Beside every write a lock-free pending flag is set, so the event pass
// that runs at every script line learns without a system call that a
// message is waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    EVPIPE_WAKE = 0,       // ends a wait, nothing else
    EVPIPE_TIMER = 1,      // the timers' clock ran out: some may be due
    EVPIPE_POINTER = 2,    // data: the vcX11Connection whose pointer moved
    EVPIPE_QUIT = 3,       // ends the adapter event thread
    EVPIPE_AUDIOLOOP = 4,  // data: the sound channel whose loop timer fired
};

// Written and read whole; 16 bytes, far below the size up to which pipe
// writes never interleave.
struct vcEventPipeMessage {
    uint32_t kind;
    uint32_t spare;
    uintptr_t data;
};

struct vcEventPipeState {
    int eventPipe[2] = {-1, -1};           // read end, write end; -1 until created
    std::atomic<uint32_t> pipePending{0};  // a message may wait in the pipe
    // The last pass stopped with X events still queued: the next wait
    // returns at once. Main thread only.
    uint32_t eventsPending = 0;
};
vcEventPipeState* GetEventPipeState();

// Makes the pipe once per process (both ends non-blocking and
// close-on-exec); later calls keep it. 1, or 0 when pipe() fails. The
// descriptors go to the optional out-pointers.
int CreateEventPipe(int* readEnd, int* writeEnd);
// One message to the write end; the result of write(). Safe in a signal
// handler. A message that does not fit into a full pipe is lost.
long WriteEventPipe(uint32_t kind, uintptr_t data);
// The wake-up of sound and video worker threads, which never call a display
// adapter: always the message {0, 0}. While an adapter runs the main loop,
// the adapter event thread reads it and passes it on. The result of write().
long WakeMainLoopFromWorker();

// Reads one message from `fd`: 1, or 0 when the pipe is empty.
int ReadEventPipeMessage(int fd, vcEventPipeMessage* message);
// Reads up to `capacity` messages in one call: how many came (0 when the
// pipe is empty).
size_t ReadEventPipeMessages(int fd, vcEventPipeMessage* messages, size_t capacity);
