// Least form of the legacy event list (label jumps of old applets): the
// state the dispatcher and the While commands read, empty until the legacy
// commands exist.
#pragma once

#include <cstdint>

struct vcLegacyEvent;

struct vcLegacyEventState {
    vcLegacyEvent* legacyEventList = nullptr;
    vcLegacyEvent* hoverLegacyEvent = nullptr;  // the button of the last ONBUTTONOVER jump
    uint32_t lastLegacyKey = 0;                 // the key of the last ONKEYDOWN jump
};
vcLegacyEventState* GetLegacyEventState();
// Frees the list (shutdown).
void FreeLegacyEvents();
