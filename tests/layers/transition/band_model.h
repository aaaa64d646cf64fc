// A model of the band effects' geometry (lines, curtains, blinds, bars,
// quarters, puzzle, spiral, swiss, quad-rectangle, split, up-and-down): the
// pieces of the new picture each step uncovers on a w x h picture, in
// picture coordinates. Pieces may stick out of the picture (clip them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace bandmodel {

// Parts of a step may overlap, stick out of the picture or have zero width or height; clipped
// loops such as Coverage's then draw nothing for them.
struct Piece {
    int32_t x, y, w, h;
};
using StepPieces = std::vector<std::vector<Piece>>;

// The speeds -1, -2 and -3 pick a divisor of the extent, and other values are taken as pixels. The
// result is at least 1, or the loops built on it would not advance: extent 100 at -1 with normal
// 140 gives 0, so 1.
inline int32_t StepSize(int32_t speed, int32_t extent, int32_t normal, int32_t fast, int32_t slow) {
    const int32_t divisor = speed == -1 ? normal : speed == -2 ? fast : speed == -3 ? slow : 0;
    const int32_t s = divisor ? extent / divisor : speed;
    return s > 0 ? s : 1;
}

// Whole rows (rows) or whole columns first .. first + count - 1.
inline Piece Lines(bool rows, int32_t first, int32_t count, int32_t w, int32_t h) {
    return rows ? Piece{0, first, w, count} : Piece{first, 0, count, h};
}

// Takes no speed, since these effects go line by line at any setting. 34 and 35 draw two lines a
// step, 36 and 37 one.
inline StepPieces LineEffect(int32_t id, int32_t w, int32_t h) {
    const bool rows = id == 35 || id == 36, paired = id == 34 || id == 35;
    const int32_t e = rows ? h : w;
    StepPieces steps;
    if (!paired) {
        // Even lines down, odd lines up; e + 1 steps.
        for (int32_t k = 0; k <= e; ++k) {
            int32_t line = 2 * k;
            if (line >= e) {
                const int32_t t = std::max(2 * e - 2 * k, 0);
                line = std::min(t % 2 ? t : t + 1, e - 1);
            }
            steps.push_back({Lines(rows, line, 1, w, h)});
        }
        return steps;
    }
    // The last odd line below e, where the backward line of each pair starts. For e = 5 the pairs
    // are 0 and 3, 2 and 1, 4 and 0, then 4 and 0 again: the clamps hold both lines inside while
    // the closing step is added.
    const int32_t lastOdd = e % 2 == 0 ? e - 1 : e - 2;
    for (int32_t k = 0;; ++k) {
        const bool last = 2 * k >= e;
        const int32_t f = last ? e - 1 : 2 * k, b = std::max(lastOdd - 2 * k, 0);
        steps.push_back({Lines(rows, f, 1, w, h), Lines(rows, b, 1, w, h)});
        if (last) return steps;
    }
}

// Two bands of s + 1 lines move apart from the middle (24, 26) or inwards from the edges (25, 27),
// by s + 1 lines a step so that they leave no gaps.
inline StepPieces Curtain(int32_t id, int32_t speed, int32_t w, int32_t h) {
    const bool rows = id >= 26, open = id == 24 || id == 26;
    const int32_t e = rows ? h : w, half = e / 2;
    int32_t s = StepSize(speed, e, 140, 60, 320);
    // The two directions limit a big step differently: opening caps it at a quarter of the extent,
    // closing falls back to 1. With e = 100, speed 1000 opens with 25 in two steps, while speed
    // 200 closes with 1.
    if (open) s = std::min(s, e / 4);
    else if (s > half) s = 1;
    StepPieces steps;
    for (int32_t k = 0;; ++k) {
        int32_t a = open ? half - 1 + k * (s + 1) : k * (s + 1);  // the band from a on
        int32_t b = open ? half - k * (s + 1) : e - 1 - k * (s + 1);  // the band ending at b
        bool last = false;
        // The last band is pulled back to end on the last line. For e = 100 and s = 1, a runs 49,
        // 51, ..., 97, and 99 becomes 98, giving 26 steps.
        if (open && a >= e - 1 - s) {
            a = e - 1 - s;
            last = true;
        }
        if (open && b < s) b = s;
        if (!open && a >= half) {
            a = half;
            last = true;
        }
        steps.push_back({Lines(rows, a, s + 1, w, h), Lines(rows, b - s, s + 1, w, h)});
        if (last) return steps;
    }
}

