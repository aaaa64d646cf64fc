// A model of the scaling effects: the rectangle each step of STRETCH and
// ZOOM draws the new picture into, the pieces of TURNDOWN, the zoom
// rectangle of ZOOMIN and ZOOMOUT, the bands of CRUSH and FLIP COIN, the
// whole frames of those whole-picture effects, and the nearest-neighbour
// rule that picks the source pixel of a scaled picture (16.16 column steps,
// a single-precision row accumulator).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

// 0xRRGGBB of a picture's pixel (x, y).
using Picture = std::function<uint32_t(int32_t, int32_t)>;
// w x h 0xRRGGBB words, row by row.
using Frame = std::vector<uint32_t>;

// Paints the whole picture scaled into r (cut at the frame's edges).
inline void PutScaled(Frame& f, int32_t w, int32_t h, const Rect& r, const Picture& picture) {
    if (r.w < 1 || r.h < 1) return;
    const auto cols = Columns(w, r.w), rows = Rows(h, r.h);
    for (int32_t y = 0; y < r.h; ++y)
        for (int32_t x = 0; x < r.w; ++x)
            if (r.x + x >= 0 && r.y + y >= 0 && r.x + x < w && r.y + y < h)
                f[size_t((r.y + y) * w + r.x + x)] = picture(cols[size_t(x)], rows[size_t(y)]) & 0xFFFFFF;
}

inline void Fill(Frame& f, int32_t w, int32_t h, int32_t x, int32_t y, int32_t fw, int32_t fh, uint32_t colour) {
    for (int32_t j = std::max(y, 0); j < std::min(y + fh, h); ++j)
        for (int32_t i = std::max(x, 0); i < std::min(x + fw, w); ++i) f[size_t(j * w + i)] = colour;
}

// Hands every frame of a whole-picture effect (118-131) on w x h pictures
// that start as the old one to visit, in order; colour is ZOOMIN's and FLIP
// COIN's 0xRRGGBB.
inline void ForEachWholeFrame(int32_t id, int32_t speed, int32_t w, int32_t h, uint32_t colour,
                              const Picture& oldPicture, const Picture& newPicture,
                              const std::function<void(const Frame&)>& visit) {
    Frame f(size_t(w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f[size_t(y * w + x)] = oldPicture(x, y) & 0xFFFFFF;
    if (id >= 128) {
        const bool rows = id <= 129;
        for (const std::vector<Band>& pieces : TurnDown(id, speed, rows ? h : w)) {
            for (const Band& b : pieces) {
                const std::vector<int32_t> pick = rows ? Rows(b.srcCount, b.count) : Columns(b.srcCount, b.count);
                for (int32_t j = 0; j < b.count && b.at + j < (rows ? h : w); ++j)
                    for (int32_t i = 0; i < (rows ? w : h); ++i) {
                        const int32_t line = b.from + pick[size_t(j)];
                        const int32_t x = rows ? i : b.at + j, y = rows ? b.at + j : i;
                        const Picture& p = b.isNew ? newPicture : oldPicture;
                        f[size_t(y * w + x)] = p(rows ? i : line, rows ? line : i) & 0xFFFFFF;
                    }
            }
            visit(f);
        }
        return;
    }
    if (id >= 124) {
        const bool rows = id <= 125;
        const int32_t e = rows ? h : w, s = StepSize(speed, e, 60, 30, 120);
        Rect prev{0, 0, w, h};
        for (int32_t k = 1; (k - 1) * s < 2 * e; ++k) {
            const int32_t d = k * s, band = std::min(std::max(std::abs(d - e), 1), e);
            Rect r{0, 0, w, h};
            if (id == 124) r = {0, (h - band) / 2, w, band};
            if (id == 125) r = {0, h - band, w, band};
            if (id == 126) r = {(w - band) / 2, 0, band, h};
            if (id == 127) r = {w - band, 0, band, h};
            if (d <= e) {
                if (id == 124) {
                    Fill(f, w, h, prev.x, prev.y, prev.w, r.y - prev.y + 1, colour);
                    Fill(f, w, h, prev.x, r.y + band - 1, prev.w, prev.y + prev.h + 1 - (r.y + band), colour);
                }
                if (id == 125) Fill(f, w, h, 0, prev.y, prev.w, prev.h - band, colour);
                if (id == 126) {
                    Fill(f, w, h, prev.x, prev.y, r.x - prev.x + 1, prev.h, colour);
                    Fill(f, w, h, r.x + band - 1, prev.y, prev.x + prev.w + 1 - (r.x + band), prev.h, colour);
                }
                if (id == 127) Fill(f, w, h, prev.x, 0, prev.w - band, prev.h, colour);
                prev = r;
            }
            PutScaled(f, w, h, r, d <= e ? oldPicture : newPicture);
            visit(f);
        }
        return;
    }
    if (id >= 120) {
        const int32_t e = id <= 121 ? w : h, s = StepSize(speed, e, 60, 30, 120);
        for (int32_t k = 1; (k - 1) * s < e; ++k) {
            const int32_t d = k * s, n = std::min(d, e), o = std::max(e - d, 0);
            Rect fresh{}, old{};
            if (id == 120) fresh = {0, 0, n, h}, old = {d, 0, o, h};
            if (id == 121) fresh = {o, 0, n, h}, old = {0, 0, o, h};
            if (id == 122) fresh = {0, 0, w, n}, old = {0, d, w, o};
            if (id == 123) fresh = {0, o, w, n}, old = {0, 0, w, o};
            PutScaled(f, w, h, fresh, newPicture);
            PutScaled(f, w, h, old, oldPicture);
            visit(f);
        }
        return;
    }
    const int32_t m = std::max(w, h), s = StepSize(speed, m, 60, 30, 120);
    Rect prev{0, 0, w, h};
    for (int32_t k = 1; (k - 1) * s < 2 * m; ++k) {
        const int32_t pos = std::min(k * s, 2 * m);
        const Rect z = ZoomAt(pos, w, h);
        const Picture& source = pos > m ? newPicture : oldPicture;
        if (id == 119) {
            const auto cols = Columns(z.w, w), rows = Rows(z.h, h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    f[size_t(y * w + x)] = source(z.x + cols[size_t(x)], z.y + rows[size_t(y)]) & 0xFFFFFF;
        } else {
            PutScaled(f, w, h, z, source);
            if (pos <= m) {
                Fill(f, w, h, prev.x, prev.y, z.x - prev.x + 1, prev.h, colour);
                Fill(f, w, h, prev.x, prev.y, prev.w, z.y - prev.y + 1, colour);
                Fill(f, w, h, z.x + z.w - 1, prev.y, prev.x + prev.w + 1 - z.x - z.w, prev.h, colour);
                Fill(f, w, h, prev.x, z.y + z.h - 1, prev.w, prev.y + prev.h + 1 - z.y - z.h, colour);
                prev = z;
            }
        }
        visit(f);
    }
}

// The frames of ForEachWholeFrame, for small pictures.
inline std::vector<Frame> WholeFrames(int32_t id, int32_t speed, int32_t w, int32_t h, uint32_t colour,
                                      const Picture& oldPicture, const Picture& newPicture) {
    std::vector<Frame> frames;
    ForEachWholeFrame(id, speed, w, h, colour, oldPicture, newPicture, [&](const Frame& f) { frames.push_back(f); });
    return frames;
}

}  // namespace scalemodel
