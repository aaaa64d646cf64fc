// The event pump seam: one pass of the event pump, which the line hook and
// every wait call. The event library installs the full pump; until then the
// default runs the event-pump hooks and expires old queued events.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// One pass of the event pump: (state, flags, unused, out error) -> 1 stop
// or 0 go on.
using vcPumpEventsFn = int (*)(vcState* L, uint32_t flags, void* ignored, vcErrorCode* out);
void SetEventPump(vcPumpEventsFn pump);
// The installed pump (or the default).
int RunEventPump(vcState* L, uint32_t flags, void* ignored, vcErrorCode* out);
// Back to the default pump (tests and a new run).
void ResetEventPump();
