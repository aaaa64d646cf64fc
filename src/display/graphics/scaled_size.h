// Sizes that keep a picture's proportions: one side given, the other
// KEEPASPRAT.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

constexpr int32_t KEEPASPRAT = 100000;

// A side of *w or *h equal to KEEPASPRAT is computed from the other and the
// source's proportions, rounded half up. ERR_BADDIMENSIONS for a side below
// 1, or a source side below 1 when one is computed; ERR_WRONGUSAGE when
// both sides are KEEPASPRAT. Nothing changes on an error.
vcErrorCode ComputeScaledSize(int32_t srcW, int32_t srcH, int32_t* w, int32_t* h);
