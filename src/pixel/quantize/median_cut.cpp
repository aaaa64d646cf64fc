// The median-cut half of the quantiser: storage, histogram, box splitting
// and the box colours.
#include <algorithm>
#include <iterator>

#include "core/runtime/memory.h"
#include "pixel/quantize/quantize_work.h"

namespace quantize_work {

// Turns the pixels of an image into at most `colours` representative colours, all held in one
// Work. The calls depend on one another in this order: AllocWork, BuildHistogram, MedianCut,
// ComputeBoxColors and at the end FreeWork. The histogram says which cells are occupied, the boxes
// are cut and tightened around those cells, and the cell counts weight each box's mean colour in
// the colour map. The counts must therefore stay intact until ComputeBoxColors is done;
// QuantizeColors then zeroes the cells, because the mapping half uses the same storage as its
// cache.
bool AllocWork(Work* work, int64_t width, int32_t colours) {
    *work = {};
    work->colorMap = static_cast<ColorMap*>(AllocHostMem(sizeof(ColorMap), 1));
    if (!work->colorMap) return false;
    // Each red level has its own row of 2048 cells. CountPixels only adds to them, so they must
    // start at zero. If a row fails, the later pointers are still null from the reset above when
    // FreeWork walks them.
    for (auto& row : work->histogram) {
        row = static_cast<uint16_t*>(AllocHostMem(sizeof(uint16_t) * kRowCells, 1));
        if (!row) {
            FreeWork(work);
            return false;
        }
    }
    work->errorLimit = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * 511, 1));
    // Pixel x keeps its error at entry x + 1; the spare entry at either end lets DitherPixels
    // write one entry behind the pixel in both directions.
    work->errorRow = static_cast<int16_t*>(AllocHostMem(sizeof(int16_t) * 3 * size_t(width + 2), 1));
    work->boxes = static_cast<ColorBox*>(AllocHostMem(sizeof(ColorBox) * size_t(colours), 1));
    if (!work->errorLimit || !work->errorRow || !work->boxes) {
        FreeWork(work);
        return false;
    }
    // Errors pass unchanged below 16, then grow by one every second step up
    // to 32, where they stop: large errors are damped.
    int32_t* limit = work->errorLimit + 255;
    int32_t out = 0;
    for (int32_t i = 0; i <= 255; ++i) {
        // At 16 out goes from 15 to 16, 17 keeps 16, 18 gives 17, and 48, the seventeenth even
        // step, reaches 32.
        if (i < 16)
            out = i;
        else if (i <= 48 && i % 2 == 0)
            ++out;
        limit[i] = out;
        limit[-i] = -out;
    }
    return true;
}

// Also takes a partly filled Work, as AllocWork's failure paths do; the reset at the end leaves no
// stale pointers behind.
void FreeWork(Work* work) {
    FreeHostMem(work->boxes);
    FreeHostMem(work->errorRow);
    FreeHostMem(work->errorLimit);
    for (auto& row : work->histogram) FreeHostMem(row);
    FreeHostMem(work->colorMap);
    *work = {};
}

namespace {

// kTransparent is a template argument so that the comparison drops out of the pixel loop when
// there is no transparent colour.
template <vcPixelFormat kLayout, bool kTransparent>
void CountPixels(const vcQuantizeParams& params, Work* work, int32_t transparentRgb) {
    uint16_t* rows[kRedLevels];
    std::copy(std::begin(work->histogram), std::end(work->histogram), rows);
    const int32_t bytes = params.bytesPerPixel;
    for (int64_t y = 0; y < params.height; ++y) {
        const uint8_t* p = RowOf(params, y);
        for (int32_t x = 0; x < params.width; ++x, p += bytes) {
            uint32_t r, g, b;
            ReadRGB<kLayout>(p, &r, &g, &b);
            if (kTransparent && int32_t(r << 16 | g << 8 | b) == transparentRgb) continue;
            // For r = 200, g = 100, b = 50 this is row 25, cell 25 * 32 + 6 = 806.
            uint16_t& cell = rows[r >> 3][CellOf(g, b)];
            // A wrap to 0 would make a very common colour look absent to CellsInside.
            cell = uint16_t(cell + (cell != 0xFFFF));  // saturating
        }
    }
}

}  // namespace

