// A model of the transitions that move whole pictures or smear them: the
// gates, flows, slide, strange push and card. Each step is a list of
// operations in picture coordinates (copies of the new or the old picture,
// colour fills, clearing), which a canvas paints; a canvas keeps the colour
// and, for a layer's images, the coverage of every pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "layers/transition/scale_model.h"

namespace movemodel {

enum class Src { New, Old, Fill, Clear, Show };

struct Op {
    Src src;
    int32_t sx = 0, sy = 0, w = 0, h = 0, dx = 0, dy = 0;
    uint32_t colour = 0;        // Fill
    int comb = -1;              // source rows that pass: 1 odd (comb A), 0 even (comb B), -1 all
    bool copyCoverage = false;  // the coverage becomes the source's (a copied mask), else it is only set
};
using Steps = std::vector<std::vector<Op>>;

using scalemodel::StepSize;

// count whole rows (rows) or columns of a w x h picture from `from`, at `at`.
inline Op Lines(Src src, bool rows, int32_t from, int32_t count, int32_t at, int32_t w, int32_t h) {
    return rows ? Op{src, 0, from, w, count, 0, at} : Op{src, from, 0, count, h, at, 0};
}
inline Op Whole(Src src, int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) { return {src, 0, 0, w, h, x, y}; }
inline Op FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    Op op{Src::Fill, 0, 0, w, h, x, y};
    op.colour = colour;
    return op;
}

// HOPENGATE, HCLOSEGATE, VOPENGATE, VCLOSEGATE (74-77).
inline Steps Gates(int32_t id, int32_t speed, int32_t w, int32_t h) {
    const bool rows = id == 74 || id == 75, open = id == 74 || id == 76;
    const int32_t d = rows ? h : w, half = d / 2, rest = d - half;
    const int32_t s = StepSize(speed, d, 80, 30, 200);
    auto lines = [&](Src src, int32_t from, int32_t count, int32_t at) { return Lines(src, rows, from, count, at, w, h); };
    Steps steps;
    for (int32_t k = 1;; ++k) {
        bool last = false;
        if (open) {
            // The opening is [upper, lower); the old halves hang beyond it.
            int32_t upper = (d + 1) / 2 - k * s, lower = d / 2 + k * s;
            if (lower >= d || upper <= 0) upper = 0, lower = d, last = true;
            steps.push_back({lines(Src::Old, 0, half, upper - half), lines(Src::New, upper, s, upper),
                             lines(Src::New, lower - s, s, lower - s), lines(Src::Old, half, rest, lower)});
        } else {
            const int32_t top = k * s, bottom = d - k * s;
            last = bottom <= rest || top >= half;
            if (last) steps.push_back({lines(Src::New, 0, d, 0)});
            else steps.push_back({lines(Src::New, 0, half, top - half), lines(Src::New, half, rest, bottom)});
        }
        if (last) return steps;
    }
}

// HFLOWTOP, HFLOWBOTTOM, VFLOWLEFT, VFLOWRIGHT (70-73). layer: drawn into a
// layer's images (the mask is copied); else composed off screen and only
// the changed lines shown (Show). A hide ends with nothing drawn
// (Clear), or onto the output with the whole new picture.
inline Steps Flows(int32_t id, int32_t speed, int32_t w, int32_t h, bool reverse, bool layer, bool masked) {
    const bool rows = id == 70 || id == 71, fromEnd = id == 71 || id == 73;
    const int32_t d = rows ? h : w;
    const int32_t s = std::clamp(rows ? StepSize(speed, d, 50, 20, 120) : StepSize(speed, d, 30, 10, 80), 1, 30);
    auto lines = [&](Src src, int32_t from, int32_t count, int32_t at) {
        Op op = Lines(src, rows, from, count, at, w, h);
        op.copyCoverage = layer && src == Src::New;
        return op;
    };
    // Showing, HFLOWTOP/VFLOWLEFT start at the near edge and move on; a
    // hide runs them backwards. The others mirror this.
    int32_t pos = fromEnd != reverse ? d - s : s;
    Steps steps;
    for (;;) {
        bool last = false, erase = false;
        if (!reverse && !fromEnd && pos >= d) pos = d, last = true;
        if (!reverse && fromEnd && pos < 1) pos = 0, last = true;
        if (reverse && !fromEnd && pos <= s) pos = s, last = erase = true;
        if (reverse && fromEnd && pos >= d - s) pos = d - s, last = erase = true;
        std::vector<Op> ops;
        if (erase) {
            ops.push_back(layer ? Op{Src::Clear} : lines(Src::New, 0, d, 0));
        } else {
            const int32_t band = fromEnd ? pos : pos - s;
            if (!layer && masked)
                ops.push_back(!fromEnd && rows ? lines(Src::Old, band, d - band, band) : lines(Src::Old, 0, d, 0));
            ops.push_back(lines(Src::New, band, s, band));
            const int32_t first = fromEnd ? 0 : pos, end = fromEnd ? pos : d;
            if (pos - 1 >= 0 && pos - 1 < d)
                for (int32_t i = std::max(first, 0); i < std::min(end, d); ++i) ops.push_back(lines(Src::New, pos - 1, 1, i));
            if (!layer) {
                Op show = fromEnd ? Lines(Src::Show, rows, 0, pos + s, 0, w, h)
                                  : Lines(Src::Show, rows, band, d - band, band, w, h);
                ops.push_back(show);
            }
        }
        steps.push_back(ops);
        if (last) return steps;
        const bool up = fromEnd == reverse;
        pos += up ? s : -s;
    }
}

