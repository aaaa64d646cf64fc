#include "platform/memory.h"

#include <cstdlib>

void* AllocHostMem(size_t size, int clear) {
    if (size == 0) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void FreeHostMem(void* block) { std::free(block); }

bool CheckedMulSize(size_t a, size_t b, size_t* out) {
    return !__builtin_mul_overflow(a, b, out);
}

bool CheckedAddSize(size_t a, size_t b, size_t* out) {
    return !__builtin_add_overflow(a, b, out);
}
