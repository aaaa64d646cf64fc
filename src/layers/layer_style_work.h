// Inside the layer style engine: the working copy one style table is read
// into before it is committed to the layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "brush/draw/shape_job.h"
#include "core/errors/error_codes.h"
#include "layers/layer_style_text.h"
#include "scene/layer_list.h"

struct vcState;

// The string keys of a style table, listed once so that absent keys cost
// no lookup; not listed (every key may be there) when a metatable could
// supply them. One call applying the table to many layers lists it once.
struct vcStyleKeys {
    const void* table = nullptr;  // the table listed; null before the first
    bool listed = false;
    // Only numbers, strings and booleans in it, and no metatable: reading
    // it runs no script, so it stays as listed while no layer is made
    // again (drawing a layer anew may call out).
    bool plain = false;
    bool reusable = false;  // for the next layer of the same call
    int count = 0;
    const char* names[32];
    // Of each listed key a bit (StyleKeyBit), so that most absent keys are
    // ruled out without a look at the list; and the keys' number values,
    // taken in the same walk, so that reading one needs no table lookup.
    uint64_t bits = 0;
    uint32_t numberKeys = 0;  // bit i: names[i] holds the number numbers[i]
    double numbers[32];
};

struct vcStyleWork {
    vcState* L = nullptr;
    vcLayer* layer = nullptr;  // the layer as it is
    int table = 0;             // stack index of the style table
    int byGroup = 0;
    uint32_t* freeKinds = nullptr;

    // What the table changed.
    bool rebuild = false;      // the content: the layer is made again
    bool redraw = false;       // the composition
    bool moved = false;        // the position
    bool transformed = false;  // the transform
    bool clip = false;         // clip region or its transform
    bool filtersRead = false;  // "filters", "tint" or "clearfilters"
    bool relativeX = false, relativeY = false;  // "translatex", "translatey"
    bool placedX = false, placedY = false;      // "x", "y"
    bool verticesGiven = false;
    bool lineEndsGiven = false;
    bool cursorMoved = false;

    // The copy: kind, id, style, transform and anchor (the rest of the
    // record is not changed here). Of the parameters only those of the
    // kind shown are filled: the records are large and a style table is
    // applied to many layers at a time. For the same reason the filter
    // slots, half the record, are copied only once a filter key needs them
    // (WorkFilters); until then the layer's own are the copy's.
    vcLayer copy;
    bool filtersCopied = false;
    int32_t x = 0, y = 0;  // the position (anchor point)
    vcImagePlacement image;  // part, part size and frame of the image kinds
    int32_t frameCount = 0;
    vcShapePlacement shape;  // shape parameters; vertices borrowed
    int32_t vertexMinX = 0, vertexMinY = 0;
    vcStyleTextWork text;  // text output and path layers

    const vcStyleKeys* keys = nullptr;  // the table's listed keys
};

// The copy's filter slots, taken from the layer the first time.
inline vcLayerFilter* WorkFilters(vcStyleWork* w) {
    if (!w->filtersCopied) {
        std::memcpy(w->copy.filters, w->layer->filters, sizeof w->copy.filters);
        w->filtersCopied = true;
    }
    return w->copy.filters;
}

// A bit of the key's first and last letters and length: one test for a
// literal key. The factors keep the keys that move, turn, scale and hide
// a layer off the bits of the readers they do not belong to.
constexpr uint64_t StyleKeyBit(const char* key) {
    const size_t length = std::char_traits<char>::length(key);
    const uint32_t last = length ? uint8_t(key[length - 1]) : 0u;
    return uint64_t(1) << ((uint32_t(uint8_t(key[0])) * 7u + last * 37u + uint32_t(length) * 2u) & 63u);
}
// True when the listed keys surely lack it.
inline bool StyleSurelyLacks(const vcStyleWork* w, const char* key) {
    return w->keys->listed && !(w->keys->bits & StyleKeyBit(key));
}

// A few keys read together, with their bits folded when compiled, so that
// a table with none of them costs one test.
template <size_t N>
struct vcStyleKeySet {
    const char* keys[N] = {};
    uint64_t keyBits[N] = {};
    uint64_t bits = 0;
    constexpr vcStyleKeySet(const char* const (&list)[N]) {
        for (size_t i = 0; i < N; ++i) {
            keys[i] = list[i];
            keyBits[i] = StyleKeyBit(list[i]);
            bits |= keyBits[i];
        }
    }
};

// The readers after the bit test: a walk of the listed keys, then the
// table.
bool StyleHasListed(const vcStyleWork* w, const char* key);
bool ReadStyleInt(vcStyleWork* w, const char* key, int32_t* out);
bool ReadStyleUInt(vcStyleWork* w, const char* key, uint32_t* out);
bool ReadStyleNumber(vcStyleWork* w, const char* key, double* out);
bool ReadStyleObjectId(vcStyleWork* w, const char* key, vcObjectId* out);
bool ReadStylePercent(vcStyleWork* w, const char* key, double reference, int allowAbove100, double* out,
                      int* fraction);

// False only for a key the table surely lacks.
inline bool StyleHas(const vcStyleWork* w, const char* key) {
    return !StyleSurelyLacks(w, key) && StyleHasListed(w, key);
}
// True when the listed keys surely lack every key of the set.
template <size_t N>
bool StyleSurelyLacksAll(const vcStyleWork* w, const vcStyleKeySet<N>& set) {
    return w->keys->listed && !(w->keys->bits & set.bits);
}
// False only when the table surely lacks every key of the set.
template <size_t N>
bool StyleHasAny(const vcStyleWork* w, const vcStyleKeySet<N>& set) {
    const vcStyleKeys* k = w->keys;
    if (StyleSurelyLacksAll(w, set)) return false;
    for (size_t i = 0; i < N; ++i)
        if ((!k->listed || (k->bits & set.keyBits[i])) && StyleHasListed(w, set.keys[i])) return true;
    return false;
}
// The typed table readers for a key of the style table: false when absent.
inline bool StyleInt(vcStyleWork* w, const char* key, int32_t* out) {
    return !StyleSurelyLacks(w, key) && ReadStyleInt(w, key, out);
}
inline bool StyleUInt(vcStyleWork* w, const char* key, uint32_t* out) {
    return !StyleSurelyLacks(w, key) && ReadStyleUInt(w, key, out);
}
inline bool StyleNumber(vcStyleWork* w, const char* key, double* out) {
    return !StyleSurelyLacks(w, key) && ReadStyleNumber(w, key, out);
}
inline bool StyleObjectId(vcStyleWork* w, const char* key, vcObjectId* out) {
    return !StyleSurelyLacks(w, key) && ReadStyleObjectId(w, key, out);
}
// A number or a percentage of reference (*fraction set for reference 0).
inline bool StylePercent(vcStyleWork* w, const char* key, double reference, int allowAbove100, double* out,
                         int* fraction) {
    return !StyleSurelyLacks(w, key) && ReadStylePercent(w, key, reference, allowAbove100, out, fraction);
}

// Kind keys ("type", "id", "frame", parts, shapes), read unless byGroup.
vcErrorCode ReadStyleKindKeys(vcStyleWork* w);
// Keys every kind takes: transform, size, anchor, position, transparency,
// filters, tint, shadow, border, clip region, z.
vcErrorCode ReadStyleCommonKeys(vcStyleWork* w);
