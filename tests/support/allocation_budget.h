// A budget for single allocations while it lives: a request above it
// fails (as short memory would) and is counted, so a test shows that a
// reader never asked for more, whatever its file declared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/allocation_limit.h"

namespace vctest {

class AllocationBudget {
public:
    explicit AllocationBudget(size_t bytes) { SetHostAllocationLimit(bytes); }
    ~AllocationBudget() { SetHostAllocationLimit(0); }
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;
    // Requests refused since the budget began.
    int64_t Exceeded() const { return HostAllocationsOverLimit(); }
};

// The budget the hostile-file tests give a reader: a few megabytes.
constexpr size_t HOSTILE_FILE_BUDGET = size_t(8) << 20;

}  // namespace vctest
