#include "pixel/filters/convolve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "core/runtime/stoppable_rows.h"
#include "core/runtime/termination.h"
#include "pixel/filters/filter_rows.h"
#include "pixel/filters/filter_work.h"
#include "pixel/kernels/pixel_work.h"

namespace {

using namespace pixel_work;
using filter_work::HostBlock;

constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTiny = 1e-10;

int32_t WidthFromRadius(double radius) {
    const double w = 2.0 * std::ceil(radius) + 1.0;
    return w < double(INT32_MAX) ? int32_t(w) : INT32_MAX;
}

// Three channel planes (or one alpha plane) of the area with padX
// replicated columns left and right and padY rows above and below; bytes
// in a 16-bit buffer keep their low bits zero.
struct Planes {
    int32_t count = 0;
    int64_t padX = 0, padY = 0, stride = 0, rows = 0;
    uint8_t* data = nullptr;
    uint8_t* Plane(int c) const { return data + c * stride * rows; }
    uint8_t* Row(int c, int64_t y) const { return Plane(c) + (y + padY) * stride + padX; }
    // Copies the edge pixels of every plane outward.
    void Replicate(int32_t width, int32_t height) const {
        for (int c = 0; c < count; ++c) {
            for (int64_t y = 0; y < height; ++y) {
                uint8_t* row = Row(c, y);
                std::memset(row - padX, row[0], size_t(padX));
                std::memset(row + width, row[width - 1], size_t(padX));
            }
            for (int64_t y = 0; y < padY; ++y) {
                std::memcpy(Plane(c) + y * stride, Plane(c) + padY * stride, size_t(stride));
                std::memcpy(Plane(c) + (padY + height + y) * stride, Plane(c) + (padY + height - 1) * stride,
                            size_t(stride));
            }
        }
    }
};

// Bytes of `count` planes padded by padX and padY around width x height;
// -1 when the size does not fit.
int64_t PlaneBytes(int32_t count, int64_t padX, int64_t padY, int32_t width, int32_t height) {
    int64_t bytes;
    if (__builtin_mul_overflow(int64_t(width) + 2 * padX, int64_t(height) + 2 * padY, &bytes) ||
        __builtin_mul_overflow(bytes, int64_t(count), &bytes))
        return -1;
    return bytes;
}

// The blur's taps along one side of the area, and how far its plane is
// padded on that side.
struct BlurAxis {
    const double* taps;
    int32_t k;
    int64_t pad;
};

// The Gaussian's samples g(j) = exp(-j^2 / (18 sigma^2)) / (sigma sqrt(2 pi))
// for j from `from` to `to` (0 <= from), summed. Far out they underflow to
// 0 and the sum stops; a tail still left after 2^20 samples (only for a
// sigma of many thousands of pixels) is summed by Euler-Maclaurin, whose
// error at that width is far below what a tap's share of a level needs.
double GaussianSum(double sigma, int64_t from, int64_t to) {
    auto g = [sigma](int64_t j) { return std::exp(-double(j) * double(j) / (18.0 * sigma * sigma)) / (sigma * kSqrt2Pi); };
    double sum = 0.0;
    int64_t j = from;
    for (; j <= to && j - from < (int64_t(1) << 20); ++j) {
        const double v = g(j);
        if (v == 0.0) return sum;
        sum += v;
    }
    if (j > to) return sum;
    const double spread = 3.0 * std::fabs(sigma) * 1.4142135623730951;  // sqrt(2) x the samples' deviation
    const double a = double(j), b = double(to), s2 = 9.0 * sigma * sigma;
    const double fa = g(j), fb = g(to);
    const double integral =
        (std::erfc(a / spread) - std::erfc(b / spread)) * spread * 0.886226925452758 / (sigma * kSqrt2Pi);
    return sum + integral + (fa + fb) / 2 + (a * fa - b * fb) / (12.0 * s2);
}

// The taps of a blur of kernel width k (h = k / 2) whose plane is padded
// by only pad < h on a side of at most pad + 1 pixels: every tap further
// out reads the edge pixel, whatever pixel it serves, so the outermost
// taps take the weight of all beyond them. 2 pad + 1 taps: the same sums
// as the full kernel's, up to rounding.
void BuildFoldedBlurTaps(double sigma, int32_t k, int64_t pad, double* taps) {
    // Tap d (its offset from the centre) gathers the samples 3d - 1, 3d and
    // 3d + 1; the kernel's last samples are +-(3k / 2).
    auto tap = [sigma](int64_t d) {
        const int64_t j = 3 * std::abs(d);
        return d ? GaussianSum(sigma, j - 1, j + 1) : GaussianSum(sigma, 0, 1) + GaussianSum(sigma, 1, 1);
    };
    const double outer = GaussianSum(sigma, 3 * pad - 1, (3 * int64_t(k)) / 2);  // offsets pad and beyond
    double sum = 2.0 * outer;
    for (int64_t d = 1 - pad; d < pad; ++d) sum += (taps[d + pad] = tap(d));
    taps[0] = taps[2 * pad] = outer;
    for (int64_t m = 0; m <= 2 * pad; ++m) taps[m] /= sum;
}

// Both loops keep what they use in locals: their byte stores could
// otherwise change anything as far as the compiler knows.
template <typename W>
void Unpack(const vcConvolveJob& job, const Planes& p) {
    const vcPixelFormat format = job.format;
    const int32_t width = job.width;
    for (int64_t y = 0; y < job.height; ++y) {
        const auto* src = At<const typename W::Pixel>(job.pixels, job.rowLength, 0, y);
        uint8_t* r = p.Row(0, y);
        uint8_t* g = p.Row(1, y);
        uint8_t* b = p.Row(2, y);
        if (format == W::kNative)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t w = src[x];
                r[x] = uint8_t(W::Red(w)), g[x] = uint8_t(W::Green(w)), b[x] = uint8_t(W::Blue(w));
            }
        else
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t w = W::ToWork(format, src[x]);
                r[x] = uint8_t(W::Red(w)), g[x] = uint8_t(W::Green(w)), b[x] = uint8_t(W::Blue(w));
            }
    }
}