void BuildHistogram(const vcQuantizeParams& params, Work* work, int32_t transparentRgb) {
    WithLayout(params.format, [&](auto layout) {
        if (transparentRgb >= 0)
            CountPixels<decltype(layout)::value, true>(params, work, transparentRgb);
        else
            CountPixels<decltype(layout)::value, false>(params, work, transparentRgb);
    });
}

namespace {

// Stops at the first occupied cell; an inverted range holds no cells and gives false.
bool CellsInside(const Work& work, int32_t r0, int32_t r1, int32_t g0, int32_t g1, int32_t b0, int32_t b1) {
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t g = g0; g <= g1; ++g) {
            const uint16_t* cells = work.histogram[r] + g * kBlueLevels;
            for (int32_t b = b0; b <= b1; ++b)
                if (cells[b]) return true;
        }
    return false;
}

// Moves each bound inward past empty slices (red, then green, then blue);
// then volume and colour count.
void ShrinkColorBox(const Work& work, ColorBox* box) {
    ColorBox& c = *box;
    // When the box holds no pixels no slice matches, and the bounds stay as they were. Otherwise
    // both end slices of every axis end up occupied, which MedianCut relies on when it cuts.
    for (int32_t r = c.redMin; r <= c.redMax; ++r)
        if (CellsInside(work, r, r, c.greenMin, c.greenMax, c.blueMin, c.blueMax)) {
            c.redMin = r;
            break;
        }
    for (int32_t r = c.redMax; r >= c.redMin; --r)
        if (CellsInside(work, r, r, c.greenMin, c.greenMax, c.blueMin, c.blueMax)) {
            c.redMax = r;
            break;
        }
    for (int32_t g = c.greenMin; g <= c.greenMax; ++g)
        if (CellsInside(work, c.redMin, c.redMax, g, g, c.blueMin, c.blueMax)) {
            c.greenMin = g;
            break;
        }
    for (int32_t g = c.greenMax; g >= c.greenMin; --g)
        if (CellsInside(work, c.redMin, c.redMax, g, g, c.blueMin, c.blueMax)) {
            c.greenMax = g;
            break;
        }
    for (int32_t b = c.blueMin; b <= c.blueMax; ++b)
        if (CellsInside(work, c.redMin, c.redMax, c.greenMin, c.greenMax, b, b)) {
            c.blueMin = b;
            break;
        }
    for (int32_t b = c.blueMax; b >= c.blueMin; --b)
        if (CellsInside(work, c.redMin, c.redMax, c.greenMin, c.greenMax, b, b)) {
            c.blueMax = b;
            break;
        }
    // Extents in a common measure: a red or blue level spans 8 values, a
    // green one 4, and green weighs most.
    const int32_t dr = (c.redMax - c.redMin) * 16, dg = (c.greenMax - c.greenMin) * 12,
                  db = (c.blueMax - c.blueMin) * 8;
    // This is the squared diagonal rather than a product, so a box that is flat in one axis still
    // counts. It is 0 just for a single cell; the full box gives 496² + 756² + 248² = 879056.
    c.volume = dr * dr + dg * dg + db * db;
    int32_t count = 0;
    for (int32_t r = c.redMin; r <= c.redMax; ++r)
        for (int32_t g = c.greenMin; g <= c.greenMax; ++g) {
            const uint16_t* cells = work.histogram[r] + g * kBlueLevels;
            // Counts occupied cells, not pixels: a cell seen 1000 times adds 1.
            for (int32_t b = c.blueMin; b <= c.blueMax; ++b) count += cells[b] != 0;
        }
    c.colorCount = count;
}