// Stripes are 8, 16, 32, 64 or 128 lines for 14 to 18 (rows) and again for 19 to 23 (columns). The
// step is at most half a stripe, so there are at least two steps.
inline StepPieces Blinds(int32_t id, int32_t speed, int32_t w, int32_t h) {
    const bool rows = id <= 18;
    const int32_t period = 8 << (rows ? id - 14 : id - 19);
    const int32_t n = (rows ? h : w) / period;
    const int32_t s = std::max(std::min(StepSize(speed, period, 8, 3, 20), period / 2), 1);
    StepPieces steps;
    for (int32_t front = s;; front += s) {
        const bool last = front >= period;
        const int32_t f = last ? period : front;
        std::vector<Piece> pieces;
        // Runs to n inclusive to cover the partial stripe at the end: 100 rows in stripes of 8
        // give n = 12 and 13 stripes. If the extent divides evenly, the extra one lies outside.
        for (int32_t i = 0; i <= n; ++i) pieces.push_back(Lines(rows, i * period + f - s, s, w, h));
        steps.push_back(pieces);
        if (last) return steps;
    }
}

// One counter drives two phases in cells of 16: up to 8, upright bars widen to at most 9 columns;
// after that, level bars thicken until 23 - 7 = 16 rows fill the cell. With s = 1 it runs 0, 2,
// ..., 22, 23, which is 13 steps.
inline StepPieces Bars(int32_t speed, int32_t w, int32_t h) {
    const int32_t s = std::min(StepSize(speed, 16, 16, 8, 40), 8);
    StepPieces steps;
    for (int32_t c = 0;; c += s + 1) {
        const bool last = c > 22;
        const int32_t counter = last ? 23 : c;
        std::vector<Piece> pieces;
        if (counter <= 8) {
            for (int32_t j = 0; j < w / 16; ++j) pieces.push_back({16 * j, 0, counter + 1, h});
            // Columns right of the last full cell appear whole from the first step; for w = 40
            // these are 32 to 39. The level phase treats the rows at the bottom likewise.
            pieces.push_back({w / 16 * 16, 0, w, h});
        } else {
            for (int32_t i = 0; i < h / 16; ++i) pieces.push_back({0, 16 * i, w, counter - 7});
            pieces.push_back({0, h / 16 * 16, w, h});
        }
        steps.push_back(pieces);
        if (last) return steps;
    }
}

inline StepPieces Quarters(int32_t speed, int32_t w, int32_t h) {
    const int32_t hw = w / 2, hh = h / 2;
    const int32_t s = std::min(StepSize(speed, w, 70, 30, 200), h / 4);
    // The position at which the lower left band ends on the last row. For h = 20 and s = 1 it is
    // 8, so that band covers rows 18 and 19.
    const int32_t end = h - 1 - hh - s;
    StepPieces steps;
    for (int32_t p = 0;; p += s + 1) {
        const bool last = p >= end;
        const int32_t pos = last ? end : p;
        std::vector<Piece> pieces{{0, pos, hw, s + 1}, {0, hh + pos, hw, s + 1}};
        // The right half mirrors the left: its bands start at the bottom of each half and rise as
        // pos grows.
        pieces.push_back({hw, h - pos - hh - 1 - s, hw, s + 1});
        pieces.push_back({hw, h - 1 - pos - s, hw, s + 1});
        if (w % 2) {
            // The odd last column goes with the right half.
            pieces.push_back({2 * hw, h - pos - hh - 1 - s, 1, s + 1});
            pieces.push_back({2 * hw, h - 1 - pos - s, 1, s + 1});
        }
        steps.push_back(pieces);
        if (last) return steps;
    }
}

// The tile order of a puzzle of count tiles, from drand48 as it stands.
inline std::vector<int32_t> PuzzleOrder(int32_t count) {
    // -1 marks a place not yet filled, so it never matches a tile number.
    std::vector<int32_t> order(size_t(count), -1);
    auto taken = [&](int32_t k) { return std::find(order.begin(), order.end(), k) != order.end(); };
    for (int32_t i = 0; i < count; ++i) {
        // One draw for each tile. A taken number gives way to the nearest free one below, or
        // failing that to the first free one above, which must exist while places remain. With
        // count 3, draws of 1, 1, 1 give 1, 0, 2.
        const int32_t first = int32_t(drand48() * count);
        int32_t k = first;
        while (taken(k) && k > 0) --k;
        if (taken(k))
            for (k = first + 1; taken(k);) ++k;
        order[size_t(i)] = k;
    }
    return order;
}

