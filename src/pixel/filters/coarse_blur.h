// The blur of an 8-bit plane worked out on a coarser grid: for radii so
// wide that the full blur's work, which grows with the radius, is out of
// reach, while the result has no detail anywhere near that fine. Pure
// functions of their arguments; no state.
#pragma once

#include <cstdint>

// ConvolvePixels' Gaussian (radius, sigma; the edges replicated) of the
// plane, in place, computed on a grid `factor` times coarser (the plane's
// block averages, blurred with radius and sigma divided by the factor, in
// doubles) and sampled back bilinearly. With `cut`, every pixel the blur
// leaves at a level of 1 or more becomes 255 and every other 0, as wide
// borders are grown. 0, or ERR_MEM with the plane unchanged.
int32_t CoarseBlurAlphaPlane(uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height, double radius,
                             double sigma, int32_t factor, bool cut);
