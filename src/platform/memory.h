// The one allocator pair of the runtime (the script VM alone uses the libc
// heap directly). Sizes are 64-bit; callers map a null result to ERR_MEM.
#pragma once

#include <cstddef>
#include <cstdint>

// Size 0 gives null without allocating; clear nonzero zero-fills the block.
void* AllocHostMem(size_t size, int clear);
// Releases a block of AllocHostMem; null is allowed.
void FreeHostMem(void* block);
// Maps in the pages of a large block that is about to be filled, in one
// call instead of one fault per page (nothing where the system cannot).
void PopulateHostMem(void* block, size_t size);

// Test switch, never set by the player: the n-th following allocation
// (1 = the next one) fails; 0 turns it off. AllocHostMem calls count, and
// so does each bitmap allocator as one call: it asks TakeAllocationFailure
// first and makes its own blocks inside a vcUncountedAllocations scope.
void FailHostAllocationAt(int64_t n);
// True when the switch picks this call (the counter moves on).
bool TakeAllocationFailure();
// While one lives on this thread, AllocHostMem calls are not counted.
struct vcUncountedAllocations {
    vcUncountedAllocations();
    ~vcUncountedAllocations();
    vcUncountedAllocations(const vcUncountedAllocations&) = delete;
    vcUncountedAllocations& operator=(const vcUncountedAllocations&) = delete;
};

// A NUL-terminated copy of `length` bytes of text; null when memory is short.
char* CopyHostText(const char* text, size_t length);

// Frees a singly linked list of AllocHostMem nodes (each with a `next`)
// and clears its head.
template <typename Node>
void FreeHostList(Node*& head) {
    while (head) {
        Node* next = head->next;
        FreeHostMem(head);
        head = next;
    }
}

// Checked size arithmetic for callers that compute a size from untrusted
// counts: false when the result does not fit.
bool CheckedMulSize(size_t a, size_t b, size_t* out);
bool CheckedAddSize(size_t a, size_t b, size_t* out);