template <typename W>
void PackRow(const vcConvolveJob& job, int64_t y, const int32_t* const out[3]) {
    auto* dst = At<typename W::Pixel>(job.pixels, job.rowLength, 0, y);
    const int32_t *r = out[0], *g = out[1], *b = out[2];
    const vcPixelFormat format = job.format;
    const int32_t width = job.width;
    if (format == PIXFMT_NATIVE32 && W::kNative == PIXFMT_NATIVE32)
        filter_rows::GetFilterRows().packWords(r, g, b, width, reinterpret_cast<uint32_t*>(dst));
    else if (format == W::kNative)
        for (int32_t x = 0; x < width; ++x) dst[x] = static_cast<typename W::Pixel>(W::Pack(r[x], g[x], b[x]));
    else
        for (int32_t x = 0; x < width; ++x)
            dst[x] = static_cast<typename W::Pixel>(W::FromWork(format, W::Pack(r[x], g[x], b[x])));
}

// What one tap of a row loop costs, as the stoppable work counts it.
constexpr int64_t kTapBytes = sizeof(double);
// Columns of a row loop go in blocks of this many, as many as its vectors
// take at once.
constexpr int64_t kColumnBlock = 16;

// work(x, n) over the columns [0, width) in pieces of whole blocks, each
// column costing columnBytes; false when a termination signal stopped it.
template <typename Work>
bool RunColumns(vcStoppableWork& stop, int32_t width, int64_t columnBytes, Work&& work) {
    const int64_t blocks = (int64_t(width) + kColumnBlock - 1) / kColumnBlock;
    return stop.Run(blocks, columnBytes * kColumnBlock, [&](int64_t first, int64_t count) {
        const int64_t x = first * kColumnBlock;
        work(x, std::min<int64_t>(count * kColumnBlock, width - x));
    });
}

