// The mapping half of the quantiser: the inverse colour map, filled one
// 4 x 8 x 4 block of histogram cells at a time where pixels reach, and the
// two ways of writing the index map.
#include <algorithm>
#include <climits>
#include <iterator>

#include "pixel/quantize/quantize_work.h"

namespace quantize_work {

namespace {

// Distances are weighted red x 2, green x 3, blue x 1 and squared; a step of
// one cell moves a centre by 8, 4 and 8 values.
constexpr int32_t kRedScale = 2, kGreenScale = 3, kBlueScale = 1;
constexpr int32_t kRedStep = 8 * kRedScale, kGreenStep = 4 * kGreenScale, kBlueStep = 8 * kBlueScale;
constexpr int32_t kBlockRed = 4, kBlockGreen = 8, kBlockBlue = 4;

// Squared weighted distances from value x to the nearest and the farthest
// point of [lo, hi].
void AxisDistances(int32_t x, int32_t lo, int32_t hi, int32_t scale, int32_t* nearest, int32_t* farthest) {
    const int32_t toLo = (x - lo) * scale, toHi = (x - hi) * scale;
    if (x < lo)
        *nearest = toLo * toLo;
    else if (x > hi)
        *nearest = toHi * toHi;
    else
        *nearest = 0;
    *farthest = std::max(toLo * toLo, toHi * toHi);
}

void FillInverseColorMap(Work* work, uint32_t r, uint32_t g, uint32_t b) {
    const ColorMap& map = *work->colorMap;
    const int32_t redBase = int32_t(r & ~3u), greenBase = int32_t(g & ~7u), blueBase = int32_t(b & ~3u);
    // Centres of the block's first and last cells, in 8-bit values.
    const int32_t redLo = redBase * 8 + 4, redHi = redLo + 24;
    const int32_t greenLo = greenBase * 4 + 2, greenHi = greenLo + 28;
    const int32_t blueLo = blueBase * 8 + 4, blueHi = blueLo + 24;

    // Candidates: entries that may be nearest to some point of the block.
    int32_t minDist[256], smallestMax = INT32_MAX;
    for (int32_t i = 0; i < map.count; ++i) {
        int32_t n0, f0, n1, f1, n2, f2;
        AxisDistances(map.red[i], redLo, redHi, kRedScale, &n0, &f0);
        AxisDistances(map.green[i], greenLo, greenHi, kGreenScale, &n1, &f1);
        AxisDistances(map.blue[i], blueLo, blueHi, kBlueScale, &n2, &f2);
        minDist[i] = n0 + n1 + n2;
        smallestMax = std::min(smallestMax, f0 + f1 + f2);
    }
    int32_t best[kBlockRed * kBlockGreen * kBlockBlue];
    int32_t bestDist[kBlockRed * kBlockGreen * kBlockBlue];
    std::fill(std::begin(bestDist), std::end(bestDist), INT32_MAX);
    std::fill(std::begin(best), std::end(best), 0);
    for (int32_t i = 0; i < map.count; ++i) {
        if (minDist[i] > smallestMax) continue;
        // Squared distances stepped incrementally through the block.
        int32_t inc0 = (redLo - map.red[i]) * kRedScale;
        int32_t inc1 = (greenLo - map.green[i]) * kGreenScale;
        int32_t inc2 = (blueLo - map.blue[i]) * kBlueScale;
        int32_t dist0 = inc0 * inc0 + inc1 * inc1 + inc2 * inc2;
        inc0 = inc0 * 2 * kRedStep + kRedStep * kRedStep;
        inc1 = inc1 * 2 * kGreenStep + kGreenStep * kGreenStep;
        inc2 = inc2 * 2 * kBlueStep + kBlueStep * kBlueStep;
        int32_t cell = 0;
        for (int32_t ir = 0; ir < kBlockRed; ++ir) {
            int32_t dist1 = dist0, x1 = inc1;
            for (int32_t ig = 0; ig < kBlockGreen; ++ig) {
                int32_t dist2 = dist1, x2 = inc2;
                for (int32_t ib = 0; ib < kBlockBlue; ++ib, ++cell) {
                    if (dist2 < bestDist[cell]) {  // the first of equal candidates stays
                        bestDist[cell] = dist2;
                        best[cell] = i;
                    }
                    dist2 += x2;
                    x2 += 2 * kBlueStep * kBlueStep;
                }
                dist1 += x1;
                x1 += 2 * kGreenStep * kGreenStep;
            }
            dist0 += inc0;
            inc0 += 2 * kRedStep * kRedStep;
        }
    }
    int32_t cell = 0;
    for (int32_t ir = 0; ir < kBlockRed; ++ir) {
        uint16_t* row = work->histogram[redBase + ir];
        for (int32_t ig = 0; ig < kBlockGreen; ++ig)
            for (int32_t ib = 0; ib < kBlockBlue; ++ib, ++cell)
                row[(greenBase + ig) * kBlueLevels + blueBase + ib] = uint16_t(best[cell] + 1);
    }
}

}  // namespace

uint16_t LookUpColor(Work* work, uint32_t r, uint32_t g, uint32_t b) {
    uint16_t* cell = &work->histogram[r][g * kBlueLevels + b];
    if (*cell == 0) FillInverseColorMap(work, r, g, b);
    return *cell;
}

void MapPixels(const vcQuantizeParams& params, Work* work, int32_t boxes, int32_t transparentRgb) {
    WithLayout(params.format, [&](auto layout) {
        const int32_t bytes = params.bytesPerPixel;
        uint8_t* out = params.indexMap;
        for (int64_t y = 0; y < params.height; ++y) {
            const uint8_t* p = RowOf(params, y);
            for (int32_t x = 0; x < params.width; ++x, p += bytes) {
                uint32_t r, g, b;
                ReadRGB<decltype(layout)::value>(p, &r, &g, &b);
                if (int32_t(r << 16 | g << 8 | b) == transparentRgb)
                    *out++ = uint8_t(boxes);
                else
                    *out++ = uint8_t(LookUpColor(work, r >> 3, g >> 2, b >> 3) - 1);
            }
        }
    });
}

void DitherPixels(const vcQuantizeParams& params, Work* work, int32_t boxes, int32_t transparentRgb) {
    const ColorMap& map = *work->colorMap;
    const int32_t* limit = work->errorLimit + 255;
    WithLayout(params.format, [&](auto layout) {
        const int64_t width = params.width;
        const int32_t bytes = params.bytesPerPixel;
        for (int64_t y = 0; y < params.height; ++y) {
            // Even rows run left to right, odd rows right to left; the error
            // row is walked the same way, one entry behind the pixel.
            const bool backward = y & 1;
            const int64_t dir = backward ? -1 : 1, dir3 = dir * 3;
            int64_t x = backward ? width - 1 : 0;
            int16_t* errors = work->errorRow + (backward ? (width + 1) * 3 : 0);
            const uint8_t* row = RowOf(params, y);
            uint8_t* out = params.indexMap + y * width;
            int32_t carried[3] = {}, below[3] = {}, pending[3] = {};
            for (int64_t n = 0; n < width; ++n, x += dir, errors += dir3) {
                uint32_t pixel[3];
                ReadRGB<decltype(layout)::value>(row + x * bytes, &pixel[0], &pixel[1], &pixel[2]);
                if (int32_t(pixel[0] << 16 | pixel[1] << 8 | pixel[2]) == transparentRgb) {
                    out[x] = uint8_t(boxes);
                    errors[0] = errors[1] = errors[2] = 0;
                    errors[dir3] = 0;
                    continue;
                }
                int32_t value[3];
                for (int c = 0; c < 3; ++c) {
                    // In sixteenths, rounded; the table damps large errors.
                    const int32_t e = limit[(carried[c] + errors[dir3 + c] + 8) >> 4];
                    value[c] = std::clamp(int32_t(pixel[c]) + e, 0, 255);
                }
                const int32_t index = LookUpColor(work, uint32_t(value[0]) >> 3, uint32_t(value[1]) >> 2,
                                                  uint32_t(value[2]) >> 3) - 1;
                out[x] = uint8_t(index);
                const int32_t chosen[3] = {map.red[index], map.green[index], map.blue[index]};
                for (int c = 0; c < 3; ++c) {
                    const int32_t error = value[c] - chosen[c];
                    errors[c] = int16_t(pending[c] + error * 3);
                    pending[c] = below[c] + error * 5;
                    below[c] = error;
                    carried[c] = error * 7;
                }
            }
            for (int c = 0; c < 3; ++c) errors[c] = int16_t(pending[c]);
        }
    });
}

}  // namespace quantize_work
