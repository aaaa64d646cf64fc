/*
 * Fills a rectangle of a 16- or 32-bit picture with a linear, radial or conical gradient.
 * RenderGradient turns the stops into a table of 16.16 positions, picks the position generator for
 * the style and hands both to RenderRows. There each pixel's position is looked up in a span,
 * which caches two neighbouring stops and is chosen again only when a position leaves it. Start
 * must come before a row's first Next, and Next just once per pixel from the left, because it
 * advances the generator.
 */
#include "pixel/gradient/render_gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pixel/kernels/pixel_convert.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// v truncated towards zero, kept inside the range of T; NaN gives 0. Doubles
// from outside (stop positions, centres, angles) never reach an integer
// conversion out of range.
template <typename T>
T Truncate(double v) {
    if (!(v == v)) return 0;
    // For int64_t the largest value rounds up to 2^63 as a double, which the type cannot hold;
    // testing with >= keeps it away from the cast.
    constexpr double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// 16.16 of a value given in pixels (64-bit: sides above 32767 fit).
int64_t Fixed(double v) { return Truncate<int64_t>(v * 65536.0); }

// Positions wrap as 32-bit integers where the rules let them.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

vcFixedColorStop StopOf(int32_t position, uint32_t colour) {
    // Times 257 spreads a byte over 16 bits (0x80 becomes 0x8080), so GreenOf and RedBlueOf get
    // the same byte back with a shift by 8.
    return {position, uint16_t(((colour >> 16) & 0xFF) * 257), uint16_t(((colour >> 8) & 0xFF) * 257),
            uint16_t((colour & 0xFF) * 257)};
}

int32_t BuildStopTable(const vcGradient& g, vcFixedColorStop* table) {
    // Stops past GRADIENT_MAX_STOPS are dropped, which keeps the writes inside the caller's array.
    // The order is kept as given, and the search in FirstAbove counts on rising positions.
    const int32_t count = int32_t(std::min<uint32_t>(g.stopCount, GRADIENT_MAX_STOPS));
    if (count > 0) {
        for (int32_t k = 0; k < count; ++k)
            table[k] = StopOf(Truncate<int32_t>(g.stops[k].position * 65536.0), g.stops[k].color);
        return count;
    }
    if (g.style == GRADIENT_CONICAL) {
        // The ramp runs end, start, end, so the turn closes on the colour it began with. A balance
        // of 0.25 puts the start colour at 16384.
        table[0] = StopOf(0, g.endColor);
        table[1] = StopOf(Truncate<int32_t>(g.balance * 65536.0), g.startColor);
        table[2] = StopOf(65536, g.endColor);
        return 3;
    }
    table[0] = StopOf(0, g.startColor);
    table[1] = StopOf(65536, g.endColor);
    return 2;
}

uint32_t GreenOf(const vcFixedColorStop& s) { return s.green >> 8; }
uint32_t RedBlueOf(const vcFixedColorStop& s) { return uint32_t(s.red >> 8) << 16 | (s.blue >> 8); }

// One end of a span: a position and the colour of a stop.
struct vcSpanEnd {
    // 64 bits, because mirroring and adding the whole part of t can pass the 32-bit range before
    // SelectGradientSpan wraps the result.
    int64_t position;
    const vcFixedColorStop* colour;
};

// First index whose position is greater than t (the count when none is).
int32_t FirstAbove(const vcGradientSpan* span, int64_t t) {
    // A stop exactly at t counts as passed. With stops at 0, 32768, 32768 and 65536, t = 32768
    // gives 3: the second of the pair becomes the left end, which makes a hard colour edge.
    int32_t k = 0;
    while (k < span->stopCount && span->stops[k].position <= t) ++k;
    return k;
}

}  // namespace

