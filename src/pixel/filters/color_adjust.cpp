/*
 * Changes the colours of a pixel area in place, with one template for each adjustment and thin
 * 16-bit and 32-bit entry points that choose the word type. Most adjustments unpack a pixel to
 * 8-bit channels, change them and pack them again, converting only when the layout is not the
 * native one. Gamma and level stretching work through 256-entry tables built before the pixels are
 * rewritten. Modulation hands whole rows to a block routine and finishes what is left with the
 * single-pixel function, so those two must agree. No state is kept between calls.
 */
#include "pixel/filters/color_adjust.h"

#include <algorithm>
#include <cmath>

#include "pixel/filters/filter_rows.h"
#include "pixel/filters/filter_work.h"
#include "pixel/kernels/pixel_work.h"

namespace {

using namespace pixel_work;
using filter_work::HostBlock;
using filter_work::Quantise;

constexpr double kInv255 = 0.00392156862745098;

// fn(r, g, b) changes the three expanded channels of every pixel; the
// result is packed (alpha 0) and brought back to the format.
template <typename W, typename Fn>
void ForEachPixel(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format, Fn&& fn) {
    // The callback gets plain int32_t references, so its intermediate values may leave the byte
    // range, but whatever it leaves behind goes to Pack without a check here.
    for (int64_t y = 0; y < height; ++y) {
        auto* p = At<typename W::Pixel>(pixels, rowLength, 0, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t w = format == W::kNative ? p[x] : W::ToWork(format, p[x]);
            int32_t r = W::Red(w), g = W::Green(w), b = W::Blue(w);
            fn(r, g, b);
            const uint32_t out = W::Pack(r, g, b);
            p[x] = static_cast<typename W::Pixel>(format == W::kNative ? out : W::FromWork(format, out));
        }
    }
}

double Intensity(int32_t r, int32_t g, int32_t b) { return g * 0.587 + r * 0.299 + b * 0.114; }

// Works in hue, saturation and value, and moves only the value; hue and saturation are carried
// over, so a colour gets lighter or darker without changing its tint.
void Contrast(int32_t direction, int32_t& red, int32_t& green, int32_t& blue) {
    const double r = red, g = green, b = blue;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    // Black has no saturation to compute: the division by max below would be by zero.
    if (max == 0) {
        red = green = blue = 0;
        return;
    }
    const double delta = max - min, s = delta / max, v = max * kInv255;
    double h = 0.0;
    if (delta != 0) {
        // The hue is measured in sixths of a turn from the channel that is largest; when red leads
        // and blue exceeds green it comes out negative and is wrapped by adding 1.
        h = max == r ? (g - b) / delta : max == g ? (b - r) / delta + 2 : (r - g) / delta + 4;
        h /= 6;
        if (h < 0) h += 1;
    }
    // For direction 1 the value moves halfway to a sine curve that meets it at 0, 0.5 and 1, so
    // darks sink and lights rise. A value of 0.25 has 0.146 on the curve and becomes about 0.198;
    // with direction -1 it becomes about 0.302.
    double nv = v + 0.5 * direction * (0.5 * (std::sin(M_PI * (v - 0.5)) + 1) - v);
    nv = std::clamp(nv, 0.0, 1.0);
    double out[3] = {nv, nv, nv};
    if (s != 0) {
        // x picks one of six hue sectors and f is the position within it. p is the smallest
        // channel, q falls and t rises across the sector.
        const double x = (h - std::floor(h)) * 6, f = x - std::floor(x);
        const double p = (1 - s) * nv, q = (1 - s * f) * nv, t = (1 - s * (1 - f)) * nv;
        const double table[6][3] = {{nv, t, p}, {q, nv, p}, {p, nv, t}, {p, q, nv}, {t, p, nv}, {nv, p, q}};
        const int i = int(x);
        // Should rounding bring x to 6, the index falls back to row 0, which is the same hue.
        const double* pick = table[i >= 1 && i <= 5 ? i : 0];
        out[0] = pick[0], out[1] = pick[1], out[2] = pick[2];
    }
    red = Quantise(out[0] * 255), green = Quantise(out[1] * 255), blue = Quantise(out[2] * 255);
}

// Two passes: the first counts intensities to find the black and white points, the second sends
// every channel through one shared table. Because the channels are mapped separately, the tint of
// a pixel can shift.
template <typename W>
void StretchLevels(const vcLevelsJob& job) {
    if (job.width < 1 || job.height < 1) return;
    uint32_t histogram[256] = {};
    for (int64_t y = 0; y < job.height; ++y) {
        const auto* p = At<const typename W::Pixel>(job.pixels, job.rowLength, 0, y);
        for (int32_t x = 0; x < job.width; ++x) {
            const uint32_t w = job.format == W::kNative ? p[x] : W::ToWork(job.format, p[x]);
            // The intensity is truncated, not rounded: pure red at 255 weighs 76.245 and is
            // counted in bin 76.
            ++histogram[uint8_t(int32_t(Intensity(W::Red(w), W::Green(w), W::Blue(w))))];
        }
    }
    int32_t black = 0, white = 0;
    int64_t sum = 0;
    // Black is the first level at which the running count exceeds blackCount. With blackCount 10
    // and bins of 4, 6 and 5 pixels the sums are 4, 10 and 15, so level 2 is chosen. If no sum
    // exceeds it, black stays 0.
    for (int32_t i = 0; i < 256; ++i)
        if ((sum += histogram[i]) > job.blackCount) {
            black = i;
            break;
        }
    // The same search from the top, with whiteCount turned into the number of pixels that may lie
    // above: 100 pixels and a whiteCount of 99 allow 1, so the level where the downward count
    // reaches 2 becomes white. Level 0 is not tested, as white is 0 already.
    const int64_t limit = int64_t(job.width) * job.height - job.whiteCount;
    sum = 0;
    for (int32_t i = 255; i >= 1; --i)
        if ((sum += histogram[i]) > limit) {
            white = i;
            break;
        }
    uint8_t table[256];
    for (int32_t i = 0; i < 256; ++i) {
        // Equal points would divide by zero, so the levels stay as they are. With black 50 and
        // white 200, level 100 becomes 50 * 255 / 150 = 85. If black lies above white, the first
        // two tests catch every level and the table is a plain threshold at black.
        if (black == white)
            table[i] = uint8_t(i);
        else
            table[i] = i < black ? 0 : i > white ? 255 : uint8_t(int32_t((i - black) * 255.0 / (white - black)));
    }
    ForEachPixel<W>(job.pixels, job.width, job.height, job.rowLength, job.format, [&](int32_t& r, int32_t& g,
                                                                                       int32_t& b) {
        r = table[r], g = table[g], b = table[b];
    });
}

template <typename W>
void Gamma(const vcGammaJob& job) {
    // Each channel's table (or none) with its result already in place, so
    // that a pixel is three look-ups.
    uint32_t red[256], green[256], blue[256];
    for (int32_t i = 0; i < 256; ++i) {
        // A channel whose bit is clear gets the identity, and its table pointer is not read. Each
        // entry packs the other two channels as 0, which is what allows the three to be joined
        // with OR.
        red[i] = W::Pack(job.channels & 1 ? job.red[i] : i, 0, 0);
        green[i] = W::Pack(0, job.channels & 2 ? job.green[i] : i, 0);
        blue[i] = W::Pack(0, 0, job.channels & 4 ? job.blue[i] : i);
    }
    for (int64_t y = 0; y < job.height; ++y) {
        auto* p = At<typename W::Pixel>(job.pixels, job.rowLength, 0, y);
        if (job.format == W::kNative) {
            for (int32_t x = 0; x < job.width; ++x) {
                const uint32_t w = p[x];
                p[x] = static_cast<typename W::Pixel>(red[W::Red(w)] | green[W::Green(w)] | blue[W::Blue(w)]);
            }
            continue;
        }
        for (int32_t x = 0; x < job.width; ++x) {
            const uint32_t w = W::ToWork(job.format, p[x]);
            p[x] = static_cast<typename W::Pixel>(
                W::FromWork(job.format, red[W::Red(w)] | green[W::Green(w)] | blue[W::Blue(w)]));
        }
    }
}

// One channel of an HSL colour from its hue.
double HueChannel(double m1, double m2, double h) {
    // One correction is enough because callers pass a hue in 0..1 moved by at most a third of a
    // turn.
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    // The channel climbs from m1 to m2 over the first sixth, holds m2 until one half, falls back
    // by two thirds and then rests at m1. With m1 = 0.2 and m2 = 0.8, a hue of 1/12 is halfway up
    // and gives 0.5, as does 7/12 on the way down.
    if (6 * h < 1) return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1) return m2;
    if (3 * h < 2) return m1 + (m2 - m1) * 6 * (2.0 / 3.0 - h);
    return m1;
}

