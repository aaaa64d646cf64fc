/*
 * Finds lowest set bits and copies fixed-size blocks.
 */
#include "core/bits.h"

#include <cstring>

#include "core/runtime/memory.h"

// __builtin_ctz is undefined for 0, hence the test; 8 gives 3.
int FindLowestSetBit(uint32_t word) { return word ? __builtin_ctz(word) : -1; }

void* CopyIdentityBlock(const void* block) {
    void* copy = AllocHostMem(VC_IDENTITY_BLOCK_SIZE, 0);
    if (copy) std::memcpy(copy, block, VC_IDENTITY_BLOCK_SIZE);
    return copy;
}
