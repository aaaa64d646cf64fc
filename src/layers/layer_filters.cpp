/*
 * Sets up, queries and runs a fixed array of filter slots. InitLayerFilters gives each slot its
 * defaults, the two Has functions scan the enabled flags, and ApplyLayerFilters picks enabled
 * slots by priority and passes each to ApplySlot. A slot's index is its identity throughout: it
 * selects the defaults, the real-time bit and the driver.
 */
#include "layers/layer_filters.h"

#include <cstring>

#include "pixel/effects/filter_bitmap.h"

namespace {

// Default parameters of each slot: integers, then numbers.
struct vcFilterDefaults {
    int32_t ints[3];
    float floats[3];
};
// Rows are matched to slots by position alone, so their order must follow the LAYERFILTER_
// indices: row 11 is pixelate and row 16 is tint.
constexpr vcFilterDefaults kDefaults[LAYERFILTER_COUNT] = {
    {{0, 0, 0}, {5, 0, 0}},            // blur
    {{0, 0, 0}, {2, 0, 0}},            // charcoal
    {{1, 1, 0}, {0, 0, 0}},            // contrast
    {{0, 0, 0}, {5, 0, 0}},            // edge
    {{0, 0, 0}, {5, 0, 0}},            // emboss
    {{0, 0, 0}, {1, 1, 1}},            // gamma
    {{0, 0, 0}, {0, 0, 0}},            // grayscale
    {{0, 0, 0}, {0, 0, 0}},            // invert
    {{0, 0, 0}, {100, 100, 100}},      // modulate
    {{1, 0, 0}, {0, 0, 0}},            // monochrome
    {{0, 0, 0}, {2, 0, 0}},            // oilpaint
    {{10, 0, 0}, {0, 0, 0}},           // pixelate
    {{204, 0, 0}, {0, 0, 0}},          // sepiatone
    {{0, 0, 0}, {5, 0, 0}},            // sharpen
    {{128, 0, 0}, {0, 0, 0}},          // solarize
    {{180, 0, 0}, {0, 0, 0}},          // swirl
    {{0xFFFFFF, 128, 0}, {0, 0, 0}},   // tint
    {{32, 1, 0}, {0.5f, 0.5f, 0}},     // waterripple
    {{0, 0, 0}, {0, 0, 0}},            // xflip
    {{0, 0, 0}, {0, 0, 0}},            // yflip
    {{256, 1, 0}, {0, 0, 0}},          // quantize
};

// The mask 0xE8800 has bits 11, 15, 17, 18 and 19 set, so tint, slot 16, is not real-time.
bool IsRealtimeSlot(int slot) { return slot < 20 && (LAYERFILTER_REALTIME_MASK >> slot) & 1; }

int32_t ApplySlot(int slot, const vcLayerFilter& f, vcBitMap* bitmap, int32_t width, int32_t height) {
    switch (slot) {
    case LAYERFILTER_TINT:
        return TintBitMap(bitmap, 0, 0, width, height, uint32_t(f.intArgs[0]) & 0xFFFFFF, f.intArgs[1]);
    default:
        // The other drivers join with the layers library's filter tables.
        return 0;
    }
}

}  // namespace

void InitLayerFilters(vcLayerFilter slots[LAYERFILTER_COUNT]) {
    for (int i = 0; i < LAYERFILTER_COUNT; ++i) {
        slots[i] = vcLayerFilter{};
        // The byte count comes from the destination, so the arrays in both structs must keep the
        // same length.
        std::memcpy(slots[i].intArgs, kDefaults[i].ints, sizeof slots[i].intArgs);
        std::memcpy(slots[i].floatArgs, kDefaults[i].floats, sizeof slots[i].floatArgs);
    }
}

int ParseFilterTable(vcState*, int, vcLayerFilter*, int*, vcErrorCode* error) {
    if (error) *error = 0;
    return 0;
}

int HasLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]) {
    for (int i = 0; i < LAYERFILTER_COUNT; ++i)
        if (slots[i].enabled) return 1;
    return 0;
}

int HasRealtimeFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]) {
    for (int i = 0; i < LAYERFILTER_COUNT; ++i)
        if (slots[i].enabled && IsRealtimeSlot(i)) return 1;
    return 0;
}

int32_t ApplyLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT], vcBitMap* bitmap, vcBitMap*, vcBitMap*,
                          int32_t width, int32_t height, int realtimeOnly) {
    bool done[LAYERFILTER_COUNT] = {};
    int32_t result = 0;
    // Slots with a higher priority are done by the time p falls to a lower one, so each runs when
    // p equals its own priority. With slot 0 at 10 and slot 16 at 200, slot 16 runs at p = 200 and
    // slot 0 at p = 10. At equal priorities the inner loop gives index order.
    for (int p = 255; p >= 0; --p) {
        for (int i = 0; i < LAYERFILTER_COUNT; ++i) {
            if (done[i] || !slots[i].enabled || slots[i].priority < p) continue;
            if (realtimeOnly && !IsRealtimeSlot(i)) continue;
            done[i] = true;
            result = ApplySlot(i, slots[i], bitmap, width, height);
        }
    }
    return result;
}