// Work of a pass: one quantised row per plane and the blur's row of each
// tap.
struct PassRows {
    int32_t* out[3];
    const uint8_t** from;
};

// Separable blur of every plane: rows, quantised (and masked like the
// pixel's channels), then columns. emit(y, out) stores one finished row.
// Each sum starts from its first product: adding it to 0 gives the same
// value, or 0 for -0, which quantises alike. False when a termination
// signal stopped it (rows emitted so far stay).
template <typename Emit>
bool BlurPlanes(const Planes& p, int32_t width, int32_t height, const BlurAxis& across, const BlurAxis& down,
                const uint8_t* masks, const PassRows& rows, vcStoppableWork& stop, Emit&& emit) {
    const auto& kernels = filter_rows::GetFilterRows();
    const uint8_t** from = rows.from;
    // The axis' taps over a row into out; tap m of column 0 reads tapRow(m).
    auto taps = [&](const BlurAxis& axis, auto&& tapRow, int32_t* out) {
        return RunColumns(stop, width, axis.k * kTapBytes, [&](int64_t x, int64_t n) {
            for (int32_t m = 0; m < axis.k; ++m) from[m] = tapRow(m) + x;
            kernels.byteTapsRow({from, axis.taps, axis.k, int32_t(n), out + x});
        });
    };
    for (int c = 0; c < p.count; ++c)
        for (int64_t y = 0; y < height; ++y) {
            uint8_t* row = p.Row(c, y);
            // The whole row is read before any of it is stored back.
            if (!taps(across, [&](int32_t m) { return row - across.pad + m; }, rows.out[0])) return false;
            const int32_t* sums = rows.out[0];
            const uint8_t mask = masks[c];
            for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(sums[x] & mask);
        }
    p.Replicate(width, height);
    for (int64_t y = 0; y < height; ++y) {
        for (int c = 0; c < p.count; ++c)
            if (!taps(down, [&](int32_t m) { return p.Row(c, y + m - down.pad); }, rows.out[c])) return false;
        emit(y, rows.out);
    }
    return true;
}

// Work of the square kernels: the taps that are not 0 (a product of 0
// adds nothing to a sum of finite products) with their rows for up to
// three planes, per plane a ring of the k padded rows in use, widened to
// doubles once each, and a row of words.
struct SquareWork {
    double* weights = nullptr;
    const double** from = nullptr;
    int32_t* rowOf = nullptr;
    int32_t* columnOf = nullptr;
    double* ring = nullptr;
    uint32_t* words = nullptr;
    // Bytes for k x k taps and `planes` rings over width; -1 when too many.
    static int64_t Bytes(int32_t k, int32_t planes, int32_t width) {
        int64_t taps, ring;
        if (__builtin_mul_overflow(int64_t(k), int64_t(k), &taps) ||
            __builtin_mul_overflow(taps, int64_t(sizeof(double) + 2 * sizeof(int32_t) + 3 * sizeof(double*)), &taps) ||
            __builtin_mul_overflow(int64_t(planes) * k, int64_t(width) + k - 1, &ring) ||
            __builtin_mul_overflow(ring, int64_t(sizeof(double)), &ring) || __builtin_add_overflow(taps, ring, &ring) ||
            __builtin_add_overflow(ring, int64_t(width) * int64_t(sizeof(uint32_t)), &ring))
            return -1;
        return ring;
    }
    SquareWork() = default;
    // The parts of a block of Bytes(k, planes, width) bytes.
    SquareWork(void* block, int32_t k, int32_t planes, int32_t width) {
        const int64_t n = int64_t(k) * k;
        weights = static_cast<double*>(block);
        from = reinterpret_cast<const double**>(weights + n);
        rowOf = reinterpret_cast<int32_t*>(from + 3 * n);
        columnOf = rowOf + n;
        ring = reinterpret_cast<double*>(columnOf + n);
        words = reinterpret_cast<uint32_t*>(ring + int64_t(planes) * k * (int64_t(width) + k - 1));
    }
};

