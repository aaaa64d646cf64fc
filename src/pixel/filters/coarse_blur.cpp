#include "pixel/filters/coarse_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/errors/error_codes.h"
#include "pixel/filters/convolve.h"
#include "pixel/filters/filter_work.h"

namespace {

using filter_work::HostBlock;

// Where a fine pixel falls between the coarse samples (at the centres of
// their blocks): the sample before it and the share of the one after, 0
// beyond the first and last.
struct Between {
    int64_t index;
    double share;
};
Between Locate(int64_t fine, int64_t factor, int64_t count) {
    const double at = (double(fine) + 0.5) / double(factor) - 0.5;
    if (at <= 0) return {0, 0.0};
    const auto index = int64_t(at);
    if (index >= count - 1) return {count - 1, 0.0};
    return {index, at - double(index)};
}

// One pass of the taps along `count` values `step` apart, the ends
// replicated.
void Taps(const double* in, double* out, int64_t count, int64_t step, const double* taps, int32_t k) {
    const int64_t h = k / 2;
    for (int64_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (int32_t m = 0; m < k; ++m) sum += taps[m] * in[std::clamp<int64_t>(i + m - h, 0, count - 1) * step];
        out[i * step] = sum;
    }
}

}  // namespace

int32_t CoarseBlurAlphaPlane(uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height, double radius,
                             double sigma, int32_t factor, bool cut) {
    if (width < 1 || height < 1) return 0;
    const int64_t f = std::max(factor, 1);
    const double coarseSigma = sigma / double(f);
    // No blur: the plane as it is (cut at 1).
    if (!(std::fabs(coarseSigma) > 1e-10) || !std::isfinite(coarseSigma)) {
        if (cut)
            for (int64_t y = 0; y < height; ++y)
                for (uint8_t *p = pixels + y * rowBytes, *e = p + width; p < e; ++p) *p = *p ? 255 : 0;
        return 0;
    }
    const int32_t k = GetKernelWidth1D(radius / double(f), coarseSigma);
    const int64_t cw = (width + f - 1) / f, ch = (height + f - 1) / f;
    HostBlock kernel(size_t(k) * sizeof(double));
    HostBlock fields(size_t(2 * cw * ch + cw) * sizeof(double));
    HostBlock places(size_t(width) * sizeof(Between) + size_t(cw + 1) * sizeof(int64_t));
    if (!kernel.data || !fields.data || !places.data) return ERR_MEM;
    auto* taps = static_cast<double*>(kernel.data);
    BuildBlurTaps(coarseSigma, k, taps);
    auto* field = static_cast<double*>(fields.data);
    double* across = field + cw * ch;
    double* row = across + cw * ch;
    // Block averages (blocks at the right and bottom edges may be smaller).
    std::fill(field, field + cw * ch, 0.0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * rowBytes;
        if (!p[0] && !std::memcmp(p, p + 1, size_t(width - 1))) continue;  // an empty row adds nothing
        double* cells = field + (y / f) * cw;
        for (int64_t c = 0; c < cw; ++c) {
            uint32_t sum = 0;
            for (int64_t x = c * f, end = std::min<int64_t>(width, x + f); x < end; ++x) sum += p[x];
            cells[c] += sum;
        }
    }
    for (int64_t cy = 0; cy < ch; ++cy)
        for (int64_t cx = 0; cx < cw; ++cx)
            field[cy * cw + cx] /= double((std::min<int64_t>(width, (cx + 1) * f) - cx * f) *
                                          (std::min<int64_t>(height, (cy + 1) * f) - cy * f));
    for (int64_t cy = 0; cy < ch; ++cy) Taps(field + cy * cw, across + cy * cw, cw, 1, taps, k);
    for (int64_t cx = 0; cx < cw; ++cx) Taps(across + cx, field + cx, ch, cw, taps, k);
    // Back on the fine grid: each row between two coarse rows, each run of
    // pixels between two samples at once where both ends agree.
    auto* at = static_cast<Between*>(places.data);
    auto* runStart = reinterpret_cast<int64_t*>(at + width);
    for (int64_t x = 0; x < width; ++x) at[x] = Locate(x, f, cw);
    for (int64_t c = 0, x = 0; c <= cw; ++c) {
        while (x < width && at[x].index < c) ++x;
        runStart[c] = x;
    }
    auto level = [cut](double v) -> uint8_t {
        if (cut) return v >= 1.0 ? 255 : 0;
        return uint8_t(std::clamp(v, 0.0, 255.0));
    };
    for (int64_t y = 0; y < height; ++y) {
        const Between down = Locate(y, f, ch);
        const double* upper = field + down.index * cw;
        const double* lower = field + std::min(down.index + 1, ch - 1) * cw;
        for (int64_t c = 0; c < cw; ++c) row[c] = upper[c] + (lower[c] - upper[c]) * down.share;
        uint8_t* p = pixels + y * rowBytes;
        // Runs of one level are stored together.
        int64_t flat = 0;
        int flatLevel = -1;
        for (int64_t c = 0; c < cw; ++c) {
            const int64_t from = runStart[c], to = runStart[c + 1];
            const double a = row[c], b = row[std::min(c + 1, cw - 1)];
            // Between the two samples every value lies between theirs, so
            // equal levels at both ends are the level of the whole run.
            if (level(a) == level(b) && (flatLevel < 0 || flatLevel == level(a))) {
                if (flatLevel < 0) flat = from, flatLevel = level(a);
                continue;
            }
            if (flatLevel >= 0) std::memset(p + flat, flatLevel, size_t(from - flat)), flatLevel = -1;
            if (level(a) == level(b)) {
                flat = from, flatLevel = level(a);
                continue;
            }
            for (int64_t x = from; x < to; ++x) p[x] = level(a + (b - a) * at[x].share);
        }
        if (flatLevel >= 0) std::memset(p + flat, flatLevel, size_t(width - flat));
    }
    return 0;
}
