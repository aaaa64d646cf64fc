/*
 * Applies colour changes in place to a bitmap's pixels. A driver typically brings its parameters
 * into range, locks the bitmap and hands the lock's pixels, row length and format to a 16-bit or
 * 32-bit kernel; the level stretch passes the pixel size to a single kernel instead. Sepia chains
 * three passes under one lock by handing it on to the later drivers, while dithered two-colour
 * output quantises into an index map before it rewrites the pixels.
 */
#include "surface/effects/color_bitmap.h"

#include <algorithm>
#include <cmath>

#include "core/errors/error_codes.h"
#include "pixel/filters/color_adjust.h"
#include "pixel/filters/filter_work.h"
#include "pixel/quantize/quantize.h"
#include "surface/bitmap.h"
#include "surface/effects/effect_frame.h"
#include "surface/effects/filter_bitmap.h"

namespace {

// A factor as a whole percent, held within the int32 range.
int32_t Percent(double factor) { return int32_t(std::min(factor * 100, double(INT32_MAX))); }

// Locks (1152) and runs run16 or run32 on the lock.
template <typename Run16, typename Run32>
int32_t RunLocked(vcBitMap* bitmap, Run16&& run16, Run32&& run32) {
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcBitMapLock& l = *lock.Get();
    RunKernelForPixelSize(l, [&] { run16(l); }, [&] { run32(l); });
    return 0;
}

}  // namespace

int32_t ModulateBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double brightness, double saturation,
                       double hue) {
    brightness = NonNegative(brightness), saturation = NonNegative(saturation), hue = NonNegative(hue);
    // The comparison is exact: all three at 1.0 return 0 without even locking the bitmap.
    if (brightness == 1.0 && saturation == 1.0 && hue == 1.0) return 0;
    // Built only under the lock, since the pixel pointer and row length come from it. Percent
    // drops the fraction: 1.255 goes to the kernel as 125.
    auto job = [&](const vcBitMapLock& l) {
        return vcModulateJob{l.pixels, width, height, l.rowLength, l.format, Percent(brightness),
                             Percent(saturation), Percent(hue)};
    };
    return RunLocked(bitmap, [&](const vcBitMapLock& l) { const vcModulateJob j = job(l); ModulatePixels16(&j); },
                     [&](const vcBitMapLock& l) { const vcModulateJob j = job(l); ModulatePixels32(&j); });
}

int32_t GammaBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double red, double green, double blue) {
    red = NonNegative(red), green = NonNegative(green), blue = NonNegative(blue);
    if (red == 1.0 && green == 1.0 && blue == 1.0) return 0;
    uint8_t tables[3][256];
    BuildGammaTable(red, tables[0]);
    // Equal gammas share a table: red 1.0 with green and blue 2.0 fills tables[0] and tables[1],
    // and b takes g, so tables[2] stays unfilled.
    const uint8_t* g = tables[0];
    if (green != red) BuildGammaTable(green, tables[1]), g = tables[1];
    const uint8_t* b = blue == red ? tables[0] : blue == green ? g : (BuildGammaTable(blue, tables[2]), tables[2]);
    // One bit per channel that changes, 1 red, 2 green, 4 blue; in the example above 2 | 4 = 6.
    const int32_t channels = (red != 1.0 ? 1 : 0) | (green != 1.0 ? 2 : 0) | (blue != 1.0 ? 4 : 0);
    auto job = [&](const vcBitMapLock& l) {
        return vcGammaJob{l.pixels, width, height, l.rowLength, l.format, tables[0], g, b, channels};
    };
    return RunLocked(bitmap, [&](const vcBitMapLock& l) { const vcGammaJob j = job(l); GammaPixels16(&j); },
                     [&](const vcBitMapLock& l) { const vcGammaJob j = job(l); GammaPixels32(&j); });
}

int32_t SolarizeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t threshold) {
    threshold = std::clamp(threshold, 0, 255);
    return RunLocked(
        bitmap, [&](const vcBitMapLock& l) { SolarizePixels16(l.pixels, width, height, l.rowLength, l.format, threshold); },
        [&](const vcBitMapLock& l) { SolarizePixels32(l.pixels, width, height, l.rowLength, l.format, threshold); });
}

int32_t SepiaBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t threshold) {
    threshold = std::clamp(threshold, 0, 255);
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    // The same lock serves all three passes; the stretch and contrast drivers receive it because
    // the bitmap is still locked here.
    vcBitMapLock* l = lock.Get();
    RunKernelForPixelSize(*l, [&] { SepiaPixels16(l->pixels, width, height, l->rowLength, l->format, threshold); },
                          [&] { SepiaPixels32(l->pixels, width, height, l->rowLength, l->format, threshold); });
    const int32_t error = AutoStretchLevels(bitmap, width, height, l);
    return error ? error : ContrastBitMap(bitmap, width, height, 1, 1, l);
}

int32_t MonochromeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t dither) {
    if (!dither) return GrayBitMap(bitmap, width, height, 1, nullptr);
    const int64_t area = int64_t(std::max(width, 0)) * std::max(height, 0);
    // One index byte per pixel, taken before the lock so that a shortage leaves the bitmap
    // untouched. An empty area still asks for one byte, so null data can only mean that memory ran
    // out.
    filter_work::HostBlock map(size_t(area) + (area ? 0 : 1));
    if (!map.data) return ERR_MEM;
    vcEffectLock lock(bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcBitMapLock& l = *lock.Get();
    if ((l.bytesPerPixel != 2 && l.bytesPerPixel != 4) || area == 0) return 0;
    auto* index = static_cast<uint8_t*>(map.data);
    uint32_t palette[256];
    // Two colours are asked for; size goes in by address and may come back smaller, which the
    // choice below handles.
    int32_t size = 2;
    if (!QuantizePixels(l.pixels, l.format, l.bytesPerPixel, width, height, l.rowLength, index, palette, &size, -1, 0,
                        1, nullptr))
        return ERR_MEM;
    // The darker entry turns black; a single entry is black only when dark.
    auto grey = [&](int32_t i) {
        const uint32_t c = palette[i];
        return 0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF);
    };
    // The index value to paint black. A palette of 0xFFFFFF and 0x202020 has greys 255 and 32, so
    // black is 1; equal greys pick 0. For a single light entry 255 matches no index in the map, so
    // nothing turns black.
    uint8_t black;
    if (size < 2)
        black = grey(0) < 129 ? 0 : 255;
    else
        black = grey(1) < grey(0) ? 1 : 0;
    RunKernelForPixelSize(l, [&] { MonochromePixels16(l.pixels, width, height, l.rowLength, l.format, index, black); },
                          [&] { MonochromePixels32(l.pixels, width, height, l.rowLength, l.format, index, black); });
    return 0;
}

int32_t AutoStretchLevels(vcBitMap* bitmap, int32_t width, int32_t height, vcBitMapLock* lock) {
    // Computed as double so that width * height cannot overflow int32. The counts are truncated: 7
    // x 7 gives 0 and 48, from 0.98 and 48.51.
    const double area = double(width) * double(height);
    return StretchLevelsBitMap(bitmap, width, height, int32_t(area * 0.02), int32_t(area * 0.99), lock);
}

int32_t StretchLevelsBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t blackCount,
                            int32_t whiteCount, vcBitMapLock* given) {
    vcEffectLock lock(bitmap, 0, given);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcLevelsJob job{lock->pixels, width, height, lock->rowLength, blackCount, whiteCount, lock->format,
                          lock->bytesPerPixel};
    return StretchLevelsPixels(&job);
}
