#include "pixel/filters/transition_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pixel/kernels/pixel_work.h"

namespace {

using namespace pixel_work;

template <typename P>
void Pixelate(const vcPixelateJob& job) {
    if (job.blockSize < 1) return;
    const int64_t n = job.blockSize;
    uint8_t blockAlpha = 0;  // the last nonzero source alpha byte read
    for (int64_t y0 = 0; y0 < job.height; y0 += n)
        for (int64_t x0 = 0; x0 < job.width; x0 += n) {
            bool opaque = true;
            if (job.sourceMask) {
                opaque = MaskBit(job.sourceMask + y0 * job.sourceMaskRowSize, x0);
            } else if (job.sourceAlpha) {
                const uint8_t a = *ByteAt(job.sourceAlpha, job.sourceAlphaRowSize, x0, y0);
                opaque = a != 0;
                if (a) blockAlpha = a;
            }
            const P colour = *At<const P>(job.source, job.sourceRowLength, x0, y0);
            const int64_t x1 = std::min<int64_t>(x0 + n, job.width), y1 = std::min<int64_t>(y0 + n, job.height);
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    if (opaque) *At<P>(job.destination, job.destinationRowLength, x, y) = colour;
                    if (job.destinationMask)
                        SetMaskBit(job.destinationMask + y * job.destinationMaskRowSize, x, opaque);
                    else if (job.destinationAlpha)
                        *ByteAt(job.destinationAlpha, job.destinationAlphaRowSize, x, y) = opaque ? blockAlpha : 0;
                }
        }
}

template <typename P>
int32_t CopyRect(const vcRollJob& job, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    for (int64_t j = 0; j < h; ++j) {
        const P* from = At<const P>(job.source, job.sourceRowLength, sx, sy + j);
        P* to = At<P>(job.destination, job.destinationRowLength, dx, dy + j);
        if (job.sourceMask) {
            const uint8_t* bits = job.sourceMask + (sy + j) * job.sourceMaskRowSize;
            uint8_t* out = job.destinationMask ? job.destinationMask + (dy + j) * job.destinationMaskRowSize : nullptr;
            for (int64_t i = 0; i < w; ++i) {
                const bool on = MaskBit(bits, sx + i);
                if (on) to[i] = from[i];
                if (out) SetMaskBit(out, dx + i, on);
            }
        } else if (job.sourceAlpha) {
            const uint8_t* alpha = ByteAt(job.sourceAlpha, job.sourceAlphaRowSize, sx, sy + j);
            uint8_t* out =
                job.destinationAlpha ? ByteAt(job.destinationAlpha, job.destinationAlphaRowSize, dx, dy + j) : nullptr;
            for (int64_t i = 0; i < w; ++i) {
                if (alpha[i]) to[i] = from[i];
                if (out) out[i] = alpha[i];
            }
        } else if (w == 1) {
            *to = *from;  // a column, pixel by pixel
        } else if (w > 0) {
            // A plain row is one block move (the two may overlap).
            std::memmove(to, from, size_t(w) * sizeof(P));
        }
    }
    return h >= 1 ? 1 : 0;
}

// A column of a roll: destination column d shows source column s.
struct RollLine {
    int32_t d, s;
};
constexpr int32_t kRollChunk = 256;

// Eight neighbouring columns of a roll whose sources lie within eight
// pixels: a row of them is one load, one permutation and one store.
struct RollGroup {
    int32_t d, base;
    int32_t index[8];
};

// Groups runs of eight consecutive destination columns whose sources fit
// in eight pixels from `base` (inside the row); the other lines go to
// `rest`. The number of groups.
int32_t GroupRollLines(const RollLine* lines, int32_t count, int64_t width, RollGroup* groups, RollLine* rest,
                       int32_t* restCount) {
    int32_t made = 0, left = 0, k = 0;
    while (k < count) {
        bool fits = k + 8 <= count && lines[k + 7].d == lines[k].d + 7;
        int32_t low = lines[k].s, high = lines[k].s;
        for (int32_t j = 1; fits && j < 8; ++j) {
            low = std::min(low, lines[k + j].s);
            high = std::max(high, lines[k + j].s);
        }
        fits = fits && high - low < 8 && low + 8 <= width;
        if (!fits) {
            rest[left++] = lines[k++];
            continue;
        }
        RollGroup& g = groups[made++];
        g.d = lines[k].d;
        g.base = low;
        for (int32_t j = 0; j < 8; ++j) g.index[j] = lines[k + j].s - low;
        k += 8;
    }
    *restCount = left;
    return made;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void RollGroupsAvx2(const uint32_t* from, uint32_t* to, const RollGroup* groups,
                                                    int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + groups[k].base));
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groups[k].index));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + groups[k].d), _mm256_permutevar8x32_epi32(pixels, index));
    }
}
#endif