// SLIDELEFT ... SLIDEBOTTOM (101-104) leaving `colour`.
inline Steps Slide(int32_t id, int32_t speed, int32_t w, int32_t h, uint32_t colour) {
    const bool across = id == 101 || id == 102;
    const int32_t d = across ? w : h;
    const int32_t s = std::clamp(StepSize(speed, d, 60, 30, 120), 1, 30);
    int32_t prevX = 0, prevY = 0;
    Steps steps;
    for (int32_t k = 1;; ++k) {
        int32_t pos = k * s;
        if (pos >= 2 * d) {
            steps.push_back({Whole(Src::New, w, h)});
            return steps;
        }
        const bool first = pos <= d;
        int32_t x = 0, y = 0;
        if (id == 101) x = first ? pos : 2 * w - pos;
        if (id == 102) x = first ? -pos : pos - 2 * w;
        if (id == 103) y = first ? pos : 2 * h - pos;
        if (id == 104) y = first ? -pos : pos - 2 * h;
        std::vector<Op> ops;
        if (first) {
            if (id == 101) ops.push_back(FillRect(prevX, prevY, s, h, colour));
            if (id == 102) ops.push_back(FillRect(w - pos, 0, s, h, colour));
            if (id == 103) ops.push_back(FillRect(prevX, prevY, w, s, colour));
            if (id == 104) ops.push_back(FillRect(0, h - pos, w, s, colour));
            if (d - pos >= 1) ops.push_back(Whole(Src::Old, w, h, x, y));
        } else {
            // Passing the middle clears what the old picture still covered.
            const int32_t left = d - (pos - s);
            if (left > 0) {
                if (id == 101) ops.push_back(FillRect(d - left, 0, left, h, colour));
                if (id == 102) ops.push_back(FillRect(0, 0, left, h, colour));
                if (id == 103) ops.push_back(FillRect(0, d - left, w, left, colour));
                if (id == 104) ops.push_back(FillRect(0, 0, w, left, colour));
            }
            if (pos - d >= 1) ops.push_back(Whole(Src::New, w, h, x, y));
        }
        steps.push_back(ops);
        prevX = x, prevY = y;
    }
}

// HSTRANGEPUSH, VSTRANGEPUSH (99, 100). layer: the coverage starts empty
// every step; else, masked, from the old picture.
inline Steps StrangePush(int32_t id, int32_t speed, int32_t w, int32_t h, bool reverse, bool layer, bool masked) {
    const bool across = id == 99;
    const int32_t d = across ? w : h;
    int32_t s = StepSize(speed, d, 60, 30, 120);
    s += s % 2;
    int32_t pos = reverse ? d - s : s;
    Steps steps;
    for (;;) {
        bool last = false;
        if (!reverse && pos >= d) pos = d, last = true;
        if (reverse && pos < 1) pos = 0, last = true;
        std::vector<Op> ops;
        if (layer) ops.push_back({Src::Clear});
        else if (masked) ops.push_back(Whole(Src::Old, w, h));
        Op a = across ? Op{Src::New, w - pos, 0, pos, h, 0, 0} : Op{Src::New, 0, h - pos, w, pos, 0, 0};
        Op b = across ? Op{Src::New, 0, 0, pos, h, w - pos, 0} : Op{Src::New, 0, 0, w, pos, 0, h - pos};
        a.comb = 1;
        b.comb = 0;
        ops.push_back(a);
        ops.push_back(b);
        steps.push_back(ops);
        if (last) return steps;
        pos += reverse ? -s : s;
    }
}