// Copies the outermost of `width` values at row + pad outward over `pad`.
void PadEdges(double* row, int32_t width, int64_t pad) {
    for (int64_t i = 0; i < pad; ++i) row[i] = row[pad], row[pad + width + i] = row[pad + width - 1];
}

// One square kernel over `planes` planes of width x height, in place:
// load(y, rows) widens source row y of every plane to doubles at rows[c]
// + k / 2 (the edges are copied outward here); direct(y) is where row y
// goes as words 0x00RRGGBB, or null: then emit as above. Row y is stored
// once rows up to y + k / 2 are loaded, and no row loaded later lies above
// y, so storing in place never changes what is still read. False when a
// termination signal stopped it (rows stored so far stay).
template <typename Load, typename Direct, typename Emit>
bool SquareRows(int32_t planes, int32_t width, int32_t height, const double* kernel, int32_t k,
                const SquareWork& work, const PassRows& rows, vcStoppableWork& stop, Load&& load, Direct&& direct,
                Emit&& emit) {
    const int64_t h = k / 2, stride = int64_t(width) + k - 1;
    int32_t count = 0;
    for (int32_t v = 0; v < k; ++v)
        for (int32_t u = 0; u < k; ++u) {
            const double t = kernel[int64_t(v) * k + u];
            if (t == 0.0) continue;
            work.weights[count] = t, work.rowOf[count] = v, work.columnOf[count] = u;
            ++count;
        }
    auto ringRow = [&](int c, int64_t py) { return work.ring + (int64_t(c) * k + py % k) * stride; };
    // Padded row py: source row py - h, clamped to the area.
    auto widen = [&](int64_t py) {
        double* to[3];
        for (int c = 0; c < planes; ++c) to[c] = ringRow(c, py);
        load(std::clamp<int64_t>(py - h, 0, height - 1), to);
        for (int c = 0; c < planes; ++c) PadEdges(to[c], width, h);
    };
    for (int64_t py = 0; py < k - 1; ++py) widen(py);
    const auto& kernels = filter_rows::GetFilterRows();
    for (int64_t y = 0; y < height; ++y) {
        widen(y + k - 1);
        const double** from[3] = {work.from, work.from + count, work.from + 2 * int64_t(count)};
        for (int c = 0; c < planes; ++c)
            for (int32_t t = 0; t < count; ++t) from[c][t] = ringRow(c, y + work.rowOf[t]) + work.columnOf[t];
        uint32_t* words = planes == 3 ? direct(y) : nullptr;
        // The taps' rows move along with each piece of the row.
        int64_t at = 0;
        const bool done = RunColumns(stop, width, int64_t(count) * planes * kTapBytes, [&](int64_t x, int64_t n) {
            for (int c = 0; c < planes; ++c)
                for (int32_t t = 0; t < count; ++t) from[c][t] += x - at;
            at = x;
            if (words)
                kernels.squareWords({{from[0], from[1], from[2]}, work.weights, count, int32_t(n), words + x});
            else
                for (int c = 0; c < planes; ++c)
                    kernels.squareRow({from[c], work.weights, count, int32_t(n), rows.out[c] + x});
        });
        if (!done) return false;
        if (!words) emit(y, rows.out);
    }
    return true;
}

}  // namespace

void BuildBlurTaps(double sigma, int32_t k, double* taps) {
    for (int32_t m = 0; m < k; ++m) taps[m] = 0.0;
    const int64_t b = (3 * int64_t(k)) / 2;
    for (int64_t i = -b; i <= b; ++i)
        taps[(i + b) / 3] += std::exp(-double(i * i) / (18.0 * sigma * sigma)) / (sigma * kSqrt2Pi);
    double sum = 0.0;
    for (int32_t m = 0; m < k; ++m) sum += taps[m];
    for (int32_t m = 0; m < k; ++m) taps[m] /= sum;
}

