/*
 * Works out how many seconds a transfer may still wait, and gives the texts for socket statuses
 * below 1.
 */
#include "platform/socket_record.h"

#include "core/host/time.h"

namespace {

double LeftOf(double limit, double elapsed) { return limit > elapsed ? limit - elapsed : 0.0; }

}  // namespace

double GetTimeoutRemaining(const vcTimeout* timeout) {
    if (timeout->block < 0 && timeout->total < 0) return -1.0;
    double elapsed = GetTimeSeconds() - timeout->start;
    if (timeout->block < 0) return LeftOf(timeout->total, elapsed);
    if (timeout->total < 0) return LeftOf(timeout->block, elapsed);
    // With both limits set, elapsed time is taken from the total only: block 5, total 8 and 6
    // seconds gone give 2.
    double total = LeftOf(timeout->total, elapsed);
    return timeout->block < total ? timeout->block : total;
}

const char* GetIoErrorText(int status) {
    switch (status) {
        case 0: return nullptr;
        case -1: return "timeout";
        case -2: return "closed";
        default: return "unknown error";
    }
}
