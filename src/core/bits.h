// Small word and block helpers.
#pragma once

#include <cstdint>

// Index 0..31 of the lowest set bit; -1 for 0.
int FindLowestSetBit(uint32_t word);

constexpr int VC_IDENTITY_BLOCK_SIZE = 36;
// A new copy (AllocHostMem) of the 36-byte identity block; null when memory
// is short.
void* CopyIdentityBlock(const void* block);
