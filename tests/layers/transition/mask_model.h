// A model of the shape-mask effects (star, clock wipe, sun) and the roll
// effects (roll, wallpaper), written from their geometry with its own
// polygon clipping, scan-line fill, ellipse points and roll profile: what
// each frame shows of the new picture on a w x h picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace maskmodel {

struct Pt {
    int32_t x, y;
};
using Polygon = std::vector<Pt>;
// One byte a pixel, rows of w.
using Coverage = std::vector<uint8_t>;

// Step size of the growing shapes (the longer side over 12, 6 or 24, or
// the speed itself), within 1 .. 100.
inline int32_t GrowStep(int32_t speed, int32_t w, int32_t h) {
    const int32_t m = std::max(w, h);
    int32_t s = speed == -1 ? m / 12 : speed == -2 ? m / 6 : speed == -3 ? m / 24 : speed;
    if (s <= 0) s = 1;
    return std::min(s, 100);
}

// The other side of a box whose longer side (the width when equal) is size.
inline void Box(int32_t size, int32_t w, int32_t h, int32_t* bx, int32_t* by) {
    const double other = double(size) * double(std::min(w, h)) / double(std::max(w, h)) + 1.0;
    const int32_t o = std::max(int32_t(other), 1);
    *bx = w >= h ? size : o;
    *by = w >= h ? o : size;
}

// Sutherland-Hodgman against one edge: 0 x >= b, 1 y >= b, 2 x <= b, 3 y <= b.
inline Polygon ClipEdge(const Polygon& in, int32_t b, int edge) {
    Polygon out;
    if (in.empty()) return out;
    auto inside = [&](Pt p) {
        switch (edge) {
        case 0: return p.x >= b;
        case 1: return p.y >= b;
        case 2: return p.x <= b;
        default: return p.y <= b;
        }
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const Pt a = in[i], c = in[(i + 1) % in.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) == inside(c)) continue;
        const double m = double(c.y - a.y) / double(c.x - a.x);
        if (edge == 0 || edge == 2) out.push_back({b, a.y + int32_t(m * (b - a.x))});
        else out.push_back({a.x + int32_t((b - a.y) / m), b});
    }
    return out;
}

inline Polygon ClipToRect(Polygon p, int32_t w, int32_t h) {
    p = ClipEdge(p, 0, 0);
    p = ClipEdge(p, 0, 1);
    p = ClipEdge(p, w - 1, 2);
    return ClipEdge(p, h - 1, 3);
}

// Sets the polygon's pixels by the scan-line rule: a single-precision
// crossing plus one half, truncated; pairs of crossings filled inclusive.
inline void Fill(const Polygon& p, int32_t w, int32_t h, Coverage* cov) {
    if (p.empty()) return;
    int32_t minY = p[0].y, maxY = p[0].y;
    for (const Pt& q : p) minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    for (int32_t y = minY; y <= maxY; ++y) {
        std::vector<int32_t> xs;
        for (size_t i = 0; i < p.size(); ++i) {
            const Pt a = p[i == 0 ? p.size() - 1 : i - 1], c = p[i];
            if (a.y == c.y) continue;
            const Pt top = a.y < c.y ? a : c, bottom = a.y < c.y ? c : a;
            if (!((top.y <= y && y < bottom.y) || (y == maxY && top.y < maxY && bottom.y == maxY))) continue;
            const float q = float((bottom.x - top.x) * (y - top.y)) / float(bottom.y - top.y);
            xs.push_back(int32_t(std::trunc(double(q) + 0.5 + double(top.x))));
        }
        std::stable_sort(xs.begin(), xs.end());
        if (y < 0 || y >= h) continue;
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int32_t x = std::max(xs[k], 0); x <= std::min(xs[k + 1], w - 1); ++x) (*cov)[size_t(y * w + x)] = 1;
    }
}

// 1024 cos and sin of whole degrees, truncated from the exact values (so
// 120 degrees gives -512 exactly).
inline int32_t Trig1024(int32_t degrees, bool sine) {
    const long double v = 1024.0L * (sine ? std::sin((long double)degrees * M_PIl / 180.0L)
                                          : std::cos((long double)degrees * M_PIl / 180.0L));
    const long double r = std::round(v);
    return std::fabs(double(v - r)) < 1e-9 ? int32_t(r) : int32_t(std::trunc(v));
}

