#include "display/events/legacy_events.h"

vcLegacyEventState* GetLegacyEventState() {
    static vcLegacyEventState state;
    return &state;
}

void FreeLegacyEvents() { *GetLegacyEventState() = vcLegacyEventState{}; }
