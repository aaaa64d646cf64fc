#include "pixel/filters/swirl_ripple.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/errors/error_codes.h"
#include "pixel/filters/filter_rows.h"
#include "pixel/filters/filter_work.h"
#include "pixel/kernels/pixel_work.h"

namespace {

using namespace pixel_work;
using filter_work::HostBlock;

constexpr double kTwoPi = 6.283185307179586;
// How far ahead a move reads the pixels it will need.
constexpr int32_t kAhead = 32;
// Pictures larger than this are not in the caches when a move reads them:
// its gathers ask for every pixel's line ahead (a 640 x 480 picture loses
// by that, a 1920 x 1080 one gains).
constexpr int64_t kFarPictureBytes = int64_t(4) << 20;

// What a move of pixels reads and writes, common to both effects.
struct MovePlanes {
    const void* source;
    int64_t sourceRow;
    const void* second;
    int64_t secondRow;
    void* destination;
    int64_t destinationRow;
    vcPixelFormat format;
    int32_t width, height, fadeDirection;
    const uint8_t* sourceAlpha;
    int64_t sourceAlphaRow;
    uint8_t* destinationAlpha;
    int64_t destinationAlphaRow;
    const uint8_t* sourceMask;
    int64_t sourceMaskRow;
    uint8_t* destinationMask;
    int64_t destinationMaskRow;
};

// The planes of a swirl or ripple job (both name them alike).
template <typename Job>
MovePlanes PlanesOf(const Job& job) {
    return {job.source, job.sourceRowLength, job.second, job.secondRowLength, job.destination,
            job.destinationRowLength, job.format, job.width, job.height, job.fadeDirection,
            job.sourceAlpha, job.sourceAlphaRowSize, job.destinationAlpha, job.destinationAlphaRowSize,
            job.sourceMask, job.sourceMaskRowSize, job.destinationMask, job.destinationMaskRowSize};
}

// A copy of height rows of `rowBytes` bytes, or null (out of memory, or
// nothing to copy).
void* CopyRows(const void* from, int64_t rowBytes, int32_t height) {
    const size_t size = size_t(rowBytes) * size_t(height);
    void* copy = size ? AllocHostMem(size, 0) : nullptr;
    if (copy) std::memcpy(copy, from, size);
    return copy;
}

// The one value of every byte of a plane, or -1 when they differ.
int32_t UniformValue(const uint8_t* plane, int64_t rowBytes, int32_t width, int32_t height) {
    const uint8_t value = plane[0];
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = plane + y * rowBytes;
        uint8_t differs = 0;
        for (int32_t x = 0; x < width; ++x) differs |= uint8_t(row[x] ^ value);
        if (differs) return -1;
    }
    return value;
}

// q * (256 - a) + p * a per channel, shifted down by 8 (b is 256 - a): the
// sums never carry into the next channel. Alpha byte 0.
inline uint32_t CrossFade32(uint32_t p, uint32_t q, uint32_t a, uint32_t b) {
    return ((((q & 0xFF00FF) * b + (p & 0xFF00FF) * a) >> 8) & 0xFF00FF) |
           ((((q & 0xFF00) * b + (p & 0xFF00) * a) >> 8) & 0xFF00);
}

// The columns [from, to) of a row whose pixels may move: the others stay
// where they are.
struct Span {
    int32_t from, to;
};

