// An invariant a fuzz target holds its code to: a broken one stops the run
// with a finding.
#pragma once

#include <cstdlib>

inline void Check(bool ok) {
    if (!ok) std::abort();
}
