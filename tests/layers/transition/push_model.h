// A model of the effects that move whole pictures: where PUSH puts the new
// and the old picture after each step, and the places a straight scroll
// passes (a line walked along its longer axis, the shorter one following
// the usual integer line rule, shifted by one when its last step moves
// along the shorter axis).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pushmodel {

struct Point {
    int32_t x, y;
};

// How far the new picture has come in after each step of a PUSH over
// `travel` pixels.
inline std::vector<int32_t> PushOffsets(int32_t speed, int32_t travel) {
    const int32_t divisor = speed == -1 ? 40 : speed == -2 ? 10 : speed == -3 ? 100 : 0;
    int32_t s = divisor ? travel / divisor : speed;
    if (s < 1) s = 1;
    std::vector<int32_t> out;
    for (int32_t o = s;; o += s) {
        out.push_back(std::min(o, travel));
        if (o >= travel) return out;
    }
}

// The top-left corners of the new and the old picture of PUSH (78-81) at
// offset o.
inline void PushPlaces(int32_t id, int32_t o, int32_t w, int32_t h, Point* fresh, Point* old) {
    switch (id) {
    case 78: *fresh = {o - w, 0}, *old = {o, 0}; break;
    case 79: *fresh = {w - o, 0}, *old = {-o, 0}; break;
    case 80: *fresh = {0, o - h}, *old = {0, o}; break;
    default: *fresh = {0, h - o}, *old = {0, -o}; break;
    }
}

// The places of a plain move from a to b at `speed` pixels a step along
// the longer axis; a move to its own start point starts 10 up and left.
inline std::vector<Point> LinePlaces(Point a, Point b, int32_t speed) {
    if (a.x == b.x && a.y == b.y) a = {a.x - 10, a.y - 10};
    const bool vertical = std::abs(b.y - a.y) > std::abs(b.x - a.x);
    auto major = [&](Point p) { return vertical ? p.y : p.x; };
    auto minor = [&](Point p) { return vertical ? p.x : p.y; };
    const int32_t length = std::abs(major(b) - major(a)), rise = std::abs(minor(b) - minor(a));
    const int32_t dir = major(b) > major(a) ? 1 : -1, minorDir = minor(b) > minor(a) ? 1 : -1;
    // The line is drawn from its lower major end: the minor coordinate at
    // each distance from there.
    const Point low = dir > 0 ? a : b;
    const int32_t lowDir = dir > 0 ? minorDir : -minorDir;
    std::vector<int32_t> line{minor(low)};
    int32_t m = minor(low), error = 2 * rise - length, drift = 0;
    for (int32_t i = 1; i <= length; ++i) {
        if (error > 0) {
            m += lowDir;
            error += 2 * (rise - length);
            // A step of the minor coordinate at the far end shifts the whole
            // line back by one.
            if (i == length) drift = -lowDir;
        } else {
            error += 2 * rise;
        }
        line.push_back(m);
    }
    for (int32_t& v : line) v += drift;
    std::vector<Point> places;
    for (int32_t travelled = speed;; travelled += speed) {
        if (travelled >= length) {
            places.push_back(b);
            return places;
        }
        const int32_t at = major(a) + dir * travelled;
        const int32_t fromLow = dir > 0 ? travelled : length - travelled;
        const int32_t mi = line[size_t(fromLow)];
        places.push_back(vertical ? Point{mi, at} : Point{at, mi});
    }
}

}  // namespace pushmodel
