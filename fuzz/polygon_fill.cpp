// Fills random polygons into a mask and flood-fills the picture the mask
// makes from random points. Every buffer has exactly its size, so a write
// outside hits AddressSanitizer; the flood fill must fill exactly the
// 4-connected region of non-border pixels around its start (no pixel holds
// the fill value before). Input: width byte, height byte, four area bytes,
// then {x, y} pairs of little-endian int32.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "pixel/kernels/flood_fill.h"
#include "pixel/kernels/polygon_fill.h"

namespace {

// The region the fill must reach: breadth-first over non-border pixels.
template <typename P>
std::vector<bool> Region(const std::vector<P>& px, int w, int left, int top, int aw, int ah, int x, int y, P border) {
    std::vector<bool> in(px.size(), false);
    if (x < left || x >= left + aw || y < top || y >= top + ah || px[size_t(y * w + x)] == border) return in;
    std::vector<int> todo = {y * w + x};
    in[size_t(y * w + x)] = true;
    while (!todo.empty()) {
        int i = todo.back();
        todo.pop_back();
        const int cx = i % w, cy = i / w;
        const int next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& n : next) {
            if (n[0] < left || n[0] >= left + aw || n[1] < top || n[1] >= top + ah) continue;
            const size_t k = size_t(n[1] * w + n[0]);
            if (in[k] || px[k] == border) continue;
            in[k] = true;
            todo.push_back(int(k));
        }
    }
    return in;
}

template <typename P>
void FloodAndCompare(const std::vector<uint8_t>& mask, int rowSize, int w, int h, int left, int top, int aw, int ah,
                     int32_t x, int32_t y) {
    const P border = 0x0700, fill = 0x0042;
    std::vector<P> px(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            px[size_t(j * w + i)] = (mask[size_t(j * rowSize + i / 8)] >> (7 - i % 8)) & 1 ? border : P(i & 3);
    const std::vector<bool> want = Region(px, w, left, top, aw, ah, x, y, border);
    vcFloodFillJob job{px.data(), aw, ah, w, border, fill, left, top};
    int rc = sizeof(P) == 4 ? FloodFill32(&job, x, y, 0xFFFFFFFF) : FloodFill16(&job, x, y);
    Check(rc == 0);
    for (size_t k = 0; k < px.size(); ++k) Check((px[k] == fill) == want[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int w = 1 + data[0] % 64, h = 1 + data[1] % 64;
    const int left = data[2] % w, top = data[3] % h;
    const int aw = 1 + data[4] % (w - left), ah = 1 + data[5] % (h - top);
    const size_t count = std::min<size_t>((size - 6) / 8, 64);
    std::vector<int32_t> points(count * 2);
    if (count) std::memcpy(points.data(), data + 6, count * 8);

    const int rowSize = (w + 15) / 16 * 2;
    std::vector<uint8_t> mask(size_t(rowSize) * h, 0);
    std::vector<int32_t> scratch(count);
    FillPolygonScanline(mask.data(), rowSize, w, h, scratch.data(), points.data(), int32_t(count));
    for (int j = 0; j < h; ++j)  // bits past the width stay clear
        for (int i = w; i < rowSize * 8; ++i) Check(!((mask[size_t(j * rowSize + i / 8)] >> (7 - i % 8)) & 1));

    for (size_t i = 0; i < count && i < 4; ++i) {
        const int32_t px = points[2 * i], py = points[2 * i + 1];
        FloodAndCompare<uint32_t>(mask, rowSize, w, h, left, top, aw, ah, px, py);  // raw, often outside
        FloodAndCompare<uint16_t>(mask, rowSize, w, h, left, top, aw, ah, int32_t(uint32_t(px) % uint32_t(w)),
                                  int32_t(uint32_t(py) % uint32_t(h)));
    }
    return 0;
}