// Moves every destination pixel from its source position: positions(y,
// xs, ys, pairXs, pairYs) gives those of row y, and with pairRows those of
// row height - y too when pairXs is not null (rows 1 .. height / 2 come
// with their pair; else rows top to bottom). level: the cross-fade or
// alpha fade level.
template <typename W, typename Positions>
int32_t MovePixels(MovePlanes m, int64_t level, bool pairRows, Positions&& positions) {
    if (m.width < 1 || m.height < 1) return 0;
    using P = typename W::Pixel;
    const bool alphaMode = m.sourceAlpha != nullptr;
    // Colour mode runs in place from copies of what it overwrites.
    HostBlock pixelCopy(nullptr), maskCopy(nullptr), alphaCopy(nullptr);
    const uint8_t* readAlpha = nullptr;
    int64_t readAlphaRow = 0;
    if (!alphaMode) {
        if (!m.source) {
            pixelCopy.data = CopyRows(m.destination, m.destinationRow * int64_t(sizeof(P)), m.height);
            if (!pixelCopy.data) return ERR_MEM;
            m.source = pixelCopy.data, m.sourceRow = m.destinationRow;
        }
        if (!m.sourceMask && m.destinationMask) {
            maskCopy.data = CopyRows(m.destinationMask, m.destinationMaskRow, m.height);
            if (!maskCopy.data) return ERR_MEM;
            m.sourceMask = static_cast<uint8_t*>(maskCopy.data), m.sourceMaskRow = m.destinationMaskRow;
        }
        if (m.destinationAlpha) {
            alphaCopy.data = CopyRows(m.destinationAlpha, m.destinationAlphaRow, m.height);
            if (!alphaCopy.data) return ERR_MEM;
            readAlpha = static_cast<uint8_t*>(alphaCopy.data), readAlphaRow = m.destinationAlphaRow;
        }
    } else if (!m.source) {
        return 0;
    }
    HostBlock positionRows(size_t(m.width) * 4 * sizeof(int32_t));
    if (!positionRows.data) return ERR_MEM;
    int32_t* xs = static_cast<int32_t*>(positionRows.data);
    int32_t* ys = xs + m.width;
    int32_t* pairXs = ys + m.width;
    int32_t* pairYs = pairXs + m.width;
    // A plain copy (no fade, mask or alpha) has a loop of its own.
    const bool plain = !alphaMode && !m.second && !(m.sourceMask && m.destinationMask) && !readAlpha;
    const bool crossFade32 = !alphaMode && m.second && sizeof(P) == 4 && m.format == W::kNative && level >= 0 &&
                             level <= 255;
    const bool everyLine = int64_t(m.height) * m.sourceRow * int64_t(sizeof(P)) > kFarPictureBytes;
    // Gathered eight at a time where every pixel's index fits 32 bits.
    const auto crossFadeRow = filter_rows::GetFilterRows().crossFadeRow;
    const bool narrowIndex = int64_t(m.height) * m.sourceRow < INT32_MAX && int64_t(m.height) * m.secondRow < INT32_MAX;
    // Both pictures of a cross-fade are read at the same place: faded into
    // one picture first, in memory order, each pixel is then gathered once
    // instead of twice. Without room for it they are gathered apart.
    HostBlock faded(crossFade32 && narrowIndex ? size_t(m.width) * size_t(m.height) * sizeof(uint32_t) : 0);
    if (faded.data) {
        const auto crossFadeLine = filter_rows::GetFilterRows().crossFadeLine;
        const uint32_t a = uint32_t(level), b = 256 - a;
        for (int32_t y = 0; y < m.height; ++y) {
            const uint32_t* src = At<const uint32_t>(m.source, m.sourceRow, 0, y);
            const uint32_t* sec = At<const uint32_t>(m.second, m.secondRow, 0, y);
            uint32_t* out = static_cast<uint32_t*>(faded.data) + size_t(y) * size_t(m.width);
            int32_t x = crossFadeLine({src, sec, a, m.width, out});
            for (; x < m.width; ++x) out[x] = CrossFade32(src[x], sec[x], a, b);
        }
    }
    const auto gatherRow = filter_rows::GetFilterRows().gatherRow;
    // to[x] = from[ys[x] * row + xs[x]] for the columns of row y that may
    // move; the others stay where they are, a plain copy.
    auto gather = [&](const uint32_t* from, int64_t row, int32_t y, Span span, const int32_t* xs, const int32_t* ys,
                      uint32_t* to) {
        const uint32_t* same = from + int64_t(y) * row;
        std::memcpy(to, same, size_t(span.from) * sizeof(uint32_t));
        int32_t x = span.from + gatherRow({from, row, xs + span.from, ys + span.from, span.to - span.from,
                                           to + span.from, everyLine});
        for (; x < span.to; ++x) to[x] = from[int64_t(ys[x]) * row + xs[x]];
        std::memcpy(to + span.to, same + span.to, size_t(m.width - span.to) * sizeof(uint32_t));
    };
    const int64_t fade = m.fadeDirection ? 255 - level : level;
    const auto moveAlphaRow = filter_rows::GetFilterRows().moveAlphaRow;
    const bool alpha32 = alphaMode && sizeof(P) == 4 && fade >= 0 && fade <= 255 &&
                         int64_t(m.height) * m.sourceRow < INT32_MAX && int64_t(m.height) * m.sourceAlphaRow < INT32_MAX;
    // An opaque picture (or one alpha all over) needs no alpha read per
    // pixel: every pixel is shown, or none, and the faded alpha is one value.
    const int32_t uniformAlpha = alpha32 ? UniformValue(m.sourceAlpha, m.sourceAlphaRow, m.width, m.height) : -1;
    // Row y from the positions xs, ys.
    auto moveRow = [&](int32_t y, Span span, const int32_t* xs, const int32_t* ys) {
        P* dst = At<P>(m.destination, m.destinationRow, 0, y);
        if (plain) {
            const P* src = static_cast<const P*>(m.source);
            for (int32_t x = 0; x < m.width; ++x) dst[x] = src[ys[x] * m.sourceRow + xs[x]];
            return;
        }
        if (faded.data) {
            gather(static_cast<const uint32_t*>(faded.data), m.width, y, span, xs, ys,
                   reinterpret_cast<uint32_t*>(dst));
            return;
        }
        if (crossFade32) {
            const P* src = static_cast<const P*>(m.source);
            const P* sec = static_cast<const P*>(m.second);
            const uint32_t a = uint32_t(level), b = 256 - a;
            int32_t x = 0;
            if (narrowIndex)
                x = crossFadeRow({reinterpret_cast<const uint32_t*>(src), m.sourceRow,
                                  reinterpret_cast<const uint32_t*>(sec), m.secondRow, xs, ys, a, m.width,
                                  reinterpret_cast<uint32_t*>(dst), everyLine});
            for (; x < m.width; ++x)
                dst[x] = P(CrossFade32(src[ys[x] * m.sourceRow + xs[x]], sec[ys[x] * m.secondRow + xs[x]], a, b));
            return;
        }
        uint8_t* outAlpha = m.destinationAlpha ? ByteAt(m.destinationAlpha, m.destinationAlphaRow, 0, y) : nullptr;
        if (uniformAlpha >= 0) {
            if (outAlpha) std::memset(outAlpha, int((uniformAlpha * fade) / 255), size_t(m.width));
            if (uniformAlpha == 0) return;
            gather(static_cast<const uint32_t*>(m.source), m.sourceRow, y, span, xs, ys,
                   reinterpret_cast<uint32_t*>(dst));
            return;
        }
        int32_t x = 0;
        if (alpha32)
            x = moveAlphaRow({reinterpret_cast<const uint32_t*>(m.source), m.sourceRow, m.sourceAlpha, m.sourceAlphaRow,
                              xs, ys, uint32_t(fade), m.width, reinterpret_cast<uint32_t*>(dst), outAlpha, everyLine});
        for (; x < m.width; ++x) {
            const int32_t xs1 = xs[x], ys1 = ys[x];
            // The lines a few pixels ahead start coming while these wait.
            if (alphaMode && (x & 7) == 0 && x + kAhead < m.width) {
                __builtin_prefetch(At<const P>(m.source, m.sourceRow, xs[x + kAhead], ys[x + kAhead]));
                __builtin_prefetch(ByteAt(m.sourceAlpha, m.sourceAlphaRow, xs[x + kAhead], ys[x + kAhead]));
            }
            const P p = *At<const P>(m.source, m.sourceRow, xs1, ys1);
            if (alphaMode) {
                const int64_t a = *ByteAt(m.sourceAlpha, m.sourceAlphaRow, xs1, ys1);
                if (a) {
                    dst[x] = p;
                    if (outAlpha) outAlpha[x] = uint8_t((a * fade) / 255);
                } else if (outAlpha) {
                    outAlpha[x] = 0;
                }
            } else if (m.second) {
                const P q = *At<const P>(m.second, m.secondRow, xs1, ys1);
                dst[x] = BlendPixel<W>(m.format, q, p, level);
            } else {
                dst[x] = p;
                if (m.sourceMask && m.destinationMask)
                    SetMaskBit(m.destinationMask + y * m.destinationMaskRow, x,
                               MaskBit(m.sourceMask + ys1 * m.sourceMaskRow, xs1));
                if (readAlpha)
                    *ByteAt(m.destinationAlpha, m.destinationAlphaRow, x, y) =
                        *ByteAt(readAlpha, readAlphaRow, xs1, ys1);
            }
        }
    };
    if (!pairRows) {
        for (int32_t y = 0; y < m.height; ++y) moveRow(y, positions(y, xs, ys, nullptr, nullptr), xs, ys);
        return 0;
    }
    moveRow(0, positions(0, xs, ys, nullptr, nullptr), xs, ys);
    int32_t y = 1;
    for (; y < m.height - y; ++y) {
        const Span span = positions(y, xs, ys, pairXs, pairYs);
        moveRow(y, span, xs, ys);
        moveRow(m.height - y, span, pairXs, pairYs);
    }
    if (y == m.height - y) moveRow(y, positions(y, xs, ys, nullptr, nullptr), xs, ys);
    return 0;
}