void SelectGradientSpan(vcGradientSpan* span, int32_t t) {
    span->needReset = 0;
    if (span->stopCount < 1) {
        *span = {0, 0, 0, 0, INT32_MIN, INT32_MAX, 0, span->stops, span->stopCount, span->spread, 0};
        return;
    }
    const vcFixedColorStop* stops = span->stops;
    const vcFixedColorStop& first = stops[0];
    const vcFixedColorStop& last = stops[span->stopCount - 1];
    vcSpanEnd left, right;
    if (span->spread == GRADIENTSPREAD_REFLECT) {
        const bool odd = (uint32_t(t) >> 16) & 1;
        // Odd periods run backwards: t = 0x14000 gives f = 0xC000. Negative positions follow the
        // same rule: -1 lies in period -1, which is odd, and gives f = 1.
        const int64_t f = odd ? 0x10000 - (t & 0xFFFF) : (t & 0xFFFF);
        const int32_t k = FirstAbove(span, f);
        if (k == 0) {
            // Outside the stops the span reaches to the stop's own mirror image, across 0 here and
            // across 0x10000 after the last stop, with one colour at both ends.
            left = {-int64_t(first.position), &first};
            right = {first.position, &first};
        } else if (k == span->stopCount) {
            left = {last.position, &last};
            right = {0x20000 - int64_t(last.position), &last};
        } else {
            left = {stops[k - 1].position, &stops[k - 1]};
            right = {stops[k].position, &stops[k]};
        }
        // Mirrored: the ends trade places and colours.
        if (odd) {
            const vcSpanEnd oldLeft = left;
            // With stops at 0x4000 and 0x10000 and t = 0x14000, the ends become 0 and 0xC000;
            // adding the whole part 0x10000 gives 0x10000 to 0x1C000, which holds t.
            left = {0x10000 - right.position, right.colour};
            right = {0x10000 - oldLeft.position, oldLeft.colour};
        }
        // The whole part of t, with its sign.
        const int64_t whole = int32_t(uint32_t(t) & 0xFFFF0000u);
        left.position += whole;
        right.position += whole;
    } else {
        const int32_t k = FirstAbove(span, t);
        if (k == 0) {
            // Open-ended spans have the same colour at both ends, so their stepper is 0 and the
            // wrapped width computed below has no effect.
            left = {INT32_MIN, &first};
            right = {first.position, &first};
        } else if (k == span->stopCount) {
            left = {last.position, &last};
            right = {INT32_MAX, &last};
        } else {
            left = {stops[k - 1].position, &stops[k - 1]};
            right = {stops[k].position, &stops[k]};
        }
    }
    span->leftPos = Wrap(left.position);
    span->rightPos = Wrap(right.position);
    span->leftGreen = GreenOf(*left.colour);
    span->leftRedBlue = RedBlueOf(*left.colour);
    span->rightGreen = GreenOf(*right.colour);
    span->rightRedBlue = RedBlueOf(*right.colour);
    const int32_t d = Wrap(int64_t(span->rightPos) - span->leftPos);
    const bool flat = span->leftGreen == span->rightGreen && span->leftRedBlue == span->rightRedBlue;
    // The rounded reciprocal of the width, scaled so that a full span makes 256 steps. A width of
    // 65536 gives 256; halfway in, 32768 * 256 >> 16 is 128. The test for 0 also prevents a
    // division by zero when both ends coincide.
    span->stepper = d == 0 || flat ? 0 : int32_t(((int64_t(1) << 24) + d / 2) / d);
}

namespace {

// The span holding t, and t's distance into it in 1/256 steps.
uint32_t Distance(vcGradientSpan* span, int32_t t) {
    // The left end belongs to the span and the right end does not, matching FirstAbove. needReset
    // forces the first choice, before the positions in the span mean anything.
    if (span->needReset || t < span->leftPos || t >= span->rightPos) SelectGradientSpan(span, t);
    const uint32_t product = uint32_t(Wrap(int64_t(t) - span->leftPos)) * uint32_t(span->stepper);
    return uint32_t(int32_t(product) >> 16);
}

}  // namespace

uint32_t InterpolateGradient32(vcGradientSpan* span, int32_t t) {
    const uint32_t dist = Distance(span, t), idist = 256 - dist;
    // Red and blue share one multiplication in separate 16-bit lanes. The weights add up to 256,
    // so a lane reaches at most 255 * 256 = 65280 and cannot spill into its neighbour. Green
    // already lands in bits 8 to 15 and needs no shift.
    return (((idist * span->leftRedBlue + dist * span->rightRedBlue) >> 8) & 0x00FF00FF) |
           ((idist * span->leftGreen + dist * span->rightGreen) & 0x0000FF00);
}

