// Layer filters: up to 21 image filters a layer, or an object drawn with
// display options, carries; each is applied to a private copy of the
// picture. Until the layers library reads "filters" tables, only the
// display options' "tint" switches a slot on.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcState;

constexpr int LAYERFILTER_COUNT = 21;
// Slot indices in their fixed order.
enum : int {
    LAYERFILTER_BLUR = 0,
    LAYERFILTER_PIXELATE = 11,
    LAYERFILTER_SWIRL = 15,
    LAYERFILTER_TINT = 16,
    LAYERFILTER_WATERRIPPLE = 17,
    LAYERFILTER_XFLIP = 18,
    LAYERFILTER_YFLIP = 19,
};
// Slots that move pixels (bit per slot index).
constexpr uint32_t LAYERFILTER_REALTIME_MASK = 0xE8800;

struct vcLayerFilter {
    uint8_t enabled;
    uint8_t priority;   // higher runs first
    int32_t intArgs[3];
    float floatArgs[3];
};

// Every slot off, with its default parameters.
void InitLayerFilters(vcLayerFilter slots[LAYERFILTER_COUNT]);
// The "filters" key of the options table at optionsIndex. Tables of
// filters come with the layers library: nothing is read, the result is 0
// with no error.
int ParseFilterTable(vcState* L, int optionsIndex, vcLayerFilter slots[LAYERFILTER_COUNT], int* changed,
                     vcErrorCode* error);
// 1 when a slot is on.
int HasLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]);
// 1 when a real-time slot (pixelate, swirl, water ripple, flips) is on.
int HasRealtimeFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]);
// Applies the enabled slots in place, higher priorities first and equal
// ones in slot order (with realtimeOnly only the real-time slots). The
// result of the last filter applied, 0 when none ran.
int32_t ApplyLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT], vcBitMap* bitmap, vcBitMap* mask,
                          vcBitMap* alpha, int32_t width, int32_t height, int realtimeOnly);