// Floor of the square root of a 64-bit value (0 for negatives).
int64_t IntSqrt64(int64_t value) {
    if (value <= 0) return 0;
    int64_t r = int64_t(std::sqrt(double(value)));
    while (r * r > value) --r;
    while ((r + 1) * (r + 1) <= value) ++r;
    return r;
}

int32_t ClampIndex(double v, int32_t size) {
    if (!(v >= 0)) return 0;
    return v >= size ? size - 1 : int32_t(v);
}

// How far a pixel at distance `dist` moves, as a multiple of its offset
// from the centre.
double RippleFactor(const vcRippleJob& job, int32_t phase, int32_t dist) {
    if (job.radius == 0) return 0.0;
    double angle = double(dist) / job.waveLength * kTwoPi - phase;
    // Whole turns only make the loops below long.
    if (std::fabs(angle) > 4 * kTwoPi) angle = std::fmod(angle, kTwoPi);
    while (angle > kTwoPi) angle -= kTwoPi;
    while (angle < 0) angle += kTwoPi;
    const int32_t i = std::clamp<int32_t>(int32_t(angle / 0.001), 0, kRotationTableSize - 1);
    double factor = job.amplitude * job.sine[i] * double(int64_t(job.radius) - dist) / job.radius;
    if (dist != 0) factor *= job.waveLength / dist;
    return factor;
}

