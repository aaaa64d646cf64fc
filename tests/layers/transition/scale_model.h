// A model of the scaling effects: the rectangle each step of STRETCH and
// ZOOM draws the new picture into, the pieces of TURNDOWN, the zoom
// rectangle of ZOOMIN and ZOOMOUT, and the nearest-neighbour rule that
// picks the source pixel of a scaled picture (16.16 column steps, a
// single-precision row accumulator).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace scalemodel {

struct Rect {
    int32_t x, y, w, h;
};

inline int32_t StepSize(int32_t speed, int32_t extent, int32_t normal, int32_t fast, int32_t slow) {
    const int32_t divisor = speed == -1 ? normal : speed == -2 ? fast : speed == -3 ? slow : 0;
    const int32_t s = divisor ? extent / divisor : speed;
    return s > 0 ? s : 1;
}

// The source columns (or rows) a scale of src to dst reads.
inline std::vector<int32_t> Columns(int32_t src, int32_t dst) {
    const float scale = float(src) / float(dst);
    const int32_t step = int32_t(scale * 65536.0f);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < dst; ++i) out.push_back(int32_t((uint32_t(i) * uint32_t(step)) >> 16));
    return out;
}
inline std::vector<int32_t> Rows(int32_t src, int32_t dst) {
    const float scale = float(src) / float(dst);
    std::vector<int32_t> out;
    float acc = 0.0f;
    for (int32_t r = 0; r < dst; ++r) {
        out.push_back(int32_t(acc));
        acc = acc + scale;
    }
    return out;
}

// The rectangles of STRETCH/ZOOM (55-69) on a w x h picture at (0, 0),
// one per step.
inline std::vector<Rect> StretchZoom(int32_t id, int32_t speed, int32_t w, int32_t h, bool reverse) {
    const int32_t m = std::max(w, h);
    const int32_t e = id == 55 || id == 56 || id == 60 ? w : id <= 59 ? h : m;
    const bool growing = (id == 56 || id == 58) ? reverse : !reverse;
    const int32_t s = StepSize(speed, e, 30, 10, 80);
    std::vector<Rect> rects;
    for (int32_t n = 1;; ++n) {
        int32_t pos = growing ? n * s : e - n * s;
        bool last = false;
        Rect r{};
        if (id == 55 || id == 60 || id == 57 || id == 59) {
            if (growing && pos >= e) pos = e, last = true;
            if (!growing && pos <= 0) pos = 0, last = true;
            const int32_t off = (id == 60 || id == 59) ? (e - pos) / 2 : 0;
            r = id == 55 || id == 60 ? Rect{off, 0, pos, h} : Rect{0, off, w, pos};
        } else if (id == 56 || id == 58) {
            if (!growing && pos < 1) pos = 0, last = true;
            if (growing && pos >= e) pos = e, last = true;
            r = id == 56 ? Rect{pos, 0, w - pos, h} : Rect{0, pos, w, h - pos};
        } else {
            int32_t rw, rh;
            if (!reverse && pos >= m) {
                rw = w, rh = h, last = true;
            } else if (reverse && pos < 1) {
                rw = rh = 0, last = true;
            } else {
                const double q = double(std::min(w, h)) / m;
                rw = w < h ? int32_t(pos * q) : pos;
                rh = w < h ? pos : int32_t(pos * q);
                rw = std::max(rw, 1), rh = std::max(rh, 1);
            }
            const int32_t mx = (w - rw) / 2, my = (h - rh) / 2;
            const int32_t xs[] = {mx, mx, w - rw, w - rw, w - rw, mx, 0, 0, 0};
            const int32_t ys[] = {my, 0, 0, my, h - rh, h - rh, h - rh, my, 0};
            r = {xs[id - 61], ys[id - 61], rw, rh};
        }
        rects.push_back(r);
        if (last) return rects;
    }
}

// One piece of a frame: lines [from, from + srcCount) of the new or the
// old picture scaled to count lines at line at (rows, or columns).
struct Band {
    bool isNew;
    int32_t from, srcCount, at, count;
};

// The pieces of every TURNDOWN step (128-131) on extent d.
inline std::vector<std::vector<Band>> TurnDown(int32_t id, int32_t speed, int32_t d) {
    const bool fromFar = id == 129 || id == 131;
    const int32_t hh = d / 2, odd = d % 2, s = StepSize(speed, d, 60, 30, 120);
    std::vector<std::vector<Band>> steps;
    for (int32_t pos = s;; pos += s) {
        const bool last = pos >= d;
        if (last) pos = d;
        std::vector<Band> pieces;
        if (pos <= hh) {
            int32_t a = pos, b = hh - pos;
            if (hh < pos + s) a = hh, b = 0;
            const int32_t from = fromFar ? hh : 0;
            pieces.push_back({true, from, hh, fromFar ? d - a : 0, a});
            if (b > 0) pieces.push_back({false, from, hh, fromFar ? hh : a, b});
        } else {
            pieces.push_back({true, fromFar ? 0 : hh, hh + odd, fromFar ? d - pos + odd : hh, pos - hh});
        }
        if (last) pieces.push_back({true, 0, d, 0, d});
        steps.push_back(pieces);
        if (last) return steps;
    }
}

// The zoom rectangle of ZOOMIN and ZOOMOUT at pos; whole at the end.
inline Rect ZoomAt(int32_t pos, int32_t w, int32_t h) {
    const int32_t m = std::max(w, h);
    if (pos >= 2 * m) return {0, 0, w, h};
    const int32_t d = std::max(std::abs(pos - m), 1);
    int32_t zw = w < h ? int32_t(double(w) / double(h) * d + 1.0) : d;
    int32_t zh = w < h ? d : int32_t(double(h) / double(w) * d + 1.0);
    zw = std::max(zw, 1), zh = std::max(zh, 1);
    return {(w - zw) / 2, (h - zh) / 2, zw, zh};
}

}  // namespace scalemodel
