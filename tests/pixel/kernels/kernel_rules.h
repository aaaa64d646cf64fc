// Rules that more than one kernel is checked against, written out once.
#pragma once

#include "pixel/kernels/pixel_bytes.h"

namespace kernel_rules {

// One bilinear step from a towards b by f, a 16-bit fraction.
inline int Lerp(int a, int b, int f) { return a + (((b - a) * f) >> 16); }

// The colour formula: the channels of one Y, U, V sample.
inline pixel_bytes::Rgb YUVColour(int y, int u, int v) {
    auto clamp = [](int c) { return c < 0 ? 0 : c > 255 ? 255 : c; };
    return {clamp((1904000 * y + 2609823 * v - 363703744) / 1635200),
            clamp((3827562 * y - 1287801 * u - 2672387 * v + 447306710) / 3287200),
            clamp((952000 * y + 1649289 * u - 225932192) / 817600)};
}

}  // namespace kernel_rules