// The hue turn of a percent: whole turns change nothing, and dropping them
// keeps the loops that bring a hue back into 0..1 short.
double HueShift(int32_t huePercent) {
    // 100 percent gives 0, 150 a quarter turn and 740 gives 3.2, which is cut to 0.2. fmod keeps
    // the sign, so negative shifts stay negative and the hue must be wrapped in both directions.
    const double shift = 0.5 * (huePercent * 0.01 - 1);
    return std::fabs(shift) > 2 ? std::fmod(shift, 1.0) : shift;
}

// Rows go through the block loop as words 0x00RRGGBB, the pixels it
// leaves over one by one.
template <typename W>
void Modulate(const vcModulateJob& job) {
    // Must come before the allocation, where a negative width converted to size_t would become a
    // huge size.
    if (job.width < 1) return;
    // Native 32-bit rows are such words already; without memory for a row
    // of words every pixel goes one by one.
    const bool direct = W::kNative == PIXFMT_NATIVE32 && job.format == W::kNative;
    HostBlock block(direct ? 0 : size_t(job.width) * sizeof(uint32_t));
    auto* words = static_cast<uint32_t*>(block.data);
    const auto modulateRow = filter_rows::GetFilterRows().modulateRow;
    const double shift = HueShift(job.hue), saturation = job.saturation * 0.01, brightness = job.brightness * 0.01;
    for (int64_t y = 0; y < job.height; ++y) {
        auto* p = At<typename W::Pixel>(job.pixels, job.rowLength, 0, y);
        auto* row = direct ? reinterpret_cast<uint32_t*>(p) : words;
        // Stays 0 when there is no row of words, which sends the whole row through the
        // single-pixel loop.
        int32_t done = 0;
        if (row) {
            if (!direct)
                for (int32_t x = 0; x < job.width; ++x) {
                    const uint32_t w = job.format == W::kNative ? p[x] : W::ToWork(job.format, p[x]);
                    row[x] = uint32_t(W::Red(w)) << 16 | uint32_t(W::Green(w)) << 8 | uint32_t(W::Blue(w));
                }
            // Source and destination are the same row. The return value is used as the number of
            // leading pixels finished; for native 32-bit rows the results are then already in the
            // image.
            done = modulateRow({row, row, job.width, shift, saturation, brightness});
            if (!direct)
                for (int32_t x = 0; x < done; ++x) {
                    const uint32_t out = W::Pack(int(row[x] >> 16), int(row[x] >> 8 & 0xFF), int(row[x] & 0xFF));
                    p[x] = static_cast<typename W::Pixel>(job.format == W::kNative ? out : W::FromWork(job.format, out));
                }
        }
        // The remaining pixels are read from the image again, not from the words, so the block
        // routine must leave those past its count unmodified when it works on the image directly.
        for (int32_t x = done; x < job.width; ++x) {
            const uint32_t w = job.format == W::kNative ? p[x] : W::ToWork(job.format, p[x]);
            int32_t r = W::Red(w), g = W::Green(w), b = W::Blue(w);
            ModulatePixel(job.hue, job.saturation, job.brightness, &r, &g, &b);
            const uint32_t out = W::Pack(r, g, b);
            p[x] = static_cast<typename W::Pixel>(job.format == W::kNative ? out : W::FromWork(job.format, out));
        }
    }
}