void BuildSquareKernel(int32_t mode, double sigma, int32_t k, double* kernel) {
    const int32_t h = k / 2;
    const double s = std::fabs(sigma) <= kTiny ? 1.0 : sigma;
    auto g = [s](int32_t u, int32_t v) { return std::exp(-double(u * u + v * v) / (2.0 * s * s)) / (kTwoPi * s * s); };
    const int64_t n = int64_t(k) * k;
    for (int64_t i = 0; i < n; ++i) kernel[i] = 0.0;
    if (mode == 'g') {
        for (int64_t i = 0; i < n; ++i) kernel[i] = -1.0;
        kernel[n / 2] = double(n - 1);
    } else if (mode == 's') {
        double sum = 0.0;
        for (int32_t v = -h; v <= h; ++v)
            for (int32_t u = -h; u <= h; ++u) sum += (kernel[int64_t(v + h) * k + u + h] = -g(u, v));
        kernel[n / 2] = -2.0 * sum;
    } else {
        for (int32_t v = -h; v <= h; ++v) {
            const int32_t u = -v;
            kernel[int64_t(v + h) * k + u + h] = (u == 0 ? 8.0 : -8.0) * g(u, v);
        }
    }
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) sum += kernel[i];
    const double factor = std::fabs(sum) <= kTiny ? 1.0 : 1.0 / sum;
    for (int64_t i = 0; i < n; ++i) kernel[i] *= factor;
}

int32_t GetKernelWidth1D(double radius, double sigma) {
    if (radius > 0) return WidthFromRadius(radius);
    if (!(std::fabs(sigma) > kTiny)) return 1;
    for (int64_t w = 5;; w += 2) {
        const int64_t h = w / 2;
        auto g = [sigma](int64_t u) { return std::exp(-double(u * u) / (2.0 * sigma * sigma)) / (sigma * kSqrt2Pi); };
        double n = 0.0;
        for (int64_t u = -h; u <= h; ++u) n += g(u);
        // Truncated to 0 or less; a sigma that is no number ends here too.
        // The search grows with sigma squared: a termination signal ends
        // it, and the filter then stops before its first band.
        if (!(g(h) / n * 255.0 >= 1.0) || w >= INT32_MAX || TerminationSignal()) return int32_t(w - 2);
    }
}

int32_t GetKernelWidth2D(double radius, double sigma) {
    if (radius > 0) return WidthFromRadius(radius);
    if (!(std::fabs(sigma) > kTiny) || !std::isfinite(sigma)) return 3;
    const double s2 = 2.0 * sigma * sigma;
    for (int64_t w = 5;; w += 2) {
        const int64_t h = w / 2;
        double n = 0.0;
        for (int64_t v = -h; v <= h; ++v)
            for (int64_t u = -h; u <= h; ++u) n += std::exp(-double(u * u + v * v) / s2) / (kTwoPi * sigma * sigma);
        const double edge = std::exp(-double(h * h) / s2) / (sigma * kSqrt2Pi) / n;
        if (edge < 0.00392156862745098 || w >= INT32_MAX || TerminationSignal()) return int32_t(w - 2);
    }
}

