// The test picture of the pixel benchmarks: smooth colour fields with a
// little noise, like a photograph, opaque ARGB words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint32_t> PhotoPicture(int width, int height, unsigned seed) {
    std::vector<uint32_t> p(size_t(width) * height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto channel = [&](double fx, double fy, double phase) {
                const double v = 127.5 + 100 * std::sin(x * fx + phase) * std::cos(y * fy) + int(rng() % 17) - 8;
                return uint32_t(std::clamp(v, 0.0, 255.0));
            };
            p[size_t(y) * width + x] = 0xFF000000u | channel(0.011, 0.007, 0) << 16 | channel(0.005, 0.013, 1) << 8 |
                                       channel(0.017, 0.003, 2);
        }
    return p;
}