uint32_t InterpolateGradient16(vcGradientSpan* span, int32_t t) {
    const uint32_t dist = Distance(span, t), idist = 256 - dist;
    const uint32_t rb = idist * span->leftRedBlue + dist * span->rightRedBlue;
    const uint32_t g = idist * span->leftGreen + dist * span->rightGreen;
    // Each weighted sum is an 8.8 value; the shifts move its top five bits (six for green)
    // straight into their 565 places without rounding to 8 bits first.
    return ((rb >> 16) & 0xF800) | ((rb >> 11) & 0x001F) | ((g >> 5) & 0x07E0);
}

namespace {

// Positions along a row, one style each: Start(j) for row j, then Next()
// per pixel from the left.
struct LinearPositions {
    double dx = 0, dy = 0, step = 0;
    int64_t p1x = 0, p1y = 0;
    bool flat = true;
    double t = 0;

    LinearPositions(const vcGradient& g, double w, double h) {
        int32_t a = g.angle % 360;
        // The remainder keeps the sign of the angle: -90 becomes 270.
        if (a < 0) a += 360;
        int64_t p2x = 0, p2y = 0;
        if (a == 0) {
            p2y = Fixed(h);
        } else if (a == 90) {
            p2x = Fixed(w);
        } else if (a == 180) {
            p1y = Fixed(h);
        } else if (a == 270) {
            p1x = Fixed(w);
        } else {
            // The end point is the foot of the perpendicular from the far
            // corner onto the line through the near one.
            const double s = std::tan(a * kPi / 180);
            // In this step y points up and the near corner is the origin. For 100 x 100 at 45
            // degrees the far corner is (100, -100), b is about -200 and the foot about (100,
            // -100), so the line runs from the top left to the bottom right corner.
            const double x0 = a < 180 ? w : -w, y0 = (90 <= a && a <= 270) ? h : -h;
            const double b = y0 - s * x0;
            const double X = b / (-1 / s - s);
            const double Y = s * X + b;
            if (X > 0 && Y > 0) {
                p1y = Fixed(h), p2x = Fixed(X), p2y = Fixed(h - Y);
            } else if (X >= 0 && Y <= 0) {
                p2x = Fixed(X), p2y = Fixed(-Y);
            } else if (X <= 0 && Y >= 0) {
                p1x = Fixed(-X), p1y = Fixed(Y);
            } else if (X < 0 && Y < 0) {
                p1x = Fixed(w), p2x = Fixed(w + X), p2y = Fixed(-Y);
            }
        }
        dx = double(p2x - p1x) / 65536;
        dy = double(p2y - p1y) / 65536;
        const double l = dx * dx + dy * dy;
        flat = l == 0;
        if (flat) return;
        // Dividing by the squared length turns the dot product with a pixel's offset into a
        // fraction of the line: 4 pixels wide at 90 degrees, dx is 0.25 and step 16384.
        dx = dx / l;
        dy = dy / l;
        step = dx * 65536;
    }
    void Start(int32_t j) {
        // Measured at pixel centres, hence the halves of 32768. In the 4-pixel example the row
        // starts at 8192, not 0.
        t = -dx * double(p1x) - dy * double(p1y) + dx * 32768 + dy * (65536.0 * j + 32768);
    }
    int32_t Next() {
        if (flat) return 0;
        const int32_t position = Truncate<int32_t>(t);
        t += step;
        return position;
    }
};

struct RadialPositions {
    double kx, ky, a = 0, scale = 0;
    bool empty;
    double dx = 0, dy = 0;

    RadialPositions(const vcGradient& g, int32_t width, int32_t height) {
        const double w = width, h = height;
        kx = double(Fixed(w * g.centerX)) / 65536;
        ky = double(Fixed(h * g.centerY)) / 65536;
        const double m = std::max(std::fabs(0.5 - g.centerX), std::fabs(0.5 - g.centerY));
        const double f = g.border == 1.0 ? 0.01 : 1 - g.border;
        // w^2 + h^2 in 64 bits: sides above 32767 would overflow 32.
        const int64_t diagonal2 = int64_t(width) * width + int64_t(height) * height;
        // A centred 300 x 400 gradient without border has a diagonal of 500 and a radius of 250;
        // moving the centre off the middle lengthens it.
        const int64_t radius = Fixed(std::sqrt(double(diagonal2)) * (m + 0.5) * f);
        empty = radius == 0;
        const double r = double(radius) / 65536;
        a = -(r * r);
        // With det below, this comes to 65536 * distance / r: at radius 250, a pixel 125 away from
        // the centre gets 32768.
        scale = -65536 / (2 * a);
    }
    void Start(int32_t j) {
        dy = (j + 0.5) - ky;
        dx = 0.5 - kx;
    }
    int32_t Next() {
        // Every pixel takes the first stop's colour.
        if (empty) return INT32_MIN;
        const double det = -4 * a * (dx * dx + dy * dy);
        dx += 1.0;
        return Truncate<int32_t>(det > 0 ? scale * (0 + std::sqrt(det)) : scale * 0);
    }
};

struct ConicalPositions {
    double kx, ky, base;
    double dy = 0;
    int32_t i = 0;