inline int32_t PuzzleTile(int32_t speed, int32_t w) { return std::max(StepSize(speed, w, 20, 10, 30), 5); }

inline StepPieces Puzzle(int32_t speed, int32_t w, int32_t h) {
    // One more column and row than fit whole, to cover a remainder. When t divides the side they
    // lie outside, yet their steps still count: 40 wide in tiles of 5 gives 9 columns.
    const int32_t t = PuzzleTile(speed, w), cols = w / t + 1, rows = h / t + 1;
    StepPieces steps;
    for (int32_t tile : PuzzleOrder(cols * rows)) steps.push_back({{tile % cols * t, tile / cols * t, t, t}});
    return steps;
}

// Named speeds are fixed pixel counts here, not fractions of the picture; other values are held to
// 1..30, so 0 gives 1 and 40 gives 30.
inline int32_t SpiralStep(int32_t speed) {
    if (speed == -1) return 10;
    if (speed == -2) return 15;
    if (speed == -3) return 5;
    return std::clamp(speed, 1, 30);
}

// The spiral's twelve legs, each walked from its start to its end one
// speed at a time (a start past the end is clamped first), a tile a step.
inline StepPieces Spiral(int32_t speed, int32_t w, int32_t h) {
    // The legs share pos, colX and rowY, and each walk leaves pos at its end, from which later
    // legs take their place. The order of the statements below therefore matters.
    const int32_t s = SpiralStep(speed), cw = w / 7 + 1, rh = h / 6 + 1;
    StepPieces steps;
    int32_t colX = w - cw, rowY = 0;
    int32_t pos = 0;
    // Legs run down and right (forward) or up and left; a start already
    // past the end draws one tile there, then is clamped to the end.
    auto walk = [&](int32_t end, bool forward, auto tile) {
        for (;;) {
            // The tile is drawn before the end test, so the end position gets its own step: to 599
            // by 5, pos goes 0, 5, ..., 595, 599, which is 121 steps.
            steps.push_back({tile(pos)});
            if (pos == end) return;
            pos = forward ? std::min(pos + s, end) : std::max(pos - s, end);
        }
    };
    // x is captured by value because the returned lambda outlives the call it is a parameter of;
    // the same holds for y in across.
    auto down = [&](int32_t x) { return [&, x](int32_t p) { return Piece{x, p, cw, s}; }; };
    auto across = [&](int32_t y) { return [&, y](int32_t p) { return Piece{p, y, s, rh}; }; };
    walk(h - 1, true, down(colX));
    rowY = h - rh;
    pos = colX - s;
    walk(0, false, across(rowY));
    pos = rowY - s;
    walk(0, false, down(0));
    pos = cw;
    walk(w - cw, true, across(0));
    // pos is w - cw here, so the second ring's right column lies just inside the first's.
    colX = pos - cw;
    pos = rh;
    walk(h - rh, true, down(colX));
    rowY = pos - rh;
    pos = colX - s;
    walk(cw, false, across(rowY));
    colX = pos;
    pos = rowY - s;
    walk(rh, false, down(colX));
    rowY = pos;
    pos = 2 * cw;
    walk(w - 2 * cw, true, across(rowY));
    colX = pos - cw;
    pos = 2 * rh;
    walk(h - 2 * rh, true, down(colX));
    rowY = 3 * rh;
    pos = colX - s;
    walk(2 * cw, false, across(rowY));
    colX = pos;
    pos = rowY - s;
    walk(2 * rh, false, down(colX));
    rowY = pos;
    pos = 3 * cw;
    walk(w - 3 * cw, true, across(rowY));
    return steps;
}

// Blocks keep the picture's proportions: d along the longer side.
inline void Block(int32_t d, int32_t w, int32_t h, int32_t* bw, int32_t* bh) {
    const double r = double(std::min(w, h)) / double(std::max(w, h));
    // The shorter side is scaled and rounded up by the added 1: d = 10 on 400 x 300 gives 10 x 8,
    // and on a square the height becomes d + 1.
    const int32_t across = std::max(int32_t(d * r + 1.0), 1);
    *bw = std::max(w < h ? across : d, 1);
    *bh = std::max(w < h ? d : across, 1);
}

