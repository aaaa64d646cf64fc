// Per-pixel colour adjustments of a locked area, in place: contrast along a
// sine curve, histogram level stretch, gamma per channel, brightness /
// saturation / hue through HSL, solarising, sepia toning and two-colour
// output from a quantiser's index map. 32-bit members work on ARGB words
// and write alpha byte 0; 16-bit members on 5-6-5 words with channels
// expanded to 8 bits (low bits zero). Other layouts of the same size are
// converted on the way in and out.
#pragma once

#include <cstdint>

#include "pixel/pixel_format.h"

// direction +1: more contrast; -1: less. Channels replaced in place.
void ContrastColor(int32_t direction, uint8_t* red, uint8_t* green, uint8_t* blue);
void ContrastPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t direction);
void ContrastPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t direction);

struct vcLevelsJob {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;
    int32_t blackCount;  // pixels that must lie below the black point
    int32_t whiteCount;  // pixels that must lie below the white point
    vcPixelFormat format;
    int32_t bytesPerPixel;  // 2 or 4; others change nothing
};
// Maps the black point of the intensity histogram to 0 and the white point
// to 255 in every channel. Returns 0.
int32_t StretchLevelsPixels(const vcLevelsJob* job);

// table[i] = pow(i / 255, 1 / gamma) * 255 rounded and clamped; gamma 0
// gives zeros.
void BuildGammaTable(double gamma, uint8_t table[256]);
struct vcGammaJob {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;
    vcPixelFormat format;
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    int32_t channels;  // bit 0 red, bit 1 green, bit 2 blue
};
void GammaPixels16(const vcGammaJob* job);
void GammaPixels32(const vcGammaJob* job);

// Hue, saturation and lightness in 0..1 from 8-bit channels.
void RgbToHsl(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* lightness);
// Percents: 100 leaves a quantity; hue 200 or 0 turns by half a turn.
void ModulatePixel(int32_t huePercent, int32_t saturationPercent, int32_t brightnessPercent, int32_t* red,
                   int32_t* green, int32_t* blue);
struct vcModulateJob {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowLength;
    vcPixelFormat format;
    int32_t brightness;  // percents
    int32_t saturation;
    int32_t hue;
};
void ModulatePixels16(const vcModulateJob* job);
void ModulatePixels32(const vcModulateJob* job);

// Channels above the threshold become 255 - value.
void SolarizePixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t threshold);
void SolarizePixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                      int32_t threshold);
void SepiaPixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                   int32_t threshold);
void SepiaPixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                   int32_t threshold);

// Pixels whose index (width x height bytes, rows back to back) equals
// blackIndex become black, all others white (every colour bit set).
void MonochromePixels16(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                        const uint8_t* indexMap, uint8_t blackIndex);
void MonochromePixels32(void* pixels, int32_t width, int32_t height, int32_t rowLength, vcPixelFormat format,
                        const uint8_t* indexMap, uint8_t blackIndex);