    ConicalPositions(const vcGradient& g, double w, double h) {
        kx = double(Fixed(w * g.centerX)) / 65536;
        ky = double(Fixed(h * g.centerY)) / 65536;
        // Degrees in 16.16, as a 32-bit word (not reduced modulo 360).
        const int32_t angle16 = int32_t(uint32_t(g.angle) << 16);
        base = angle16 * kPi / 180 / 65536;
    }
    void Start(int32_t j) {
        dy = (j + 0.5) - ky;
        i = 0;
    }
    int32_t Next() {
        const double dx = (i++ + 0.5) - kx;
        const double theta = std::fmod(base + std::atan2(dy, dx) + 2 * kPi, 2 * kPi);
        // The position falls as the angle grows: directly right of the centre at angle 0 it is
        // 65536, directly below it 49152. 65536 already belongs to the odd period, where
        // reflecting maps it to the last stop.
        return Truncate<int32_t>((theta / (-2 * kPi) + 1) * 65536);
    }
};

template <typename Positions>
void RenderRows(const vcGradientJob& job, Positions& positions, const vcFixedColorStop* stops, int32_t count,
                int32_t spread) {
    const int64_t bpp = job.bytesPerPixel;
    for (int32_t j = 0; j < job.height; ++j) {
        auto* row = static_cast<uint8_t*>(job.pixels) + ((int64_t(job.y) + j) * job.rowLength + job.x) * bpp;
        // Each row begins with a fresh span marked for reset, so the placeholder range is never
        // used for a colour.
        vcGradientSpan span{0, 0, 0, 0, 0, 65536, 0, stops, count, spread, 1};
        positions.Start(j);
        if (bpp == 4) {
            auto* out = reinterpret_cast<uint32_t*>(row);
            if (job.format == PIXFMT_NATIVE32)
                for (int32_t i = 0; i < job.width; ++i) out[i] = InterpolateGradient32(&span, positions.Next());
            else
                for (int32_t i = 0; i < job.width; ++i)
                    out[i] = ArgbToFormat32(job.format, InterpolateGradient32(&span, positions.Next()));
        } else {
            auto* out = reinterpret_cast<uint16_t*>(row);
            for (int32_t i = 0; i < job.width; ++i)
                out[i] = uint16_t(Rgb565ToFormat16(job.format, InterpolateGradient16(&span, positions.Next())));
        }
    }
}

}  // namespace

void RenderGradient(const vcGradientJob* job) {
    // A missing gradient, an empty rectangle, another pixel size or an unknown style draws
    // nothing. The rectangle is not clipped, so it must lie inside the picture.
    if (!job->gradient || job->width < 1 || job->height < 1) return;
    if (job->bytesPerPixel != 2 && job->bytesPerPixel != 4) return;
    const vcGradient& g = *job->gradient;
    vcFixedColorStop stops[GRADIENT_MAX_STOPS];
    switch (g.style) {
    case GRADIENT_LINEAR: {
        const int32_t count = BuildStopTable(g, stops);
        LinearPositions positions(g, job->width, job->height);
        return RenderRows(*job, positions, stops, count, GRADIENTSPREAD_PAD);
    }
    case GRADIENT_RADIAL: {
        const int32_t count = BuildStopTable(g, stops);
        RadialPositions positions(g, job->width, job->height);
        return RenderRows(*job, positions, stops, count, GRADIENTSPREAD_PAD);
    }
    case GRADIENT_CONICAL: {
        const int32_t count = BuildStopTable(g, stops);
        ConicalPositions positions(g, job->width, job->height);
        return RenderRows(*job, positions, stops, count, GRADIENTSPREAD_REFLECT);
    }
    default: return;
    }
}