// Columns of a roll, row by row: every row takes the same columns, so the
// rows are read and written in memory order. Source and destination are
// different pictures.
template <typename P>
void RollColumns(const vcRollJob& job, const RollLine* lines, int32_t count) {
    // Plain 32-bit pixels go eight columns at a time where they can.
    RollGroup groups[kRollChunk / 8];
    RollLine rest[kRollChunk];
    int32_t groupCount = 0, restCount = count;
    const RollLine* single = lines;
#if defined(__x86_64__)
    if (sizeof(P) == 4 && !job.sourceMask && !job.sourceAlpha && HasAvx2()) {
        groupCount = GroupRollLines(lines, count, job.width, groups, rest, &restCount);
        single = rest;
    }
#endif
    for (int64_t y = 0; y < job.height; ++y) {
        const P* from = At<const P>(job.source, job.sourceRowLength, 0, y);
        P* to = At<P>(job.destination, job.destinationRowLength, 0, y);
        if (job.sourceMask) {
            const uint8_t* bits = job.sourceMask + y * job.sourceMaskRowSize;
            uint8_t* out = job.destinationMask ? job.destinationMask + y * job.destinationMaskRowSize : nullptr;
            for (int32_t k = 0; k < count; ++k) {
                const bool on = MaskBit(bits, lines[k].s);
                if (on) to[lines[k].d] = from[lines[k].s];
                if (out) SetMaskBit(out, lines[k].d, on);
            }
        } else if (job.sourceAlpha) {
            const uint8_t* alpha = ByteAt(job.sourceAlpha, job.sourceAlphaRowSize, 0, y);
            uint8_t* out =
                job.destinationAlpha ? ByteAt(job.destinationAlpha, job.destinationAlphaRowSize, 0, y) : nullptr;
            for (int32_t k = 0; k < count; ++k) {
                const uint8_t a = alpha[lines[k].s];
                if (a) to[lines[k].d] = from[lines[k].s];
                if (out) out[lines[k].d] = a;
            }
        } else {
#if defined(__x86_64__)
            if (groupCount)
                RollGroupsAvx2(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to), groups,
                               groupCount);
#endif
            for (int32_t k = 0; k < restCount; ++k) to[single[k].d] = from[single[k].s];
        }
    }
}

}  // namespace

void PixelatePixels32(const vcPixelateJob* job) { Pixelate<uint32_t>(*job); }
void PixelatePixels16(const vcPixelateJob* job) { Pixelate<uint16_t>(*job); }

void DissolvePixels(const vcDissolveJob* job, int32_t threshold) {
    const uint8_t* pattern = job->pattern;
    if (job->alphaPlanes) {
        for (int64_t y = 0; y < job->height; ++y)
            for (int64_t x = 0; x < job->width; ++x) {
                const bool take = (*pattern++ < threshold) != (job->invert != 0);
                *ByteAt(job->destination, job->destinationRowSize, x, y) =
                    take ? *ByteAt(job->source, job->sourceRowSize, x, y) : 0;
            }
        return;
    }
    // Masks go eight pixels (one byte) at a time; bits past the width keep
    // their values.
    const uint8_t flip = job->invert ? 0xFF : 0x00;
    for (int64_t y = 0; y < job->height; ++y) {
        uint8_t* out = job->destination + y * job->destinationRowSize;
        const uint8_t* in = job->source ? job->source + y * job->sourceRowSize : nullptr;
        for (int64_t x0 = 0; x0 < job->width; x0 += 8) {
            const int64_t n = std::min<int64_t>(8, job->width - x0);
            uint8_t below = 0;
            for (int64_t i = 0; i < n; ++i) below |= uint8_t((pattern[i] < threshold ? 0x80 : 0) >> i);
            pattern += n;
            uint8_t bits = uint8_t(below ^ flip);
            if (in) bits &= in[x0 >> 3];
            const uint8_t written = uint8_t(0xFF00 >> n);
            uint8_t& byte = out[x0 >> 3];
            byte = uint8_t((byte & ~written) | (bits & written));
        }
    }
}

namespace {

// The roll's band at job->position: each line's destination d and source
// s in order; with copy, the lines are drawn too.
template <bool copy>
void RollLines(vcRollJob* job) {
    const int64_t extent = job->direction == 0 ? job->height : job->width;
    const int64_t n = job->count, p = job->position;
    int32_t copied = 0, first = -100000;
    const bool words = job->bytesPerPixel == 4, halves = job->bytesPerPixel == 2;
    if (n > 0 && (words || halves)) {
        const double divisor = 6.283185307179586 / double(n);
        // Columns go in chunks of lines, each chunk row by row; rows one
        // by one as block moves.
        RollLine chunk[kRollChunk];
        int32_t held = 0;
        auto flush = [&] {
            // A plan fills no chunk.
            if constexpr (copy) {
                if (words) RollColumns<uint32_t>(*job, chunk, held);
                else RollColumns<uint16_t>(*job, chunk, held);
            }
            held = 0;
        };
        for (int64_t i = 0; i < n; ++i) {
            const int64_t d = p - n + 1 + i;
            if (d < 0 || d >= extent) continue;
            const double shift = job->profile[i] / divisor;
            // A shift no line can have is outside the picture.
            if (!(std::fabs(shift) < double(INT32_MAX))) continue;
            const int64_t s = p + int64_t(shift);
            if (s < 0 || s >= extent) continue;
            if (first == -100000) first = int32_t(d);
            if (job->direction == 0) {
                if (!copy) {
                    ++copied;
                    continue;
                }
                auto rect = words ? CopyRect<uint32_t> : CopyRect<uint16_t>;
                copied += rect(*job, 0, int32_t(s), job->width, 1, 0, int32_t(d));
                continue;
            }
            copied += job->height >= 1 ? 1 : 0;
            if (!copy) continue;
            chunk[held++] = {int32_t(d), int32_t(s)};
            if (held == kRollChunk) flush();
        }
        if (held) flush();
    }
    job->linesCopied = copied;
    job->firstLine = first;
    job->endPosition = job->position;
}

}  // namespace

void RollPixels(vcRollJob* job) { RollLines<true>(job); }

void PlanRollPixels(vcRollJob* job) { RollLines<false>(job); }
