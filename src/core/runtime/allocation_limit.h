// Test switch of the allocator, never set by the player: a single
// AllocHostMem request above the limit fails and is counted (counted
// allocations or not), so a test can show that a reader never asked for
// more than a budget, whatever its file declared.
#pragma once

#include <cstddef>
#include <cstdint>

// 0 turns the limit off; setting it clears the count.
void SetHostAllocationLimit(size_t bytes);
// Requests refused by the limit since it was set.
int64_t HostAllocationsOverLimit();