// The first box with the largest colour count among boxes with volume, or
// with the largest volume; null when none has any.
ColorBox* PickBox(ColorBox* boxes, int32_t count, bool byColors) {
    ColorBox* which = nullptr;
    int32_t max = 0;
    for (int32_t i = 0; i < count; ++i) {
        ColorBox& box = boxes[i];
        // A box of one cell has volume 0 and cannot be divided, so by either measure it never
        // beats the starting max of 0.
        const int32_t measure = byColors ? (box.volume > 0 ? box.colorCount : 0) : box.volume;
        if (measure > max) {
            which = &box;
            max = measure;
        }
    }
    return which;
}

}  // namespace

int32_t MedianCut(Work* work, int32_t colours) {
    ColorBox* boxes = work->boxes;
    boxes[0] = {0, kRedLevels - 1, 0, kGreenLevels - 1, 0, kBlueLevels - 1, 0, 0};
    ShrinkColorBox(*work, &boxes[0]);
    int32_t count = 1;
    while (count < colours) {
        // With 256 colours, the cuts made at 1 to 128 boxes go by occupied cells and those at 129
        // to 255 by volume.
        ColorBox* old = PickBox(boxes, count, 2 * count <= colours);
        if (!old) break;
        ColorBox& added = boxes[count];
        added = *old;
        const int32_t dr = (old->redMax - old->redMin) * 16, dg = (old->greenMax - old->greenMin) * 12,
                      db = (old->blueMax - old->blueMin) * 8;
        // The weights must match those in ShrinkColorBox: a volume above 0 then means the longest
        // side is above 0 too. Ties go to green, then red: three red steps and four green ones
        // both give 48, and green is cut.
        int32_t axis = 1, longest = dg;
        if (dr > longest) axis = 0, longest = dr;
        if (db > longest) axis = 2;
        switch (axis) {
        case 0: {
            // The cut falls in the middle of the level range, not at the median of the counts: 4
            // to 9 becomes 4 to 6 and 7 to 9. As the maximum is above the minimum, neither half is
            // inverted.
            const int32_t mid = (old->redMin + old->redMax) / 2;
            old->redMax = mid;
            added.redMin = mid + 1;
            break;
        }
        case 1: {
            const int32_t mid = (old->greenMin + old->greenMax) / 2;
            old->greenMax = mid;
            added.greenMin = mid + 1;
            break;
        }
        default: {
            const int32_t mid = (old->blueMin + old->blueMax) / 2;
            old->blueMax = mid;
            added.blueMin = mid + 1;
            break;
        }
        }
        // Both halves still carry the volume and count of the undivided box, so they must be
        // measured again before the next PickBox.
        ShrinkColorBox(*work, old);
        ShrinkColorBox(*work, &added);
        ++count;
    }
    return count;
}

void ComputeBoxColors(Work* work, int32_t boxes) {
    ColorMap& map = *work->colorMap;
    for (int32_t i = 0; i < boxes; ++i) {
        const ColorBox& c = work->boxes[i];
        // 64 bits are needed: one full cell alone can add 65535 * 252, and a box may span many
        // cells.
        int64_t total = 0, red = 0, green = 0, blue = 0;
        for (int32_t r = c.redMin; r <= c.redMax; ++r)
            for (int32_t g = c.greenMin; g <= c.greenMax; ++g) {
                const uint16_t* cells = work->histogram[r] + g * kBlueLevels;
                for (int32_t b = c.blueMin; b <= c.blueMax; ++b) {
                    const int64_t n = cells[b];
                    if (!n) continue;
                    total += n;
                    red += n * (r * 8 + 4);
                    green += n * (g * 4 + 2);
                    blue += n * (b * 8 + 4);
                }
            }
        if (total == 0 || c.redMin > c.redMax) {
            map.red[i] = map.green[i] = map.blue[i] = 255;
        } else {
            // Adding half the total rounds to nearest: two pixels at 4 and one at 12 sum to 20,
            // and (20 + 1) / 3 = 7.
            map.red[i] = int32_t((red + total / 2) / total);
            map.green[i] = int32_t((green + total / 2) / total);
            map.blue[i] = int32_t((blue + total / 2) / total);
        }
    }
    // QuantizeColors stores a transparent colour at entry `boxes`, just past this count, so the
    // inverse map never offers it to other pixels.
    map.count = boxes;
}

}  // namespace quantize_work