inline int32_t BlockStep(int32_t speed, int32_t w, int32_t h) {
    return std::clamp(StepSize(speed, std::max(w, h), 120, 60, 240), 1, 30);
}

// A block grows in each corner until pos reaches half the longer side, when the whole picture is
// drawn. 400 x 300 at speed 10 takes 19 growing steps and that one.
inline StepPieces Swiss(int32_t speed, int32_t w, int32_t h) {
    const int32_t s = BlockStep(speed, w, h), halfM = std::max(w, h) / 2;
    StepPieces steps;
    int32_t pw = 0, ph = 0;
    for (int32_t pos = s;; pos += s) {
        int32_t bw, bh;
        Block(pos, w, h, &bw, &bh);
        if (pos >= halfM) {
            steps.push_back({{0, 0, w, h}});
            return steps;
        }
        const int32_t dw = bw - pw, dh = bh - ph;
        // Two pieces a corner add just the growth since the last step. At first pw and ph are 0,
        // so some pieces coincide or are empty and four whole blocks appear.
        steps.push_back({{pw, 0, dw, bh},
                         {0, ph, bw, dh},
                         {0, h - bh, bw, dh},
                         {pw, h - ph, dw, ph},
                         {w - bw, h - bh, bw, dh},
                         {w - bw, h - ph, dw, ph},
                         {w - bw, 0, dw, bh},
                         {w - bw, ph, bw, dh}});
        pw = bw;
        ph = bh;
    }
}

// Two passes grow centred rectangles in diagonally opposite quarters, adding a ring a step. The
// second pass measures its size from base, the pos at which the first ended.
inline StepPieces QuadRect(int32_t speed, int32_t w, int32_t h) {
    const int32_t s = BlockStep(speed, w, h), m = std::max(w, h);
    const int32_t w2 = w / 2, h2 = h / 2, ow = w % 2, oh = h % 2;
    StepPieces steps;
    int32_t pw = 0, ph = 0, base = 0;
    bool second = false;
    for (int32_t pos = s;; pos += s) {
        int32_t rw, rh;
        Block(pos - base, w, h, &rw, &rh);
        const bool fills = rw >= w2;
        if (fills) {
            rw = w2;
            rh = h2;
        }
        // Half the growth on each side plus 1, so that rounding leaves no gap between rings.
        const int32_t dw = (rw - pw) / 2 + 1, dh = (rh - ph) / 2 + 1;
        // First pass: top-left and bottom-right; second: top-right, bottom-left.
        const int32_t x0 = (fills ? 0 : (w2 - rw) / 2) + (second ? w2 : 0), y0 = fills ? 0 : (h2 - rh) / 2;
        const int32_t x1 = second ? x0 - w2 - ow : x0 + w2 + ow, y1 = y0 + h2 + oh;
        std::vector<Piece> pieces;
        for (auto [cx, cy] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
            pieces.push_back({cx, cy, dw, rh});
            pieces.push_back({cx + dw, cy, pw, dh});
            pieces.push_back({cx + rw - dw, cy, dw, rh});
            pieces.push_back({cx + dw, cy + rh - dh, pw, dh});
        }
        // Tested before pos < m, so a first step that already passes m still gets a second pass:
        // 40 x 20 with s = 30 takes two steps. The closing whole-picture piece covers what the
        // quarters miss on odd sizes.
        if (pos >= m / 2 && !second) {
            pw = ph = 0;
            base = pos;
            second = true;
        } else if (pos < m) {
            pw = rw;
            ph = rh;
        } else {
            pieces.push_back({0, 0, w, h});
            steps.push_back(pieces);
            return steps;
        }
        steps.push_back(pieces);
    }
}

// Each half opens from its own quarter line, one strip moving back and one forward. With 80
// columns and s = 30, low is 20, then -10, which ends it on the second step with the whole
// picture.
inline StepPieces Split(int32_t id, int32_t speed, int32_t w, int32_t h) {
    const bool columns = id == 108;
    const int32_t e = columns ? w : h, q = e / 4, half = e / 2, odd = e % 2;
    const int32_t s = BlockStep(speed, w, h);
    StepPieces steps;
    for (int32_t k = 1;; ++k) {
        int32_t low = q - (k - 1) * s;
        const int32_t high = std::min(q + (k - 1) * s, half);
        const bool last = low < 1;
        if (last) low = 0;
        std::vector<Piece> pieces;
        for (int32_t offset : {0, half + odd}) {
            pieces.push_back(Lines(!columns, low + offset, s, w, h));
            pieces.push_back(Lines(!columns, high + offset, s, w, h));
        }
        if (last) pieces.push_back({0, 0, w, h});
        steps.push_back(pieces);
        if (last) return steps;
    }
}