namespace {

template <typename T>
void* PadPixelsOf(const void* source, int32_t width, int32_t height, int64_t rowStep, int32_t k, void* buffer,
                  int64_t rowLength, int32_t* outRowLength) {
    if (rowLength > INT32_MAX) return nullptr;
    const int64_t rows = int64_t(height) + k;
    int64_t bytes;
    if (rows > 0 && __builtin_mul_overflow(rows, rowLength * int64_t(sizeof(T)), &bytes)) return nullptr;
    if (!buffer) buffer = AllocHostMem(rows > 0 ? size_t(bytes) : 1, 0);
    if (!buffer) return nullptr;
    *outRowLength = int32_t(rowLength);
    if (rows < 1 || width < 1 || height < 1) return buffer;
    const int64_t h = k / 2;
    for (int64_t py = 0; py < rows; ++py) {
        const int64_t sy = std::clamp<int64_t>(py - h, 0, height - 1);
        const T* src = static_cast<const T*>(source) + sy * rowStep;
        T* dst = static_cast<T*>(buffer) + py * rowLength;
        for (int64_t px = 0; px < int64_t(width) + k; ++px) dst[px] = src[std::clamp<int64_t>(px - h, 0, width - 1)];
    }
    return buffer;
}

}  // namespace

void* PadPixels32(const void* source, int32_t width, int32_t height, int32_t rowLength, int32_t k, void* buffer,
                  int32_t* outRowLength) {
    return PadPixelsOf<uint32_t>(source, width, height, rowLength, k, buffer, ((int64_t(width) + k) / 4) * 4 + 4,
                                 outRowLength);
}

void* PadPixels16(const void* source, int32_t width, int32_t height, int32_t rowLength, int32_t k, void* buffer,
                  int32_t* outRowLength) {
    return PadPixelsOf<uint16_t>(source, width, height, rowLength, k, buffer, ((int64_t(width) + k) / 4) * 4 + 4,
                                 outRowLength);
}

