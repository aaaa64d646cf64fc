// Long copies of bytes by the player's own vector loop (AVX2 where the
// processor has it, 16-byte moves otherwise) instead of the C library's.
// glibc copies runs of a few KB with the processor's string move, which on
// some processors runs several times slower when the destination lies 4 to
// 28 bytes (mod 64) after the source: about half of the places a 32-bit
// picture can be blitted to, and any sample buffer. The vector loop keeps
// its speed at every offset.
#pragma once

#include <cstddef>

// Copies n bytes from src to dst; the two may overlap (as memmove).
void CopyBytes(void* dst, const void* src, size_t n);

// Test switch: 1 makes CopyBytes take its 16-byte build even where the
// processor has AVX2.
void SetCopyBytesPortable(int on);
