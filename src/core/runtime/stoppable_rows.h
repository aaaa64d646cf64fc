// Passes over many rows of pixels that a termination signal cuts short.
// A layer rendered at a large scale can make pictures of gigabytes, and
// touching them once takes seconds; a filter whose work grows with a
// radius can spend minutes on a small picture. The signal must end the
// player within a fraction of a second. The work goes in bands of a few
// megabytes and the note is looked at between bands, so work that fits one
// band runs as before.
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

// One account of work done in many runs (the rows of a filter, the columns
// of one row, passes): the note is looked at before every piece but the
// account's first, so many short runs look as often as one long one.
// Costs are bytes touched, or operations, which take about as long.
class vcStoppableWork {
public:
    // work(first, count) over [0, count) in pieces of about a band of
    // unitBytes each; false when a termination signal stopped it (the
    // pieces not reached are not done).
    template <typename Work>
    bool Run(int64_t count, int64_t unitBytes, Work&& work) {
        const int64_t piece = StoppableBandRows(unitBytes);
        for (int64_t first = 0; first < count; first += piece) {
            if (started_ && TerminationSignal()) return false;
            started_ = true;
            work(first, std::min(piece, count - first));
        }
        return true;
    }

private:
    bool started_ = false;
};

// work(first, count) over the rows [0, rows) in bands; false when a
// termination signal stopped the pass (the rows not reached stay as they
// were).
template <typename Work>
bool RunRowsStoppably(int64_t rows, int64_t rowBytes, Work&& work) {
    return vcStoppableWork().Run(rows, rowBytes, work);
}