// Eight columns fill in four passes, one downwards and one upwards in each. pos / h is the pass,
// so h must not be 0; 300 rows at s = 30 take 40 steps and a closing full one.
inline StepPieces UpNDown(int32_t speed, int32_t w, int32_t h) {
    const int32_t s = std::clamp(StepSize(speed, std::max(w, h), 60, 30, 120), 1, 30), cw = w / 8 + 1;
    const int32_t down[4] = {0, 3, 4, 7}, up[4] = {1, 2, 5, 6};
    StepPieces steps;
    int32_t shownPass = 0;
    for (int32_t pos = 0;; pos += s) {
        const int32_t pass = pos / h, v = pos % h;
        if (pass >= 4) {
            steps.push_back({{0, 0, w, h}});
            return steps;
        }
        const int32_t xd = down[pass] * cw, xu = up[pass] * cw;
        std::vector<Piece> pieces;
        // A pass seldom starts exactly at v = 0. With h = 100 and s = 30, pos 120 starts pass 1 at
        // v = 20, and these extra strips cover the rows skipped at the columns' starting ends.
        if (pass > 0 && pass != shownPass) {
            shownPass = pass;
            pieces.push_back({xd, 0, cw, s + 2});
            pieces.push_back({xu, h - s - 1, cw, s + 2});
        }
        pieces.push_back({xd, v, cw, s + 2});
        pieces.push_back({xu, std::max(1, h - v - s) - 1, cw, s + 2});
        steps.push_back(pieces);
    }
}

// An id matched by no test falls through to UpNDown, so a new one needs its own branch. Puzzle
// draws from drand48, so callers seed before this and again before the real effect.
inline StepPieces Model(int32_t id, int32_t speed, int32_t w, int32_t h) {
    if (id >= 14 && id <= 23) return Blinds(id, speed, w, h);
    if (id >= 24 && id <= 27) return Curtain(id, speed, w, h);
    if (id == 28) return Bars(speed, w, h);
    if (id == 29) return Quarters(speed, w, h);
    if (id >= 34 && id <= 37) return LineEffect(id, w, h);
    if (id == 82) return Puzzle(speed, w, h);
    if (id == 105) return Spiral(speed, w, h);
    if (id == 106) return Swiss(speed, w, h);
    if (id == 107) return QuadRect(speed, w, h);
    if (id == 108 || id == 109) return Split(id, speed, w, h);
    return UpNDown(speed, w, h);
}

// Opening and closing curtains swap; the tests model a hide with the partner's steps.
inline int32_t ReversePartner(int32_t id) {
    if (id == 24 || id == 26) return id + 1;
    if (id == 25 || id == 27) return id - 1;
    return id;
}

inline std::vector<int32_t> BandIds() {
    std::vector<int32_t> ids;
    for (int32_t id = 14; id <= 29; ++id) ids.push_back(id);
    for (int32_t id = 34; id <= 37; ++id) ids.push_back(id);
    for (int32_t id : {82, 105, 106, 107, 108, 109, 110}) ids.push_back(id);
    return ids;
}

// What is covered after the first n steps: one byte a pixel.
inline std::vector<uint8_t> Coverage(const StepPieces& steps, size_t n, int32_t w, int32_t h) {
    // Coverage accumulates, so repeated pieces change nothing, and an n beyond the last step gives
    // the final state.
    std::vector<uint8_t> covered(size_t(w) * size_t(h), 0);
    for (size_t k = 0; k < n && k < steps.size(); ++k)
        for (const Piece& p : steps[k])
            for (int32_t y = std::max(p.y, 0); y < std::min(p.y + p.h, h); ++y)
                for (int32_t x = std::max(p.x, 0); x < std::min(p.x + p.w, w); ++x)
                    covered[size_t(y) * size_t(w) + size_t(x)] = 1;
    return covered;
}

}  // namespace bandmodel