inline Polygon Ellipse(int32_t rx, int32_t ry) {
    Polygon p;
    for (int32_t a = 0; a <= 360; ++a)
        p.push_back({rx + (2 * rx + 1) * Trig1024(a % 360, false) / 2048,
                     ry + (2 * ry + 1) * Trig1024(a % 360, true) / 2048});
    return p;
}

// The shape mask after each step.
using Steps = std::vector<Coverage>;

inline Steps Star(int32_t speed, int32_t w, int32_t h) {
    const int32_t step = GrowStep(speed, w, h);
    Steps steps;
    Coverage cov(size_t(w * h), 0);
    for (int32_t size = step + 10;; size += step) {
        int32_t bx, by;
        Box(size, w, h, &bx, &by);
        if (bx >= 4 * w) {
            steps.push_back(Coverage(size_t(w * h), 1));
            return steps;
        }
        const int32_t ox = (w - bx) / 2, oy = (h - by) / 2;
        auto f = [](double k, int32_t s) { return int32_t(k * s); };
        Polygon star{{0, f(0.375, by)},          {f(0.4, bx), f(0.375, by)}, {bx / 2, 0},
                     {bx - f(0.4, bx), f(0.375, by)}, {bx - 1, f(0.375, by)},  {bx - f(0.3, bx), f(0.6, by)},
                     {bx - bx / 5, by - 1},      {bx / 2, by - by / 4},      {bx / 5, by - 1},
                     {f(0.3, bx), f(0.6, by)},   {0, f(0.375, by)}};
        for (Pt& q : star) q = {q.x + ox, q.y + oy};
        Fill(ClipToRect(star, w, h), w, h, &cov);
        steps.push_back(cov);
    }
}

inline Steps Sun(int32_t speed, int32_t w, int32_t h) {
    const int32_t step = GrowStep(speed, w, h);
    Steps steps;
    Coverage cov(size_t(w * h), 0);
    for (int32_t size = step + 10;; size += step) {
        int32_t dx, dy;
        Box(size, w, h, &dx, &dy);
        int32_t& shorter = w >= h ? dy : dx;
        if (shorter <= 2) shorter = 3;
        dx += 1 - dx % 2;
        dy += 1 - dy % 2;
        Polygon p = Ellipse(dx / 2, dy / 2);
        for (Pt& q : p) q = {q.x + (w - dx) / 2, q.y + (h - dy) / 2};
        p = ClipToRect(p, w, h);
        bool corners = true;
        for (const Pt& q : p) corners = corners && (q.x == 0 || q.x == w - 1) && (q.y == 0 || q.y == h - 1);
        // The ellipse that holds the rectangle shows all of it.
        if (corners) {
            steps.push_back(Coverage(size_t(w * h), 1));
            return steps;
        }
        Fill(p, w, h, &cov);
        steps.push_back(cov);
    }
}

inline int32_t ClockSpeed(int32_t speed) {
    if (speed == -1) return 10;
    if (speed == -2) return 15;
    if (speed == -3) return 5;
    return std::clamp(speed, 1, 30);
}

