#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int64_t> failCountdown{0};
thread_local int uncountedDepth = 0;

// Pictures come and go at the same few sizes: frames of anims and videos,
// the work pictures of every transition run and step. Blocks up to 32 MB
// come from the heap, and up to 128 MB freed at its top stay with the
// process, so the next picture reuses pages already mapped instead of
// faulting in fresh zeroed ones (which costs more than drawing them).
// Larger pictures are mapped and returned as before.
const bool heapTuned = [] {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    return true;
}();

}  // namespace

bool TakeAllocationFailure() {
    if (uncountedDepth > 0 || failCountdown.load(std::memory_order_relaxed) <= 0) return false;
    return failCountdown.fetch_sub(1) == 1;
}

vcUncountedAllocations::vcUncountedAllocations() { ++uncountedDepth; }
vcUncountedAllocations::~vcUncountedAllocations() { --uncountedDepth; }

void* AllocHostMem(size_t size, int clear) {
    if (size == 0) return nullptr;
    if (TakeAllocationFailure()) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void FreeHostMem(void* block) { std::free(block); }

void PopulateHostMem(void* block, size_t size) {
#if defined(__linux__)
    // Whole pages inside the block only: the pages at its ends may hold
    // other blocks. Kernels before 5.14 refuse the advice; faults do it then.
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
#else
    (void)block;
    (void)size;
#endif
}

void FailHostAllocationAt(int64_t n) { failCountdown.store(n > 0 ? n : 0); }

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