// The job's kept roots for a swirl of its size, made on first use; null
// without a place to keep them or memory for them (each row then works
// them out). limit: r * r, below 2^31.
const uint16_t* KeptRoots(const vcSwirlJob& job, double cx, double cy, double sx, double sy, double limit,
                          int32_t lastRoot) {
    vcSwirlRoots* kept = job.roots;
    if (!kept) return nullptr;
    if (kept->roots && kept->width == job.width && kept->height == job.height) return kept->roots;
    FreeSwirlRoots(kept);
    const int32_t rows = job.height / 2 + 1;
    auto* roots = static_cast<uint16_t*>(AllocHostMem(size_t(job.width) * size_t(rows) * sizeof(uint16_t), 0));
    if (!roots) return nullptr;
    for (int32_t y = 0; y < rows; ++y) {
        const double dy = (y - cy) * sy;
        for (int32_t x = 0; x < job.width; ++x) {
            const double dx = (x - cx) * sx, d2 = dx * dx + dy * dy;
            // As the rows work it out; outside any root of the tables does.
            const int32_t root = d2 < limit ? int32_t(std::sqrt(double(int32_t(d2)))) : 0;
            roots[size_t(y) * size_t(job.width) + size_t(x)] = uint16_t(std::min(root, lastRoot));
        }
    }
    kept->roots = roots, kept->width = job.width, kept->height = job.height;
    return roots;
}

// The columns of a swirl row inside its circle, dxSquared[x] + dySquared
// below the limit as the rows test it: column width - x has the negated dx
// of column x, so they lie between a column and its mirror.
Span InsideColumns(const double* dxSquared, double dySquared, double limit, int32_t width) {
    int32_t low = 0, high = width / 2;
    if (!(dxSquared[high] + dySquared < limit)) return {0, 0};
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (dxSquared[middle] + dySquared < limit)
            high = middle;
        else
            low = middle + 1;
    }
    return {low, std::min(width, width - low + 1)};
}

