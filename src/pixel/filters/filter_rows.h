// Inside the filters: the row loops of the square kernels, the HSL
// modulation and the swirl and ripple positions, built for the baseline
// processor, for AVX2 and for AVX-512, and chosen once at run time. They
// work on several pixels at once but compute every value with the same
// operations in the same order as the one-pixel rules, so every build gives
// what those rules give, to the last bit.
#pragma once

#include <cstdint>

namespace filter_rows {

// One output row of a square kernel: out[x] = the weighted sum of
// from[t][x] over the taps t in order (the first product starts the sum),
// quantised: below 0 gives 0, above 255 gives 255, else truncated (no
// number gives 0: the byte stored from any other conversion).
struct SquareRowJob {
    const double* const* from;  // per tap: its row of the plane, shifted by its column
    const double* weights;
    int32_t count;              // taps; none gives 0
    int32_t width;
    int32_t* out;
};

// The same sum over rows of bytes: out[x] = the weighted sum of from[t][x]
// over the taps t in order, quantised as above.
struct ByteTapsJob {
    const uint8_t* const* from;  // per tap: its row, shifted by its column
    const double* weights;
    int32_t count;               // taps; none gives 0
    int32_t width;
    int32_t* out;
};

// Three channels at once (red, green, blue planes with the same taps),
// quantised as above and stored as words 0x00RRGGBB.
struct SquareWordsJob {
    const double* const* from[3];
    const double* weights;
    int32_t count;
    int32_t width;
    uint32_t* out;
};

// Words 0x00RRGGBB through HSL with the hue turned by `shift` (already
// folded into -2..2, as HueShift does), saturation and lightness scaled;
// out may be in. Returns how many leading words it did (a multiple of the
// block size); the caller does the rest one by one.
struct ModulateRowJob {
    const uint32_t* in;
    uint32_t* out;
    int32_t count;
    double shift;
    double saturation;  // factors: percent * 0.01
    double brightness;
};

// Source positions of a swirl row. The turn depends on the whole square
// root of the distance alone: its sine and cosine come from tables by that
// root. Returns how many leading columns it did; the caller does the rest.
struct SwirlRowJob {
    const double* dx;         // per column: (x - cx) * sx, cx = width / 2 (so column width - x has -dx[x])
    const double* dxSquared;  // dx * dx
    double dy;                // (y - cy) * sy
    double dySquared;
    double limit;             // r * r, below 2^31
    const double* sine;       // per whole root of a distance below the limit
    const double* cosine;
    int32_t lastRoot;         // of the tables
    double sx, sy, cx, cy;
    int32_t y, width, height;
    int32_t* xs;
    int32_t* ys;
    // Not null: row height - y too (y from 1 on), whose positions mirror
    // row y's through the centre.
    int32_t* pairXs = nullptr;
    int32_t* pairYs = nullptr;
    // Not null: the whole roots of row y's distances (any root of the
    // tables where a pixel lies outside), the row's own work otherwise.
    const uint16_t* roots = nullptr;
};

// Source positions of a ripple row from each pixel's distance and the
// displacement factor of every distance. Returns how many leading columns
// it did: it stops before a block with a distance the factors do not cover.
struct RippleRowJob {
    const int32_t* distances;  // of the row
    const double* factors;
    int32_t factorCount;
    double cx, cy;
    int32_t y, width, height;
    int32_t* xs;
    int32_t* ys;
};

// Pixels of a moved row cross-faded: with p the source's and q the second
// picture's native 32-bit pixel at (xs[x], ys[x]), out[x] = per channel
// (q * (256 - level) + p * level) >> 8, alpha byte 0. Both pictures hold
// fewer than 2^31 pixels up to their last row. Returns how many leading
// columns it did.
struct CrossFadeRowJob {
    const uint32_t* source;
    int64_t sourceRow;  // pixels
    const uint32_t* second;
    int64_t secondRow;
    const int32_t* xs;
    const int32_t* ys;
    uint32_t level;     // 0..255
    int32_t width;
    uint32_t* out;
    // The source is larger than the caches hold: every pixel's line is asked
    // for ahead, not one a block.
    bool everyLine = false;
};

// Two pictures' rows cross-faded pixel by pixel, as CrossFadeRowJob
// cross-fades the pixels it gathers: out[x] = per channel (second[x] *
// (256 - level) + source[x] * level) >> 8, alpha byte 0. Returns how many
// leading pixels it did.
struct CrossFadeLineJob {
    const uint32_t* source;
    const uint32_t* second;
    uint32_t level;  // 0..255
    int32_t count;
    uint32_t* out;
};

// Pixels of a moved row (32-bit pixels): out[x] = the source pixel at
// (xs[x], ys[x]). The source holds fewer than 2^31 pixels up to its last
// row. Returns how many leading columns it did.
struct GatherRowJob {
    const uint32_t* source;
    int64_t sourceRow;  // pixels
    const int32_t* xs;
    const int32_t* ys;
    int32_t width;
    uint32_t* out;
    // The source is larger than the caches hold: every pixel's line is asked
    // for ahead, not one a block.
    bool everyLine = false;
};

// Pixels of a moved row in alpha mode (32-bit pixels): where the source
// alpha a at (xs[x], ys[x]) is not 0 the source pixel there goes to out[x];
// outAlpha[x] (when given) becomes a * level / 255, 0 where a is 0. Both
// planes hold fewer than 2^31 entries up to their last row. Returns how
// many leading columns it did.
struct MoveAlphaRowJob {
    const uint32_t* source;
    int64_t sourceRow;  // pixels
    const uint8_t* alpha;
    int64_t alphaRow;   // bytes
    const int32_t* xs;
    const int32_t* ys;
    uint32_t level;     // 0..255
    int32_t width;
    uint32_t* out;
    uint8_t* outAlpha;
    // The source is larger than the caches hold: every pixel's line is asked
    // for ahead, not one a block.
    bool everyLine = false;
};

// widenRow: in[i] as doubles. splitWords: the channels of words
// 0x00RRGGBB (the top byte ignored) as doubles. packWords: words 0x00RRGGBB
// from the low bytes of three channel rows.
struct Kernels {
    void (*widenRow)(const uint8_t* in, int64_t count, double* out);
    void (*splitWords)(const uint32_t* in, int32_t count, double* red, double* green, double* blue);
    void (*packWords)(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t count, uint32_t* out);
    void (*squareRow)(const SquareRowJob& job);
    void (*squareWords)(const SquareWordsJob& job);
    void (*byteTapsRow)(const ByteTapsJob& job);
    int32_t (*modulateRow)(const ModulateRowJob& job);
    int32_t (*swirlRow)(const SwirlRowJob& job);
    int32_t (*rippleRow)(const RippleRowJob& job);
    int32_t (*crossFadeRow)(const CrossFadeRowJob& job);
    int32_t (*crossFadeLine)(const CrossFadeLineJob& job);
    int32_t (*gatherRow)(const GatherRowJob& job);
    int32_t (*moveAlphaRow)(const MoveAlphaRowJob& job);
};
// The build for this processor.
const Kernels& GetFilterRows();

// Each build's row loops (avx2 and avx512 only where their files are
// built for those processors).
namespace baseline {
extern const Kernels kRows;
}
namespace avx2 {
extern const Kernels kRows;
}
namespace avx512 {
extern const Kernels kRows;
}

}  // namespace filter_rows