namespace {

template <typename W>
int32_t ConvolveWith(const vcConvolveJob& job) {
    const bool colour = job.pixels && (job.bytesPerPixel == 2 || job.bytesPerPixel == 4) &&
                        job.bytesPerPixel == int32_t(sizeof(typename W::Pixel));
    const bool alpha = job.alphaPixels != nullptr;
    if ((!colour && !alpha) || job.width < 1 || job.height < 1) return 0;
    const bool blur = job.mode == 'b';
    if (blur && !(std::fabs(job.sigma) > kTiny && std::isfinite(job.sigma))) return 0;
    const int32_t k = blur || job.mode == 'g' ? GetKernelWidth1D(job.radius, blur ? job.sigma : 0.5)
                                              : GetKernelWidth2D(job.radius, job.sigma);
    if (!blur && (k % 2 == 0 || k > job.width || k > job.height)) return 0;
    const int64_t h = k / 2;
    // A blur pads each side by no more than the area is long: a tap beyond
    // that reads the edge pixel for every pixel it serves, so the outermost
    // taps take over the weight of all further out (the Gaussian's own
    // result, with work and memory that follow the area, not the radius).
    const int64_t padX = blur ? std::min<int64_t>(h, job.width) : h;
    const int64_t padY = blur ? std::min<int64_t>(h, job.height) : h;
    const int32_t kx = int32_t(2 * padX + 1), ky = int32_t(2 * padY + 1), widest = std::max(kx, ky);
    // Every block is taken before anything changes, so running out of memory
    // leaves both buffers as they were.
    int64_t kernelCount;
    if (blur)
        kernelCount = padX == h && padY == h ? k : int64_t(kx) + ky;
    else if (__builtin_mul_overflow(int64_t(k), int64_t(k), &kernelCount))
        return ERR_MEM;
    // The blur works on padded byte planes; the square kernels read the
    // buffers row by row.
    const int64_t colourBytes = colour && blur ? PlaneBytes(3, padX, padY, job.width, job.height) : 0;
    const int64_t alphaBytes = alpha && blur ? PlaneBytes(1, padX, padY, job.width, job.height) : 0;
    const int64_t squareBytes = blur ? 0 : SquareWork::Bytes(k, colour ? 3 : 1, job.width);
    if (colourBytes < 0 || alphaBytes < 0 || squareBytes < 0) return ERR_MEM;
    const int64_t lineCount = int64_t(job.width) + widest;
    HostBlock kernel(size_t(kernelCount) * sizeof(double));
    HostBlock planes{size_t(colourBytes + alphaBytes)};
    HostBlock work(size_t(lineCount) * 3 * sizeof(int32_t) + size_t(widest) * sizeof(uint8_t*));
    HostBlock square{size_t(squareBytes)};
    if (!kernel.data || !work.data || (blur ? !planes.data : !square.data)) return ERR_MEM;
    auto* taps = static_cast<double*>(kernel.data);
    BlurAxis across{taps, kx, padX}, down{taps, ky, padY};
    if (blur && kernelCount == k) {
        BuildBlurTaps(job.sigma, k, taps);
    } else if (blur) {
        auto build = [&](int64_t pad, double* to) {
            if (pad == h) BuildBlurTaps(job.sigma, k, to);
            else BuildFoldedBlurTaps(job.sigma, k, pad, to);
        };
        build(padX, taps);
        build(padY, taps + kx);
        down.taps = taps + kx;
    } else {
        BuildSquareKernel(job.mode, job.sigma, k, taps);
    }
    PassRows rows;
    rows.from = static_cast<const uint8_t**>(work.data);
    auto* outs = reinterpret_cast<int32_t*>(rows.from + widest);
    for (int c = 0; c < 3; ++c) rows.out[c] = outs + c * lineCount;
    const SquareWork squareWork = blur ? SquareWork() : SquareWork(square.data, k, colour ? 3 : 1, job.width);
    const auto& rowKernels = filter_rows::GetFilterRows();
    auto* base = static_cast<uint8_t*>(planes.data);
    auto emitColour = [&](int64_t y, int32_t* const out[3]) { PackRow<W>(job, y, out); };
    vcStoppableWork stop;
    bool done = true;
    if (colour && blur) {
        const Planes p{3, padX, padY, int64_t(job.width) + 2 * padX, int64_t(job.height) + 2 * padY, base};
        Unpack<W>(job, p);
        p.Replicate(job.width, job.height);
        const uint8_t masks[3] = {uint8_t(W::Red(~0u)), uint8_t(W::Green(~0u)), uint8_t(W::Blue(~0u))};
        done = BlurPlanes(p, job.width, job.height, across, down, masks, rows, stop, emitColour);
    } else if (colour) {
        done = SquareRows(3, job.width, job.height, taps, k, squareWork, rows, stop,
                          [&](int64_t y, double* const to[3]) {
            const auto* src = At<const typename W::Pixel>(job.pixels, job.rowLength, 0, y);
            const uint32_t* words = reinterpret_cast<const uint32_t*>(src);
            if (job.format != PIXFMT_NATIVE32 || W::kNative != PIXFMT_NATIVE32) {
                for (int32_t x = 0; x < job.width; ++x) {
                    const uint32_t w = job.format == W::kNative ? src[x] : W::ToWork(job.format, src[x]);
                    squareWork.words[x] = uint32_t(W::Red(w)) << 16 | uint32_t(W::Green(w)) << 8 | uint32_t(W::Blue(w));
                }
                words = squareWork.words;
            }
            rowKernels.splitWords(words, job.width, to[0] + h, to[1] + h, to[2] + h);
        }, [&](int64_t y) {
            // Native words take the rows as they are.
            const bool native = job.format == PIXFMT_NATIVE32 && W::kNative == PIXFMT_NATIVE32;
            return native ? reinterpret_cast<uint32_t*>(At<typename W::Pixel>(job.pixels, job.rowLength, 0, y)) : nullptr;
        }, emitColour);
    }
    auto emitAlpha = [&](int64_t y, int32_t* const out[3]) {
        uint8_t* dst = ByteAt(job.alphaPixels, job.alphaRowSize, 0, y);
        for (int32_t x = 0; x < job.width; ++x) dst[x] = uint8_t(out[0][x]);
    };
    if (!done) return ERR_USERABORT;
    if (alpha && blur) {
        const Planes p{1, padX, padY, int64_t(job.width) + 2 * padX, int64_t(job.height) + 2 * padY,
                       base + colourBytes};
        for (int64_t y = 0; y < job.height; ++y)
            std::memcpy(p.Row(0, y), ByteAt(job.alphaPixels, job.alphaRowSize, 0, y), size_t(job.width));
        p.Replicate(job.width, job.height);
        const uint8_t masks[1] = {0xFF};
        done = BlurPlanes(p, job.width, job.height, across, down, masks, rows, stop, emitAlpha);
    } else if (alpha) {
        done = SquareRows(1, job.width, job.height, taps, k, squareWork, rows, stop,
                          [&](int64_t y, double* const to[3]) {
            rowKernels.widenRow(ByteAt(job.alphaPixels, job.alphaRowSize, 0, y), job.width, to[0] + h);
        }, [](int64_t) { return static_cast<uint32_t*>(nullptr); }, emitAlpha);
    }
    return done ? 0 : ERR_USERABORT;
}

template <typename W>
int32_t OilPaint(const vcOilPaintJob& job, void* (*pad)(const void*, int32_t, int32_t, int32_t, int32_t, void*,
                                                          int32_t*)) {
    if (job.width < 1 || job.height < 1) return 0;
    const int32_t k = GetKernelWidth2D(job.radius, 0.5);
    int32_t rowLength = 0;
    HostBlock copy(pad(job.pixels, job.width, job.height, job.rowLength, k, nullptr, &rowLength));
    if (!copy.data) return ERR_MEM;
    // The low 8 bits of every padded pixel's intensity, in the copy's layout.
    int64_t cells;
    if (__builtin_mul_overflow(int64_t(rowLength), int64_t(job.height) + k, &cells)) return ERR_MEM;
    HostBlock levels{size_t(cells)};
    if (!levels.data) return ERR_MEM;
    const auto* src = static_cast<const typename W::Pixel*>(copy.data);
    auto* level = static_cast<uint8_t*>(levels.data);
    vcStoppableWork stop;
    const bool levelled = stop.Run(cells, sizeof(typename W::Pixel) + 1, [&](int64_t first, int64_t count) {
        for (int64_t i = first; i < first + count; ++i) {
            const uint32_t w = job.format == W::kNative ? src[i] : W::ToWork(job.format, src[i]);
            level[i] = uint8_t(int32_t(W::Green(w) * 0.587 + W::Red(w) * 0.299 + W::Blue(w) * 0.114));
        }
    });
    if (!levelled) return ERR_USERABORT;
    // A pixel's window: its taps and the counts cleared.
    const int64_t pixelBytes = int64_t(k) * k + sizeof(uint32_t[256]);
    for (int64_t y = 0; y < job.height; ++y) {
        auto* dst = At<typename W::Pixel>(job.pixels, job.rowLength, 0, y);
        const bool done = stop.Run(job.width, pixelBytes, [&](int64_t first, int64_t count) {
            for (int64_t x = first; x < first + count; ++x) {
                uint32_t counts[256] = {};
                uint32_t best = 0;
                int64_t chosen = 0;
                for (int64_t v = 0; v < k; ++v) {
                    const int64_t at = (y + v) * rowLength + x;
                    for (int64_t u = 0; u < k; ++u) {
                        const uint32_t c = ++counts[level[at + u]];
                        if (c > best) best = c, chosen = at + u;
                    }
                }
                dst[x] = src[chosen];
            }
        });
        if (!done) return ERR_USERABORT;
    }
    return 0;
}

}  // namespace

int32_t ConvolvePixels(const vcConvolveJob* job) {
    if (job->bytesPerPixel == 2) return ConvolveWith<Work16>(*job);
    return ConvolveWith<Work32>(*job);
}

int32_t OilPaintPixels16(const vcOilPaintJob* job) { return OilPaint<Work16>(*job, PadPixels16); }
int32_t OilPaintPixels32(const vcOilPaintJob* job) { return OilPaint<Work32>(*job, PadPixels32); }