template <typename W>
void Solarize(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format, int32_t t) {
    ForEachPixel<W>(pixels, width, height, rowLength, format, [t](int32_t& r, int32_t& g, int32_t& b) {
        // The comparison is strict: with a threshold of 128 a channel of 200 becomes 55, while 128
        // itself stays.
        if (r > t) r = 255 - r;
        if (g > t) g = 255 - g;
        if (b > t) b = 255 - b;
    });
}

template <typename W>
void Sepia(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format, int32_t t) {
    // Each channel follows the intensity with its own offset, red highest and blue lowest. A
    // threshold of 42 gives a green point of 49, a blue point of 7 and a tone of 6, so intensity
    // 28 becomes 241, 234, 21.
    const double greenPoint = 7.0 * t / 6.0, bluePoint = t / 6.0, tone = t / 7.0;
    ForEachPixel<W>(pixels, width, height, rowLength, format, [&](int32_t& r, int32_t& g, int32_t& b) {
        const double i = 0.299 * r + 0.587 * g + 0.114 * b;
        r = i > t ? 255 : Quantise(i + 255 - t);
        g = i > greenPoint ? 255 : Quantise(i + 255 - greenPoint);
        b = i < bluePoint ? 0 : Quantise(i - bluePoint);
        // The tone is a floor for green and blue, so shadows keep some colour: with threshold 42,
        // black would get blue 0 and is raised to 6.
        if (tone > g) g = Quantise(tone);
        if (tone > b) b = Quantise(tone);
    });
}

