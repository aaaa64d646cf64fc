// Passes over many rows of pixels that a termination signal cuts short.
// A layer rendered at a large scale can make pictures of gigabytes, and
// touching them once takes seconds; the signal must end the player within
// a fraction of one. The rows go in bands of a few megabytes and the note
// is looked at between bands, so a pass that fits one band runs as before.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/runtime/termination.h"

// About this many bytes of one pass between two looks at the note.
constexpr int64_t kStoppableBandBytes = int64_t(4) << 20;

// Rows of rowBytes bytes in one band: at least one.
inline int64_t StoppableBandRows(int64_t rowBytes) {
    return std::max<int64_t>(1, kStoppableBandBytes / std::max<int64_t>(1, rowBytes));
}

// work(first, count) over the rows [0, rows) in bands; false when a
// termination signal stopped the pass (the rows not reached stay as they
// were).
template <typename Work>
bool RunRowsStoppably(int64_t rows, int64_t rowBytes, Work&& work) {
    const int64_t band = StoppableBandRows(rowBytes);
    for (int64_t first = 0; first < rows; first += band) {
        if (first > 0 && TerminationSignal()) return false;
        work(first, std::min(band, rows - first));
    }
    return true;
}
