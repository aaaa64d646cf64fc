#include "pixel/kernels/thick_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// trunc(width / f) as a run length, range-checked before the conversion.
int64_t RunLength(int32_t width, double f) {
    const double n = std::trunc(double(width) / f);
    return static_cast<int64_t>(std::clamp(n, -4294967296.0, 4294967296.0));
}

}  // namespace

void DrawThickLine(vcPlotContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t adx = std::llabs(int64_t(x2) - x1), ady = std::llabs(int64_t(y2) - y1);
    const double theta = std::atan2(double(ady), double(adx));
    // Steep lines walk y and put their runs along x; the others the reverse.
    // Below, a is the walked (major) coordinate and b the other one.
    const bool steep = adx < ady;
    int64_t n = steep ? RunLength(c->lineWidth, std::sin(theta)) : RunLength(c->lineWidth, std::cos(theta));
    if (n == 0 || (adx == 0 && ady == 0)) n = 1;
    const int64_t o = -(n / 2);
    int64_t a0 = steep ? y1 : x1, b0 = steep ? x1 : y1;
    int64_t a1 = steep ? y2 : x2, b1 = steep ? x2 : y2;
    if (a1 < a0) {  // start at the end with the smaller major coordinate
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int64_t da = a1 - a0, db = std::llabs(b1 - b0);
    const int64_t bStep = b1 - b0 < 1 ? -1 : 1;

    // Only the steps that can reach the target are walked. After k steps
    // Bresenham has moved b m_k = floor((2k db + da) / (2 da)) times (db <= da,
    // so the quotient grows by at most one a step) and its error is
    // e_0 + 2k db - 2 m_k da; 128-bit because 2k db can pass 2^63.
    const int64_t limit = steep ? c->height : c->width;
    const int64_t first = std::max<int64_t>(a0, 0), last = std::min<int64_t>(a1, limit - 1);
    if (first > last) return;
    const __int128 k = first - a0;
    const __int128 m = da ? (2 * k * db + da) / (2 * __int128(da)) : 0;
    int64_t b = static_cast<int64_t>(b0 + bStep * m);
    int64_t e = static_cast<int64_t>(2 * __int128(db) - da + 2 * k * db - 2 * m * da);
    const int64_t across = steep ? c->width : c->height;
    for (int64_t a = first; a <= last; ++a) {
        // The run across the line, cut to the target (PlotPixel would refuse
        // the rest one by one).
        const int64_t from = std::max<int64_t>(b + o, 0), to = std::min<int64_t>(b + o + n - 1, across - 1);
        for (int64_t p = from; p <= to; ++p)
            steep ? plot_detail::Plot(c, p, a) : plot_detail::Plot(c, a, p);
        if (e < 0) {
            e += 2 * db;
        } else {
            b += bStep;
            e += 2 * (db - da);
        }
    }
}
