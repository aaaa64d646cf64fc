// A model of the per-pixel transitions, worked out pixel by pixel in plain
// double arithmetic: DISSOLVE's threshold table and levels, the blocks of
// the pixel zooms, where the WATER ripple and the STRUDEL swirl take each
// pixel from, and the cross-fade of a channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pixelfxmodel {

constexpr int32_t kPixelZoom1 = 132, kPixelZoom2 = 133, kWater1 = 134, kWater4 = 137, kStrudel = 138,
                  kDissolve = 139;

// One threshold byte per pixel, drawn from rand() after srand(seed).
inline std::vector<uint8_t> Thresholds(unsigned seed, int32_t w, int32_t h) {
    srand(seed);
    std::vector<uint8_t> t(size_t(w) * size_t(h));
    for (uint8_t& v : t) v = uint8_t(rand() % 255);
    return t;
}

inline int32_t DissolveSpeed(int32_t speed) {
    const int32_t s = speed == -2 ? 8 : speed == -1 ? 4 : speed == -3 ? 2 : speed <= 0 ? 1 : speed;
    return std::min(s, 8);
}
// Half the run of WATER (the step of its peak).
inline int32_t WaterHalf(int32_t speed) {
    const int32_t h = speed == -2 ? 10 : speed == -1 ? 25 : speed == -3 ? 50 : speed <= 4 ? 5 : speed;
    return std::min(h, 100);
}
inline int32_t StrudelStep(int32_t speed) {
    const int32_t s = speed == -2 ? 16 : speed == -1 ? 8 : speed == -3 ? 4 : speed <= 1 ? 2 : speed;
    return std::min(s, 16);
}
inline double WaveLength(int32_t id) {
    const double lengths[] = {32.0, 64.0, 16.0, 8.0};
    return lengths[id - kWater1];
}

// sin and cos of 0, 0.001, 0.002, ... (the argument by repeated addition).
struct Tables {
    std::vector<double> sine, cosine;
    Tables() {
        double a = 0.0;
        for (int i = 0; i < 6300; ++i, a += 0.001) {
            sine.push_back(std::sin(a));
            cosine.push_back(std::cos(a));
        }
    }
};
inline const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

inline int64_t IntSqrt(int64_t v) {
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

inline int32_t Clamp(double v, int32_t size) {
    if (v < 0) return 0;
    return v >= size ? size - 1 : int32_t(v);
}

struct Point {
    int32_t x, y;
};

// Where WATER's step k (of 2 * half) takes pixel (x, y) from.
inline Point RippleFrom(int32_t x, int32_t y, int32_t w, int32_t h, double waveLength, int32_t k, int32_t half) {
    const double pi2 = 6.283185307179586;
    const int32_t cx = w / 2, cy = h / 2, r = std::max(cx, cy);
    const double amplitude = double(k < half ? k : 2 * half - k) * 0.05;
    const int64_t d = IntSqrt(int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy));
    double angle = double(d) / waveLength * pi2 - k;
    while (angle > pi2) angle -= pi2;
    while (angle < 0) angle += pi2;
    double f = 0.0;
    if (r != 0) {
        f = amplitude * TheTables().sine[size_t(angle / 0.001)] * double(r - d) / r;
        if (d != 0) f *= waveLength / double(d);
    }
    return {Clamp(x + (x - double(cx)) * f, w), Clamp(y + (y - double(cy)) * f, h)};
}

// Where STRUDEL at angle g (0..720) takes pixel (x, y) from.
inline Point SwirlFrom(int32_t x, int32_t y, int32_t w, int32_t h, int32_t g) {
    const int32_t turn = g > 359 ? 720 - g : g;
    const double radians = turn * 0.017453292519943295;
    const double cx = w * 0.5, cy = h * 0.5, r = std::max(cx, cy);
    const double sx = w > h ? 1.0 : double(h) / w, sy = w > h ? double(w) / h : 1.0;
    const double dx = (x - cx) * sx, dy = (y - cy) * sy, d2 = dx * dx + dy * dy;
    if (d2 >= r * r) return {x, y};
    const double t = 1 - double(IntSqrt(int64_t(d2))) / r, theta = radians * t * t;
    const size_t i = size_t(std::clamp(int64_t(theta / 0.001), int64_t(0), int64_t(6299)));
    const double s = TheTables().sine[i], c = TheTables().cosine[i];
    return {Clamp((c * dx - s * dy) / sx + cx, w), Clamp((s * dx + c * dy) / sy + cy, h)};
}

// old + ((new - old) * level >> 8), channel by channel (0xRRGGBB).
inline uint32_t Mix(uint32_t oldPixel, uint32_t newPixel, int32_t level) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int32_t o = int32_t((oldPixel >> shift) & 0xFF), n = int32_t((newPixel >> shift) & 0xFF);
        out |= uint32_t(o + (((n - o) * level) >> 8)) << shift;
    }
    return out;
}

// The top-left pixel of (x, y)'s block.
inline Point BlockOf(int32_t x, int32_t y, int32_t size) { return {x - x % size, y - y % size}; }

}  // namespace pixelfxmodel
