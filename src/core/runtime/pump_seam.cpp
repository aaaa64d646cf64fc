/*
 * Routes each pump pass through one replaceable function pointer held in a static record.
 * RunEventPump calls the installed function, or DefaultPump while the pointer is null, and returns
 * its result unchanged.
 */
#include "core/runtime/pump_seam.h"

#include "core/host/time.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"

namespace {

constexpr int64_t EXPIRY_INTERVAL_SECONDS = 9;

struct vcPumpSeam {
    vcPumpEventsFn pump = nullptr;
    int64_t lastExpiry = 0;
};

vcPumpSeam& Seam() {
    static vcPumpSeam seam;
    return seam;
}

int DefaultPump(vcState* L, uint32_t flags, void*, vcErrorCode* out) {
    *out = 0;
    if (!(flags & 1)) return 0;
    if (vcErrorCode err = static_cast<vcErrorCode>(CallHooks(L, HOOK_EVENTPUMP, nullptr, 0))) {
        *out = err;
        return 1;
    }
    vcPumpSeam& s = Seam();
    int64_t now = static_cast<int64_t>(GetTimeSeconds());
    // The seconds are whole, so after an expiry at 100 a pass at 109 skips it and one at 110 runs
    // it.
    if (now - s.lastExpiry > EXPIRY_INTERVAL_SECONDS) {
        s.lastExpiry = now;
        ExpireQueuedEvents(L);
    }
    return 0;
}

}  // namespace

void SetEventPump(vcPumpEventsFn pump) { Seam().pump = pump; }

int RunEventPump(vcState* L, uint32_t flags, void* ignored, vcErrorCode* out) {
    vcPumpEventsFn pump = Seam().pump;
    return pump ? pump(L, flags, ignored, out) : DefaultPump(L, flags, ignored, out);
}

void ResetEventPump() { Seam() = vcPumpSeam{}; }