template <typename W>
void Monochrome(void* pixels, int32_t width, int32_t height, int32_t rowLength, uint32_t white, const uint8_t* index,
                uint8_t blackIndex) {
    // The index map advances by exactly width per row, while the pixels step by rowLength; padding
    // in the map would shift every later row. The old pixel is not needed, so nothing is unpacked,
    // and white must arrive already in the target layout.
    for (int64_t y = 0; y < height; ++y) {
        auto* p = At<typename W::Pixel>(pixels, rowLength, 0, y);
        for (int32_t x = 0; x < width; ++x)
            p[x] = static_cast<typename W::Pixel>(*index++ == blackIndex ? 0 : white);
    }
}

}  // namespace

void ContrastColor(int32_t direction, uint8_t* red, uint8_t* green, uint8_t* blue) {
    int32_t r = *red, g = *green, b = *blue;
    Contrast(direction, r, g, b);
    *red = uint8_t(r), *green = uint8_t(g), *blue = uint8_t(b);
}

void ContrastPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t direction) {
    ForEachPixel<Work16>(pixels, width, height, rowLength, format,
                         [direction](int32_t& r, int32_t& g, int32_t& b) { Contrast(direction, r, g, b); });
}

void ContrastPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t direction) {
    ForEachPixel<Work32>(pixels, width, height, rowLength, format,
                         [direction](int32_t& r, int32_t& g, int32_t& b) { Contrast(direction, r, g, b); });
}

int32_t StretchLevelsPixels(const vcLevelsJob* job) {
    // The word type follows bytesPerPixel alone, so the job's format has to be one of that size.
    if (job->bytesPerPixel == 2)
        StretchLevels<Work16>(*job);
    else if (job->bytesPerPixel == 4)
        StretchLevels<Work32>(*job);
    return 0;
}

void BuildGammaTable(double gamma, uint8_t table[256]) {
    for (int32_t i = 0; i < 256; ++i) {
        // Kept apart because the exponent 1 / gamma would divide by zero.
        if (gamma == 0) {
            table[i] = 0;
            continue;
        }
        // Gamma 2 takes 64 to 127.75, stored as 128. A negative gamma gives 255 throughout, as the
        // power is then 1 or more, infinite at 0; clamping comes before the conversion to an
        // integer, which could not hold such values.
        const double v = std::pow(i / 255.0, 1.0 / gamma) * 255.0;
        table[i] = v < 0 ? 0 : v > 255 ? 255 : uint8_t(int32_t(v + 0.5));
    }
}

