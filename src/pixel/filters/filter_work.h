// Inside the filter kernels: a work block that frees itself and the
// quantisation of accumulated channel sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory.h"

namespace filter_work {

// An AllocHostMem block (or one handed over), freed at the end of the scope.
struct HostBlock {
    explicit HostBlock(size_t size) : data(size ? AllocHostMem(size, 0) : nullptr) {}
    explicit HostBlock(void* block) : data(block) {}
    ~HostBlock() { FreeHostMem(data); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    void* data;
};

// A channel sum as stored: below 0 gives 0, above 255 gives 255, else the
// sum truncated.
inline int32_t Quantise(double sum) { return sum < 0.0 ? 0 : sum > 255.0 ? 255 : int32_t(sum); }

}  // namespace filter_work
