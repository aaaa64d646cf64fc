// Where a closing display remembers its window placement: the applet's
// preferences file, which the system library keeps and hooks in here when
// it opens. Without it nothing is remembered.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

struct vcPlacementStore {
    // Pushes the stored table (merge 0), or fails with nothing pushed.
    vcErrorCode (*read)(vcState* L, uint32_t merge);
    // Stores the table at index in place of the old one.
    vcErrorCode (*write)(vcState* L, int index);
};

vcPlacementStore* GetPlacementStore();
