#include "core/runtime/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/allocation_limit.h"

namespace {

std::atomic<int64_t> failCountdown{0};
std::atomic<size_t> sizeLimit{0};
std::atomic<int64_t> overLimit{0};
thread_local int uncountedDepth = 0;

}  // namespace

bool TakeAllocationFailure() {
    if (uncountedDepth > 0 || failCountdown.load(std::memory_order_relaxed) <= 0) return false;
    return failCountdown.fetch_sub(1) == 1;
}

vcUncountedAllocations::vcUncountedAllocations() { ++uncountedDepth; }
vcUncountedAllocations::~vcUncountedAllocations() { --uncountedDepth; }

void* AllocHostMem(size_t size, int clear) {
    if (size == 0) return nullptr;
    const size_t limit = sizeLimit.load(std::memory_order_relaxed);
    if (limit && size > limit) {
        overLimit.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    if (TakeAllocationFailure()) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void FreeHostMem(void* block) { std::free(block); }

void FailHostAllocationAt(int64_t n) { failCountdown.store(n > 0 ? n : 0); }

void SetHostAllocationLimit(size_t bytes) {
    sizeLimit.store(bytes);
    overLimit.store(0);
}

int64_t HostAllocationsOverLimit() { return overLimit.load(); }

char* CopyHostText(const char* text, size_t length) {
    char* copy = static_cast<char*>(AllocHostMem(length + 1, 0));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool CheckedMulSize(size_t a, size_t b, size_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}

bool CheckedAddSize(size_t a, size_t b, size_t* out) {
    return !__builtin_add_overflow(a, b, out);
}
