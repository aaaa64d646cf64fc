// Layer filters: up to 21 image filters a layer, or an object drawn with
// display options, carries; each is applied to a private copy of the
// picture, higher priorities first.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcState;

constexpr int LAYERFILTER_COUNT = 21;
// Slot indices in their fixed order.
enum : int {
    LAYERFILTER_BLUR = 0,
    LAYERFILTER_CHARCOAL = 1,
    LAYERFILTER_CONTRAST = 2,
    LAYERFILTER_EDGE = 3,
    LAYERFILTER_EMBOSS = 4,
    LAYERFILTER_GAMMA = 5,
    LAYERFILTER_GRAYSCALE = 6,
    LAYERFILTER_INVERT = 7,
    LAYERFILTER_MODULATE = 8,
    LAYERFILTER_MONOCHROME = 9,
    LAYERFILTER_OILPAINT = 10,
    LAYERFILTER_PIXELATE = 11,
    LAYERFILTER_SEPIATONE = 12,
    LAYERFILTER_SHARPEN = 13,
    LAYERFILTER_SOLARIZE = 14,
    LAYERFILTER_SWIRL = 15,
    LAYERFILTER_TINT = 16,
    LAYERFILTER_WATERRIPPLE = 17,
    LAYERFILTER_XFLIP = 18,
    LAYERFILTER_YFLIP = 19,
    LAYERFILTER_QUANTIZE = 20,
};
// Slots that move pixels (bit per slot index).
constexpr uint32_t LAYERFILTER_REALTIME_MASK = 0xE8800;

struct vcLayerFilter {
    uint8_t enabled;
    uint8_t priority;   // higher runs first
    int32_t intArgs[3];
    float floatArgs[3];
};

// The driver each slot runs, in place on the picture (mask and alpha may be
// null). Tests put recording fakes in here.
using vcLayerFilterFn = int32_t (*)(const vcLayerFilter& filter, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha,
                                    int32_t width, int32_t height);
struct vcLayerFilterDrivers {
    vcLayerFilterFn apply[LAYERFILTER_COUNT];
};
vcLayerFilterDrivers* GetLayerFilterDrivers();
// The table of the pixel drivers.
const vcLayerFilterDrivers& DefaultLayerFilterDrivers();

// Every slot off, with its default parameters.
void InitLayerFilters(vcLayerFilter slots[LAYERFILTER_COUNT]);
// The "filters" key of the options table at optionsIndex: a list (from
// index 0) of tables {name = "blur", disable = 0, priority = 10, args =
// {...}}. 1 when the key was read, 0 when absent or on error; *error is 0
// or ERR_TABEXPECTED2 (naming "filters"), ERR_NOFILTERNAME (naming the
// entry's index), ERR_STRTABLEARG, ERR_UNKNOWNFILTER (naming the name) or
// ERR_NUMTABLEARG. Slots read before an error keep their changes.
int ParseFilterTable(vcState* L, int optionsIndex, vcLayerFilter slots[LAYERFILTER_COUNT], int* changed,
                     vcErrorCode* error);
// 1 when a slot is on. Asked on each draw of a layer, where most have
// none: inline, three slots a test.
inline int HasLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]) {
    static_assert(LAYERFILTER_COUNT % 3 == 0);
    for (int i = 0; i < LAYERFILTER_COUNT; i += 3)
        if (slots[i].enabled | slots[i + 1].enabled | slots[i + 2].enabled) return 1;
    return 0;
}
// 1 when a real-time slot (pixelate, swirl, water ripple, flips) is on.
int HasRealtimeFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]);
// Pushes a 0-based list with one table {name, priority, args} per enabled
// slot in slot order; args holds the parameters in the filter's order.
void PushLayerFilterList(vcState* L, const vcLayerFilter slots[LAYERFILTER_COUNT]);
// Applies the enabled slots in place, each once: higher priorities first,
// equal ones in slot order (with realtimeOnly only the real-time slots). A
// failing filter does not stop the others. The result of the last filter
// applied, 0 when none ran.
int32_t ApplyLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT], vcBitMap* bitmap, vcBitMap* mask,
                          vcBitMap* alpha, int32_t width, int32_t height, int realtimeOnly);