void GammaPixels16(const vcGammaJob* job) { Gamma<Work16>(*job); }
void GammaPixels32(const vcGammaJob* job) { Gamma<Work32>(*job); }

void RgbToHsl(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* lightness) {
    const double r = red * kInv255, g = green * kInv255, b = blue * kInv255;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double l = (max + min) / 2, delta = max - min;
    *lightness = l;
    // Greys, black and white included, have no hue, and the divisions below would be by zero for
    // them.
    if (delta == 0) {
        *hue = *saturation = 0;
        return;
    }
    *saturation = l < 0.5 ? delta / (max + min) : delta / (2 - max - min);
    // Only differences of these are used, so the delta / 2 parts cancel: with red largest the hue
    // is (g - b) / (6 * delta). For 255, 128, 0 that is about 0.084. Comparing with max by
    // equality is exact, since max is a copy of one channel, and ties go to red, then green.
    const double dR = (max - r) / 6 + delta / 2, dG = (max - g) / 6 + delta / 2, dB = (max - b) / 6 + delta / 2;
    double h;
    if (r == max)
        h = (dB - dG) / delta;
    else if (g == max)
        h = 1.0 / 3.0 + (dR - dB) / delta;
    else
        h = 2.0 / 3.0 + (dG - dR) / delta;
    // Red largest with blue above green lands below 0: 255, 0, 128 gives about -0.084, stored as
    // 0.916.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    *hue = h;
}

void ModulatePixel(int32_t huePercent, int32_t saturationPercent, int32_t brightnessPercent, int32_t* red,
                   int32_t* green, int32_t* blue) {
    double h, s, l;
    RgbToHsl(*red, *green, *blue, &h, &s, &l);
    // The shift is at most two turns either way, so the wrapping loops run only a few times
    // whatever percentage is passed.
    h += HueShift(huePercent);
    while (h < 0) h += 1;
    while (h > 1) h -= 1;
    // Neither product is limited to 1 here; percentages above 100 can push the channels out of
    // range, and they reach Quantise that way.
    s = saturationPercent * 0.01 * s;
    l = brightnessPercent * 0.01 * l;
    // Without saturation the hue has no effect, and all three channels take the lightness.
    if (s == 0) {
        *red = *green = *blue = Quantise(l * 255);
        return;
    }
    // m2 is the largest channel and m1 the smallest, placed evenly about the lightness: s = 0.5
    // and l = 0.4 give 0.6 and 0.2. Red, green and blue then read the same hue curve a third of a
    // turn apart.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    *red = Quantise(HueChannel(m1, m2, h + 1.0 / 3.0) * 255);
    *green = Quantise(HueChannel(m1, m2, h) * 255);
    *blue = Quantise(HueChannel(m1, m2, h - 1.0 / 3.0) * 255);
}

void ModulatePixels16(const vcModulateJob* job) { Modulate<Work16>(*job); }
void ModulatePixels32(const vcModulateJob* job) { Modulate<Work32>(*job); }

void SolarizePixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t threshold) {
    Solarize<Work16>(pixels, width, height, rowLength, format, threshold);
}
void SolarizePixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t threshold) {
    Solarize<Work32>(pixels, width, height, rowLength, format, threshold);
}
void SepiaPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                   int32_t threshold) {
    Sepia<Work16>(pixels, width, height, rowLength, format, threshold);
}
void SepiaPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                   int32_t threshold) {
    Sepia<Work32>(pixels, width, height, rowLength, format, threshold);
}

void MonochromePixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat,
                        const uint8_t* indexMap, uint8_t blackIndex) {
    // All bits set is white in whichever 16-bit layout, so the format goes unused.
    Monochrome<Work16>(pixels, width, height, rowLength, 0xFFFF, indexMap, blackIndex);
}
void MonochromePixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                        const uint8_t* indexMap, uint8_t blackIndex) {
    // White is converted once here, with alpha 0, instead of once per pixel; black needs no
    // conversion, being written as 0.
    Monochrome<Work32>(pixels, width, height, rowLength, ArgbToFormat32(format, 0x00FFFFFF), indexMap, blackIndex);
}