// The triangles of the hand, each from the centre over the border points
// it swept (with a corner it passed); the last step covers everything.
inline std::vector<Polygon> ClockTriangles(int32_t speed, int32_t w, int32_t h) {
    const int32_t s = ClockSpeed(speed);
    const Pt m{w / 2, h / 2};
    std::vector<Polygon> out;
    Pt prev{w / 2, 0}, hand{w / 2 + s, 0};
    int side = 0;
    bool corner = false;
    for (;;) {
        if (side == 5) {
            out.push_back({{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}});
            return out;
        }
        Polygon tri{m, prev};
        const Pt corners[5] = {{0, 0}, {w - 1, prev.y}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
        const bool moved = side % 2 ? hand.y != prev.y : hand.x != prev.x;
        if (corner && side >= 1 && moved) tri.push_back(corners[side]);
        tri.push_back(hand);
        tri.push_back(m);
        out.push_back(tri);
        prev = hand;
        switch (side) {
        case 0:
            hand.x += s;
            if (hand.x >= w) side = 1, corner = true, hand = {w - 1, hand.x - w + 1};
            break;
        case 1:
            hand.y += s;
            if (hand.y >= h) side = 2, corner = true, hand = {(w - 1) + (h - 1) - hand.y, h - 1};
            break;
        case 2:
            hand.x -= s;
            if (hand.x < 0) side = 3, corner = true, hand = {0, (h - 1) + hand.x};
            break;
        case 3:
            hand.y -= s;
            if (hand.y < 0) side = 4, corner = true, hand = {-hand.y, 0};
            break;
        default:
            hand.x += s;
            if (hand.x > w / 2 + 1) hand.x = w / 2 + 1, side = 5;
            break;
        }
    }
}

inline Steps ClockWipe(int32_t speed, int32_t w, int32_t h) {
    Steps steps;
    Coverage cov(size_t(w * h), 0);
    for (const Polygon& p : ClockTriangles(speed, w, h)) {
        Fill(p, w, h, &cov);
        steps.push_back(cov);
    }
    return steps;
}

inline Steps Shape(int32_t id, int32_t speed, int32_t w, int32_t h) {
    if (id == 97) return ClockWipe(speed, w, h);
    if (id == 98) return Star(speed, w, h);
    return Sun(speed, w, h);
}

// Roll: what one line of the frame shows.
enum class Line : uint8_t { Old, Flat, Rolled, Hidden, Layer };
struct LineState {
    Line kind;
    int32_t source;  // Rolled: the line of the new picture shown
};
using RollFrame = std::vector<LineState>;

inline bool RollColumns(int32_t id) { return id == 85 || id == 87; }

inline int32_t RollThickness(int32_t id, int32_t w, int32_t h) {
    const int32_t e = RollColumns(id) ? w : h;
    return std::max(e / (id >= 86 ? 2 : 12), 20);
}

inline int32_t RollSpeed(int32_t speed) {
    if (speed == -2) return 5;
    if (speed == -1) return 2;
    if (speed == -3) return 1;
    return std::clamp(speed / 5, 1, 8);
}

// The lines of the band at p: destination line -> source line, in order.
inline std::vector<std::pair<int32_t, int32_t>> RollBand(int32_t p, int32_t r, int32_t e) {
    std::vector<std::pair<int32_t, int32_t>> band;
    double t = 1.0;
    for (int32_t i = 0; i < r; ++i) {
        // The cylinder: a line of the band shows the picture up to half a
        // roll ahead.
        const double angle = std::asin(t) + M_PI / 2;
        t -= 2.0 / r;
        const int32_t d = p - r + 1 + i;
        const int32_t s = p + int32_t(angle / (2.0 * M_PI / r));
        if (d >= 0 && d < e && s >= 0 && s < e) band.push_back({d, s});
    }
    return band;
}

// Every frame of a roll on an extent of e lines; hiding winds it back up.
inline std::vector<RollFrame> Roll(int32_t id, int32_t speed, int32_t w, int32_t h, bool hide) {
    const int32_t e = RollColumns(id) ? w : h, r = RollThickness(id, w, h), s = RollSpeed(speed);
    std::vector<RollFrame> frames;
    for (int32_t k = 1;; ++k) {
        const int32_t p = hide ? e - k * s : k * s;
        RollFrame f(size_t(e), {hide ? Line::Layer : Line::Old, 0});
        if (hide ? p <= 0 : p >= e) {
            for (LineState& l : f) l.kind = hide ? Line::Hidden : Line::Flat;
            frames.push_back(f);
            return frames;
        }
        const auto band = RollBand(p, r, e);
        const int32_t first = band.empty() ? p + 1 : band.front().first;
        for (int32_t d = 0; d < e; ++d) {
            if (d > p) f[size_t(d)].kind = hide ? Line::Hidden : Line::Old;
            else if (d < first) f[size_t(d)].kind = hide ? Line::Layer : Line::Flat;
        }
        for (auto [d, src] : band) f[size_t(d)] = {Line::Rolled, src};
        frames.push_back(f);
    }
}

}  // namespace maskmodel
