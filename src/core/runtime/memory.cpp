#include "core/runtime/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/runtime/allocation_limit.h"

namespace {

std::atomic<int64_t> failCountdown{0};
std::atomic<size_t> sizeLimit{0};
std::atomic<int64_t> overLimit{0};
thread_local int uncountedDepth = 0;

// Blocks of this size are mostly written all over right away (pixel
// buffers, string blocks): their pages are mapped in one call instead of
// one fault each (faults cost most where they trap into a hypervisor).
constexpr size_t PREFAULT_MIN = size_t(256) << 10;
constexpr size_t PREFAULT_MAX = size_t(64) << 20;
// Blocks from this size on are fresh mappings (see below).
constexpr size_t MAPPED_MIN = size_t(32) << 20;
constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
// Pictures come and go at the same few sizes: frames of anims and videos,
// the work pictures of every transition run and step. Blocks up to 32 MB
// come from the heap, and up to 128 MB freed at its top stay with the
// process, so the next picture reuses pages already mapped instead of
// faulting in fresh zeroed ones (which costs more than drawing them).
// Larger pictures are mapped and returned as before.
const bool heapTuned = [] {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, int(MAPPED_MIN));
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    return true;
}();

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

}  // namespace

// A fresh mapping faults in page by page as it is first written: 16,384
// faults for 64 MB, most of a large receive or picture's time. Huge pages
// take one fault per 2 MB. Heap blocks are left alone: they mostly reuse
// pages already in, and advice there would split the heap's mapping.
static void AdviseHugePages(void* block, size_t size) {
    if (size < MAPPED_MIN) return;
    const uintptr_t first = (uintptr_t(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (uintptr_t(block) + size) & ~(HUGE_PAGE - 1);
    // Kernels without transparent huge pages refuse; the pages stay small.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void PrefaultHostMem(void* block, size_t size) {
    if (!block || size < PREFAULT_MIN) return;
    AdviseHugePages(block, size);
    if (size > PREFAULT_MAX) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(block) + size) & ~(page - 1);
    if (end <= first) return;
    // A block the heap hands out again mostly lies on pages still mapped,
    // and populating walks every page anyway: asking which are in costs a
    // small part of that, so only the span from the first to the last page
    // not in is populated.
    uintptr_t from = end, to = first;
    unsigned char in[1024];
    for (uintptr_t at = first; at < end;) {
        const size_t pages = std::min<size_t>((end - at) / page, sizeof in);
        if (mincore(reinterpret_cast<void*>(at), pages * page, in) != 0) {
            from = first, to = end;
            break;
        }
        for (size_t i = 0; i < pages; ++i) {
            if (in[i] & 1) continue;
            from = std::min(from, at + i * page);
            to = at + (i + 1) * page;
        }
        at += pages * page;
    }
    // Older kernels refuse the advice; the faults then come one by one.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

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
    void* block = clear ? std::calloc(1, size) : std::malloc(size);
    PrefaultHostMem(block, size);
    return block;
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
