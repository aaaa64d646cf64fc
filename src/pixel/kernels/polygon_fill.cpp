#include "pixel/kernels/polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel/kernels/pixel_work.h"

namespace {

// Sets bits a..b of a row (the first pixel in the top bit), cut to
// 0..width-1: whole bytes at once between the partial ones at the ends.
void SetBits(uint8_t* row, int64_t a, int64_t b, int64_t width) {
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, width - 1);
    if (a > b) return;
    const int64_t first = a >> 3, last = b >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (a & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (b & 7)));
    if (first == last) {
        row[first] |= static_cast<uint8_t>(head & tail);
        return;
    }
    row[first] |= head;
    if (last > first + 1) std::memset(row + first + 1, 0xFF, size_t(last - first - 1));
    row[last] |= tail;
}

}  // namespace

void FillPolygonScanline(uint8_t* mask, int32_t maskRowSize, int32_t maskWidth, int32_t maskHeight,
                         int32_t* scratch, const int32_t* points, int32_t count) {
    if (count < 1 || maskWidth < 1 || maskHeight < 1) return;
    int64_t minY = points[1], maxY = points[1];
    for (int32_t i = 1; i < count; ++i) {
        minY = std::min<int64_t>(minY, points[2 * i + 1]);
        maxY = std::max<int64_t>(maxY, points[2 * i + 1]);
    }
    const int64_t firstRow = std::max<int64_t>(minY, 0), lastRow = std::min<int64_t>(maxY, maskHeight - 1);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* p = points + 2 * (i == 0 ? count - 1 : i - 1);
            const int32_t* q = points + 2 * i;
            if (p[1] == q[1]) continue;  // horizontal edge
            const int32_t* top = p[1] < q[1] ? p : q;
            const int32_t* bottom = p[1] < q[1] ? q : p;
            const bool crosses = (top[1] <= y && y < bottom[1]) || (y == maxY && top[1] < maxY && bottom[1] == maxY);
            if (!crosses) continue;
            // The product is exact (128-bit: both factors can pass 2^32), the
            // quotient single precision and the additions double precision.
            const float q32 = static_cast<float>(__int128(int64_t(bottom[0]) - top[0]) * (y - top[1])) /
                              static_cast<float>(int64_t(bottom[1]) - top[1]);
            const double x = double(q32) + 0.5 + double(top[0]);
            // Crossings beyond the mask are cut to one column outside it:
            // order and pairing stay, and the conversion is always in range.
            const double cut = std::clamp(std::trunc(x), -1.0, double(maskWidth));
            // Insertion sort, equal values keeping their order.
            int32_t k = n++;
            const int32_t v = static_cast<int32_t>(cut);
            while (k > 0 && scratch[k - 1] > v) {
                scratch[k] = scratch[k - 1];
                --k;
            }
            scratch[k] = v;
        }
        uint8_t* row = pixel_work::ByteAt(mask, maskRowSize, 0, y);
        for (int32_t k = 0; k + 1 < n; k += 2) SetBits(row, scratch[k], scratch[k + 1], maskWidth);
    }
}
