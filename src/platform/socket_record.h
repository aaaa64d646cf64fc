// The socket record of the socket layer, its timeout record, and the texts
// of buffered I/O statuses. The network library adds its buffer and address
// family behind the descriptor.
#pragma once

#include <cstdint>

// Times in seconds. A negative block or total time means no limit; a block
// time of exactly 0 means nothing is waited for.
struct vcTimeout {
    double block;  // per operation
    double total;  // for the whole transfer
    double start;  // GetTimeSeconds() when the transfer began
};

struct vcSocket {
    int32_t descriptor;  // -1 while there is none
};

// Seconds left: -1 without any limit; otherwise the smaller of what the
// block and the total time leave since the start, at least 0.
double GetTimeoutRemaining(const vcTimeout* timeout);
// Statuses of the socket primitives: -1 "timeout", -2 "closed", 0 null (no
// error), anything else "unknown error".
const char* GetIoErrorText(int status);
