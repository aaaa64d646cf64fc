// What a fuzz target holds its code to: a broken invariant stops the run
// with a finding, and every pixel a reader gives can be read.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// Reads every pixel of a width x height block of 32-bit pixels a row at a
// time: the address sanitizer checks each row as it is copied, where a loop
// over the pixels would cost a comparison hook each (seconds for a large
// picture).
inline void ReadEveryPixel(const uint32_t* pixels, int64_t width, int64_t height) {
    if (width < 1 || height < 1) return;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int64_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), pixels + y * width, size_t(width) * 4);
        asm volatile("" : : "r"(row.data()) : "memory");
    }
}