template <typename W>
int32_t Swirl(const vcSwirlJob& job, int32_t angle) {
    if (job.width < 1 || job.height < 1) return 0;
    const int32_t folded = angle > 359 ? 720 - angle : angle;
    const double radians = folded * 0.017453292519943295;
    const int64_t level = (int64_t(angle) * 255) / 720;
    const double cx = job.width * 0.5, cy = job.height * 0.5, r = std::max(cx, cy);
    const double sx = job.width > job.height ? 1.0 : double(job.height) / double(job.width);
    const double sy = job.width > job.height ? double(job.width) / double(job.height) : 1.0;
    const MovePlanes m = PlanesOf(job);
    auto one = [&](int32_t x, int32_t y, int32_t* xs, int32_t* ys) {
        const double dx = (x - cx) * sx, dy = (y - cy) * sy, d2 = dx * dx + dy * dy;
        if (d2 >= r * r) {
            *xs = x, *ys = y;
            return;
        }
        const double f = 1 - double(IntSqrt64(int64_t(d2))) / r, t = radians * f * f;
        double s, c;
        if (angle >= 0) {
            const int32_t i = std::clamp<int32_t>(int32_t(t / 0.001), 0, kRotationTableSize - 1);
            s = job.sine[i], c = job.cosine[i];
        } else {
            s = std::sin(t), c = std::cos(t);
        }
        *xs = ClampIndex((c * dx - s * dy) / sx + cx, job.width);
        *ys = ClampIndex((s * dx + c * dy) / sy + cy, job.height);
    };
    // Angles from the tables and distances whose whole part fits 32 bits go
    // by rows: dx and its square worked out once per column, the sine and
    // cosine once per whole root of a distance inside the circle.
    const bool byRows = angle >= 0 && r * r < 2147483648.0;
    const int32_t roots = byRows ? int32_t(r) + 1 : 0;
    HostBlock tables(byRows ? (size_t(job.width) + size_t(roots)) * 2 * sizeof(double) : 0);
    if (byRows && !tables.data) return ERR_MEM;
    double *dx = nullptr, *dxSquared = nullptr, *sine = nullptr, *cosine = nullptr;
    if (byRows) {
        dx = static_cast<double*>(tables.data), dxSquared = dx + job.width;
        sine = dxSquared + job.width, cosine = sine + roots;
        for (int32_t x = 0; x < job.width; ++x) dx[x] = (x - cx) * sx, dxSquared[x] = dx[x] * dx[x];
        for (int32_t root = 0; root < roots; ++root) {
            const double f = 1 - double(root) / r, t = radians * f * f;
            const int32_t i = std::clamp<int32_t>(int32_t(t / 0.001), 0, kRotationTableSize - 1);
            sine[root] = job.sine[i], cosine[root] = job.cosine[i];
        }
    }
    const auto swirlRow = filter_rows::GetFilterRows().swirlRow;
    const uint16_t* keptRoots = byRows ? KeptRoots(job, cx, cy, sx, sy, r * r, roots - 1) : nullptr;
    // Row height - y mirrors row y through the centre: the kernel works
    // out both at once (rows 0 .. height / 2 come here).
    return MovePixels<W>(m, level, byRows, [&](int32_t y, int32_t* xs, int32_t* ys, int32_t* pairXs, int32_t* pairYs) {
        int32_t x = 0;
        const double dy = (y - cy) * sy;
        if (byRows) {
            x = swirlRow(
                {dx,    dxSquared, dy,         dy * dy,
                 r * r, sine,      cosine,     roots - 1,
                 sx,    sy,        cx,         cy,
                 y,     job.width, job.height, xs,
                 ys,    pairXs,    pairYs,     keptRoots ? keptRoots + size_t(y) * size_t(job.width) : nullptr});
        }
        for (int32_t rest = x; rest < job.width; ++rest) one(rest, y, xs + rest, ys + rest);
        if (pairXs)
            for (int32_t rest = x; rest < job.width; ++rest) one(rest, job.height - y, pairXs + rest, pairYs + rest);
        return byRows ? InsideColumns(dxSquared, dy * dy, r * r, job.width) : Span{0, job.width};
    });
}

