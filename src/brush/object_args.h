// Argument helpers of the commands that make brushes and bgpics.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"

// A side from a number or percentage of the present side, truncated in 64
// bits: below 1 (and NaN) gives 0 for the size check; beyond 32 bits no
// bitmap can hold it (ERR_BITMAP).
inline vcErrorCode SideFromArg(vcState* L, int index, int32_t present, int32_t* side) {
    const double v = std::trunc(CheckPercentArg(L, index, present, 1, nullptr));
    if (!(v >= 1)) {
        *side = 0;
        return 0;
    }
    if (v > double(INT32_MAX)) return ERR_BITMAP;
    *side = int32_t(v);
    return 0;
}
