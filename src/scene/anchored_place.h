// Places worked out from a script's position. A position may stand at
// either end of the 32-bit range (one that is no finite number saturates
// there), so sums with sizes and offsets are made in 64 bits and saturate
// again: a far place stays far and never wraps onto the display.
#pragma once

#include <algorithm>
#include <cstdint>

inline int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The left (top) edge of an object `size` across whose `anchor` fraction
// (0 to 1) stands at `place`.
inline int32_t AnchoredEdge(int32_t place, int32_t size, double anchor) {
    return Clamp32(int64_t(place) - int64_t(size * anchor));
}
