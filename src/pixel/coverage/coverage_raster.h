// What the rasteriser module (opencv/coverage_opencv.cpp, loaded on first
// use) offers the coverage masks: drawing calls on one-byte-a-pixel rows,
// each returning 0 or the library's error code. Points are (x, y) pairs of
// 32-bit integers. Plain C types only: the module is a shared object of
// its own.
#pragma once

#include <cstdint>

struct vcCoverageTarget {
    uint8_t* pixels;
    int32_t width, height, stride;
};

struct vcCoverageRaster {
    int32_t (*line)(const vcCoverageTarget* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t thickness, int32_t antialias);
    int32_t (*fill)(const vcCoverageTarget* target, const int32_t* points, int32_t count, int32_t antialias);
    int32_t (*outline)(const vcCoverageTarget* target, const int32_t* points, int32_t count, int32_t thickness,
                       int32_t antialias);
};

// The module's one exported symbol.
#define VC_COVERAGE_RASTER_SYMBOL "vcCoverageRasterTable"
extern "C" const vcCoverageRaster* vcCoverageRasterTable();
