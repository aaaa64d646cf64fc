// A model of the scaling effects: the rectangle each step of STRETCH and
// ZOOM draws the new picture into, and the nearest-neighbour rule that
// picks the source pixel of a scaled picture (16.16 column steps, a
// single-precision row accumulator).
#pragma once

#include <algorithm>
#include <cstdint>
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

}  // namespace scalemodel