template <typename W>
int32_t Ripple(vcRippleJob& job, int32_t frame) {
    int32_t phase = job.phase;
    int64_t level = 0;
    if (frame >= 0) {
        const int64_t n = job.halfCount;
        job.amplitude = double(frame < n ? frame : 2 * n - frame) * job.amplitudeStep;
        phase = frame;
        // No frames, no fade: the level needs a count to divide by.
        if (n > 0) level = (int64_t(frame) * 255) / (2 * n);
    }
    job.cursor = job.distances;
    const MovePlanes m = PlanesOf(job);
    // The displacement depends on the distance alone: one factor per
    // distance, when they all lie in a table no longer than the distances'.
    // Distances BuildRippleTables made need no search for their range (a
    // row that holds one the table misses goes pixel by pixel from there).
    const int64_t cells = m.width > 0 && m.height > 0 ? int64_t(m.width) * m.height : 0;
    int32_t lowest = INT32_MAX, highest = -1;
    if (job.distanceCount > 0) {
        lowest = 0, highest = job.distanceCount - 1;
    } else {
        for (int64_t i = 0; i < cells; ++i) {
            lowest = std::min(lowest, job.distances[i]);
            highest = std::max(highest, job.distances[i]);
        }
    }
    const bool byRows = cells > 0 && lowest >= 0 && highest < cells;
    HostBlock table(byRows ? size_t(highest + 1) * sizeof(double) : 0);
    if (byRows && !table.data) return ERR_MEM;
    auto* factors = static_cast<double*>(table.data);
    for (int32_t d = 0; byRows && d <= highest; ++d) factors[d] = RippleFactor(job, phase, d);
    const auto rippleRow = filter_rows::GetFilterRows().rippleRow;
    return MovePixels<W>(m, level, false, [&](int32_t y, int32_t* xs, int32_t* ys, int32_t*, int32_t*) {
        int32_t x = 0;
        if (byRows) {
            x = rippleRow({job.cursor, factors, highest + 1, double(job.centreX), double(job.centreY), y, job.width,
                           job.height, xs, ys});
            job.cursor += x;
            if (x > 0) job.resultX = xs[x - 1], job.resultY = ys[x - 1];
        }
        for (; x < job.width; ++x) {
            RippleDisplace(phase, x, y, &job);
            xs[x] = job.resultX, ys[x] = job.resultY;
        }
        return Span{0, job.width};
    });
}

void FillTable(double* table, double (*fn)(double)) {
    double x = 0.0;
    for (int32_t i = 0; i < kRotationTableSize; ++i, x += 0.001) table[i] = fn(x);
}

}  // namespace

void FreeSwirlRoots(vcSwirlRoots* roots) {
    FreeHostMem(roots->roots);
    *roots = {};
}

void InitRotationTables(vcSwirlJob* job) {
    FillTable(job->sine, [](double x) { return std::sin(x); });
    FillTable(job->cosine, [](double x) { return std::cos(x); });
}

int32_t SwirlPixels16(const vcSwirlJob* job, int32_t angle) { return Swirl<Work16>(*job, angle); }
int32_t SwirlPixels32(const vcSwirlJob* job, int32_t angle) { return Swirl<Work32>(*job, angle); }

void BuildRippleTables(vcRippleJob* job) {
    FillTable(job->sine, [](double x) { return std::sin(x); });
    int32_t* d = job->distances;
    int32_t farthest = -1;
    for (int64_t y = 0; y < job->height; ++y)
        for (int64_t x = 0; x < job->width; ++x) {
            const int64_t dx = x - job->centreX, dy = y - job->centreY;
            *d = int32_t(IntSqrt64(dx * dx + dy * dy));
            farthest = std::max(farthest, *d++);
        }
    job->distanceCount = farthest + 1;
}

void RippleDisplace(int32_t phase, int32_t x, int32_t y, vcRippleJob* job) {
    const double factor = RippleFactor(*job, phase, *job->cursor++);
    job->resultX = ClampIndex(x + (x - double(job->centreX)) * factor, job->width);
    job->resultY = ClampIndex(y + (y - double(job->centreY)) * factor, job->height);
}

int32_t RipplePixels16(vcRippleJob* job, int32_t frame) { return Ripple<Work16>(*job, frame); }
int32_t RipplePixels32(vcRippleJob* job, int32_t frame) { return Ripple<Work32>(*job, frame); }