// CARDTOP, CARDBOTTOM (111, 112).
inline Steps Card(int32_t id, int32_t speed, int32_t w, int32_t h) {
    const int32_t s = std::clamp(StepSize(speed, std::max(w, h), 60, 30, 120), 1, 30);
    const bool top = id == 111;
    const Src one = top ? Src::New : Src::Old, two = top ? Src::Old : Src::New;
    Steps steps;
    for (int32_t k = 1;; ++k) {
        const int32_t pos = std::min(k * s, h);
        const bool firstHalf = pos < h / 2;
        const int32_t p = firstHalf ? pos : h - pos;
        if (firstHalf == top)
            steps.push_back({{one, 0, p, w, p, 0, 0}, {two, 0, 0, w, h - p, 0, p}});
        else
            steps.push_back({{one, 0, p, w, h - p, 0, 0}, {two, 0, h - 2 * p, w, p, 0, h - p}});
        if (pos == h) return steps;
    }
}

// Every id of these families with its own reverse flag, layer and mask rules.
inline Steps Model(int32_t id, int32_t speed, int32_t w, int32_t h, bool reverse, bool layer, bool masked,
                   uint32_t colour) {
    if (id >= 70 && id <= 73) return Flows(id, speed, w, h, reverse, layer, masked);
    if (id >= 74 && id <= 77) return Gates(id, speed, w, h);
    if (id == 99 || id == 100) return StrangePush(id, speed, w, h, reverse, layer, masked);
    if (id >= 101 && id <= 104) return Slide(id, speed, w, h, colour);
    return Card(id, speed, w, h);
}

inline std::vector<int32_t> AllIds() { return {70, 71, 72, 73, 74, 75, 76, 77, 99, 100, 101, 102, 103, 104, 111, 112}; }
inline bool WholePicture(int32_t id) { return (id >= 74 && id <= 77) || (id >= 101 && id <= 104) || id >= 111; }

using Colour = std::function<uint32_t(int32_t, int32_t)>;
using Visible = std::function<bool(int32_t, int32_t)>;

// A w x h picture being drawn: the work picture and what was shown of it,
// kept only inside the view (the part a display shows).
struct Canvas {
    int32_t w, h;
    int32_t vx, vy, vw, vh;
    std::vector<uint32_t> colour, shown;
    std::vector<uint8_t> covered;
    Canvas(int32_t width, int32_t height, int32_t viewX, int32_t viewY, int32_t viewW, int32_t viewH,
           const Colour& start, const Visible& coveredAtStart)
        : w(width), h(height), vx(viewX), vy(viewY), vw(viewW), vh(viewH), colour(size_t(w * h)),
          covered(size_t(w * h)) {
        ForEach(0, 0, w, h, [&](int32_t x, int32_t y, size_t i) {
            colour[i] = start(x, y);
            covered[i] = coveredAtStart(x, y);
        });
        shown = colour;
    }
    // One step: its operations, then what it shows (all of it when it
    // names nothing).
    void Step(const std::vector<Op>& ops, const Colour& fresh, const Colour& old, const Visible& visible) {
        bool showed = false;
        for (const Op& op : ops) {
            if (op.src == Src::Show) {
                ForEach(op.dx, op.dy, op.w, op.h, [&](int32_t, int32_t, size_t i) { shown[i] = colour[i]; });
                showed = true;
            } else {
                Paint(op, fresh, old, visible);
            }
        }
        if (!showed) shown = colour;
    }

private:
    template <typename Body>
    void ForEach(int32_t x, int32_t y, int32_t rw, int32_t rh, Body body) {
        const int32_t y0 = std::max({y, vy, 0}), y1 = std::min({y + rh, vy + vh, h});
        const int32_t x0 = std::max({x, vx, 0}), x1 = std::min({x + rw, vx + vw, w});
        for (int32_t j = y0; j < y1; ++j)
            for (int32_t i = x0; i < x1; ++i) body(i, j, size_t(j * w + i));
    }
    void Paint(const Op& op, const Colour& fresh, const Colour& old, const Visible& visible) {
        if (op.src == Src::Clear) {
            std::fill(covered.begin(), covered.end(), 0);
            return;
        }
        if (op.src == Src::Fill) {
            ForEach(op.dx, op.dy, op.w, op.h, [&](int32_t, int32_t, size_t i) { colour[i] = op.colour, covered[i] = 1; });
            return;
        }
        const bool isNew = op.src == Src::New;
        ForEach(op.dx, op.dy, op.w, op.h, [&](int32_t x, int32_t y, size_t at) {
            const int32_t sx = x - op.dx + op.sx, sy = y - op.dy + op.sy;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) return;
            const bool pass = (op.comb < 0 || sy % 2 == op.comb) && (!isNew || visible(sx, sy));
            if (op.copyCoverage) {
                covered[at] = pass;
                colour[at] = fresh(sx, sy);
            } else if (pass) {
                covered[at] = 1;
                colour[at] = isNew ? fresh(sx, sy) : old(sx, sy);
            }
        });
    }
};

}  // namespace movemodel
