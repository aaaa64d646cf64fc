/*
 * Keeps a layer's filters as a fixed array of slots, one per filter, and moves them between script
 * tables, slots and bitmaps. A script table is parsed into slots, where each entry names its
 * filter and the arguments go to separate integer and float arrays; the reverse function rebuilds
 * such a table. Applying walks the enabled slots by priority and calls the driver at the same
 * index. The slot number ties together the name table, the driver table and the layer's array, so
 * their orders must agree.
 */
#include "scene/layer_filters.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors/error_state.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "surface/effects/color_bitmap.h"
#include "surface/effects/filter_bitmap.h"
#include "surface/effects/quantize_bitmap.h"
#include "surface/effects/transform_bitmap.h"

namespace {

// Name, parameter kinds in order (i integer, p 0..255 or a percentage, n
// number) and defaults of each slot: integers, then numbers.
struct vcFilterInfo {
    // Kinds i and p draw from ints and n from floats, each counted separately. For "iiinn" the
    // fourth parameter is therefore floats[0].
    const char* name;
    const char* kinds;
    int32_t ints[3];
    float floats[3];
};
// An entry's position is its slot number and must match kDrivers. Defaults of kind p are stored as
// levels: 204 is 80% of 255.
constexpr vcFilterInfo kFilters[LAYERFILTER_COUNT] = {
    {"blur", "n", {0, 0, 0}, {5, 0, 0}},
    {"charcoal", "n", {0, 0, 0}, {2, 0, 0}},
    {"contrast", "ii", {1, 1, 0}, {0, 0, 0}},
    {"edge", "n", {0, 0, 0}, {5, 0, 0}},
    {"emboss", "n", {0, 0, 0}, {5, 0, 0}},
    {"gamma", "nnn", {0, 0, 0}, {1, 1, 1}},
    {"grayscale", "", {0, 0, 0}, {0, 0, 0}},
    {"invert", "", {0, 0, 0}, {0, 0, 0}},
    {"modulate", "nnn", {0, 0, 0}, {100, 100, 100}},
    {"monochrome", "i", {1, 0, 0}, {0, 0, 0}},
    {"oilpaint", "n", {0, 0, 0}, {2, 0, 0}},
    {"pixelate", "i", {10, 0, 0}, {0, 0, 0}},
    {"sepiatone", "p", {204, 0, 0}, {0, 0, 0}},
    {"sharpen", "n", {0, 0, 0}, {5, 0, 0}},
    {"solarize", "p", {128, 0, 0}, {0, 0, 0}},
    {"swirl", "i", {180, 0, 0}, {0, 0, 0}},
    {"tint", "ip", {0xFFFFFF, 128, 0}, {0, 0, 0}},
    {"waterripple", "iiinn", {32, 1, 0}, {0.5f, 0.5f, 0}},
    {"xflip", "", {0, 0, 0}, {0, 0, 0}},
    {"yflip", "", {0, 0, 0}, {0, 0, 0}},
    {"quantize", "ii", {256, 1, 0}, {0, 0, 0}},
};

// The bound keeps slot 20, quantize, out of the real-time set whatever the mask holds.
bool IsRealtimeSlot(int slot) { return slot < 20 && (LAYERFILTER_REALTIME_MASK >> slot) & 1; }

// Touches the arguments alone; enabled and priority stay as they were.
void SetDefaults(vcLayerFilter& f, int slot) {
    std::memcpy(f.intArgs, kFilters[slot].ints, sizeof f.intArgs);
    std::memcpy(f.floatArgs, kFilters[slot].floats, sizeof f.floatArgs);
}

// A float parameter as the drivers take it: finite, within what a float holds.
double Num(float v) { return double(v); }

// The second number is a third of the radius, the ratio the border code uses too: the default
// radius 5 gives about 1.67. Unused planes stay unnamed parameters because all drivers share one
// signature.
int32_t Blur(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap* a, int32_t w, int32_t h) {
    return ConvolveBitMap('b', b, a, w, h, nullptr, Num(f.floatArgs[0]), Num(f.floatArgs[0]) / 3);
}
int32_t Charcoal(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap* a, int32_t w, int32_t h) {
    return CharcoalBitMap(b, a, w, h, Num(f.floatArgs[0]), 1.0);
}
int32_t Contrast(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return ContrastBitMap(b, w, h, f.intArgs[0], f.intArgs[1], nullptr);
}
int32_t Edge(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap* a, int32_t w, int32_t h) {
    return ConvolveBitMap('g', b, a, w, h, nullptr, Num(f.floatArgs[0]), 0.0);
}
int32_t Emboss(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap* a, int32_t w, int32_t h) {
    return ConvolveBitMap('e', b, a, w, h, nullptr, Num(f.floatArgs[0]), 1.0);
}
int32_t Gamma(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return GammaBitMap(b, w, h, Num(f.floatArgs[0]), Num(f.floatArgs[1]), Num(f.floatArgs[2]));
}
int32_t Grayscale(const vcLayerFilter&, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return GrayBitMap(b, w, h, 0, nullptr);
}
int32_t Invert(const vcLayerFilter&, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return InvertBitMap(b, w, h, nullptr);
}
// The filter's parameters are percentages (100 leaves the picture), the
// driver's factors.
int32_t Modulate(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    // A parameter of 150 becomes the factor 1.5.
    return ModulateBitMap(b, w, h, Num(f.floatArgs[0]) / 100, Num(f.floatArgs[1]) / 100, Num(f.floatArgs[2]) / 100);
}
int32_t Monochrome(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return MonochromeBitMap(b, w, h, f.intArgs[0]);
}
int32_t OilPaint(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return OilPaintBitMap(b, w, h, Num(f.floatArgs[0]));
}
// Filters that move or merge pixels get mask and alpha as well, so that the transparency keeps in
// step with the picture. Pure colour filters are handed the bitmap alone.
int32_t Pixelate(const vcLayerFilter& f, vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
    return PixelateBitMap(b, m, a, w, h, f.intArgs[0]);
}
int32_t Sepia(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return SepiaBitMap(b, w, h, f.intArgs[0]);
}
int32_t Sharpen(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap* a, int32_t w, int32_t h) {
    return ConvolveBitMap('s', b, a, w, h, nullptr, Num(f.floatArgs[0]), 1.0);
}
int32_t Solarize(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    return SolarizeBitMap(b, w, h, f.intArgs[0]);
}
int32_t Swirl(const vcLayerFilter& f, vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
    return SwirlBitMap(b, m, a, w, h, f.intArgs[0]);
}
int32_t Tint(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    // The colour's top byte is dropped; the strength is the second integer, a level of 0 to 255
    // when it comes from a script.
    return TintBitMap(b, 0, 0, w, h, uint32_t(f.intArgs[0]) & 0xFFFFFF, f.intArgs[1]);
}
int32_t WaterRipple(const vcLayerFilter& f, vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
    return WaterRippleBitMap(b, m, a, w, h, f.intArgs[0], f.intArgs[1], f.intArgs[2], Num(f.floatArgs[0]),
                             Num(f.floatArgs[1]));
}
int32_t XFlip(const vcLayerFilter&, vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
    // Both flips share one driver, and the last argument chooses the axis.
    return FlipBitMap(b, m, a, w, h, 1);
}
int32_t YFlip(const vcLayerFilter&, vcBitMap* b, vcBitMap* m, vcBitMap* a, int32_t w, int32_t h) {
    return FlipBitMap(b, m, a, w, h, 0);
}
int32_t Quantize(const vcLayerFilter& f, vcBitMap* b, vcBitMap*, vcBitMap*, int32_t w, int32_t h) {
    // Parsing limits integers to the int32 range and no further, so the palette size is bounded
    // here: 0 gives 1 and 1000 gives 256.
    const int32_t colours = f.intArgs[0] < 1 ? 1 : f.intArgs[0] > 256 ? 256 : f.intArgs[0];
    return QuantizeBitMap(b, w, h, colours, f.intArgs[1]);
}

constexpr vcLayerFilterDrivers kDrivers = {{Blur, Charcoal, Contrast, Edge, Emboss, Gamma, Grayscale, Invert, Modulate,
                                            Monochrome, OilPaint, Pixelate, Sepia, Sharpen, Solarize, Swirl, Tint,
                                            WaterRipple, XFlip, YFlip, Quantize}};
// A writable copy of the defaults, shared by every layer. ApplyLayerFilters calls through it, so a
// driver replaced through GetLayerFilterDrivers takes effect at the next run.
vcLayerFilterDrivers drivers = kDrivers;

// The value on top as a parameter of the kind; 0 or ERR_NUMTABLEARG.
vcErrorCode ReadParameter(vcState* L, char kind, vcLayerFilter& f, int& ints, int& floats) {
    const int type = GetValueType(L, -1);
    // Strings are accepted for kind p alone; a numeric string for an i or n parameter is an error.
    if (kind == 'p' && type == VMT_STRING) {
        // "N%" of 255, or the level itself.
        const char* text = GetString(L, -1);
        char* end = nullptr;
        double v = std::strtod(text, &end);
        // strtod leaves end at the start when it finds no number at all. Other text after the
        // number is ignored, apart from a percent sign directly behind it.
        if (end == text) return ERR_NUMTABLEARG;
        if (*end == '%') v = v * 255 / 100;
        // "50%" gives 127.5 and is stored as 127. The negated comparison sends NaN to 0 along with
        // zero and negative values.
        f.intArgs[ints++] = !(v > 0) ? 0 : v >= 255 ? 255 : int32_t(v);
        return 0;
    }
    if (type != VMT_NUMBER) return ERR_NUMTABLEARG;
    const double v = GetNumber(L, -1);
    if (kind == 'n') {
        // Converting a double beyond the float range is undefined, so large values stop at 3.0e38,
        // just inside it.
        f.floatArgs[floats++] = v > 3.0e38 ? 3.0e38f : v < -3.0e38 ? -3.0e38f : float(v);
    } else if (kind == 'p') {
        f.intArgs[ints++] = !(v > 0) ? 0 : v >= 255 ? 255 : int32_t(v);
    } else {
        f.intArgs[ints++] = ToInt32Saturated(v);
    }
    return 0;
}

// Pushes t[field] of the table at index.
int PushField(vcState* L, int index, const char* field) {
    // Leaves exactly one value on the stack, nil when the field is missing. The index must be
    // absolute, because pushing the key shifts relative ones.
    PushString(L, field);
    GetTable(L, index);
    return GetValueType(L, -1);
}

// One entry (a table at index) into its slot.
vcErrorCode ReadFilterEntry(vcState* L, int entry, int position, vcLayerFilter slots[LAYERFILTER_COUNT]) {
    const int top = GetStackTop(L);
    // The shared way out, also for success with a null text. The error text is set before the
    // stack is cut back, since it may belong to a string still held there.
    auto fail = [&](vcErrorCode err, const char* text) {
        if (text) SetErrorString(text);
        SetStackTop(L, top);
        return err;
    };
    int type = PushField(L, entry, "name");
    // The error text is the entry's position in the list, counted from 0.
    if (type == VMT_NIL) return fail(ERR_NOFILTERNAME, std::to_string(position).c_str());
    if (type != VMT_STRING) return fail(ERR_STRTABLEARG, "name");
    const char* name = GetString(L, -1);
    // Names are compared without regard to case; reaching the count means that none matched.
    int slot = 0;
    while (slot < LAYERFILTER_COUNT && CompareNoCase(kFilters[slot].name, name) != 0) ++slot;
    if (slot == LAYERFILTER_COUNT) return fail(ERR_UNKNOWNFILTER, name);
    vcLayerFilter& f = slots[slot];

    type = PushField(L, entry, "disable");
    if (type != VMT_NIL) {
        if (type != VMT_NUMBER) return fail(ERR_NUMTABLEARG, "disable");
        // Any nonzero number switches the filter off and ends the entry, so its priority and args
        // are not read or checked. The stored arguments stay in the slot.
        if (GetNumber(L, -1) != 0) {
            f.enabled = 0;
            return fail(0, nullptr);
        }
    }
    type = PushField(L, entry, "priority");
    if (type != VMT_NIL && type != VMT_NUMBER) return fail(ERR_NUMTABLEARG, "priority");
    // Only the low byte is kept: 300 becomes 44 and -1 becomes 255. Without the field the priority
    // is 0, which runs last.
    const uint8_t priority = type == VMT_NIL ? 0 : uint8_t(uint32_t(ToInt32Saturated(GetNumber(L, -1))) & 0xFF);

    // Reading goes into a copy, so a bad argument leaves the slot as it was. Starting from the
    // defaults means that arguments left out do not carry over from an earlier setting.
    vcLayerFilter read = f;
    SetDefaults(read, slot);
    type = PushField(L, entry, "args");
    if (type != VMT_NIL) {
        if (type != VMT_TABLE) return fail(ERR_TABEXPECTED2, "args");
        const int args = GetStackTop(L);
        int ints = 0, floats = 0;
        // Arguments are numbered from 0. One left out still advances its counter, so the next
        // lands in its own place: waterripple with only index 1 given sets ints[1] and keeps 32 in
        // ints[0].
        for (int i = 0; kFilters[slot].kinds[i]; ++i) {
            GetTableIndexRaw(L, args, i);
            const bool given = GetValueType(L, -1) != VMT_NIL;
            if (given) {
                if (ReadParameter(L, kFilters[slot].kinds[i], read, ints, floats)) return fail(ERR_NUMTABLEARG, "args");
            } else if (kFilters[slot].kinds[i] == 'n') {
                ++floats;
            } else {
                ++ints;
            }
            // Drops the value just read, leaving args on top for the next round.
            SetStackTop(L, -2);
        }
    }
    read.enabled = 1;
    read.priority = priority;
    // A filter listed twice ends up with the settings of its later entry.
    f = read;
    return fail(0, nullptr);
}

}  // namespace

vcLayerFilterDrivers* GetLayerFilterDrivers() { return &drivers; }

const vcLayerFilterDrivers& DefaultLayerFilterDrivers() { return kDrivers; }

void InitLayerFilters(vcLayerFilter slots[LAYERFILTER_COUNT]) {
    for (int i = 0; i < LAYERFILTER_COUNT; ++i) {
        slots[i] = vcLayerFilter{};
        SetDefaults(slots[i], i);
    }
}

int ParseFilterTable(vcState* L, int optionsIndex, vcLayerFilter slots[LAYERFILTER_COUNT], int* changed,
                     vcErrorCode* error) {
    // The return value is 1 only when a filters table was read in full. A 0 can mean no table or
    // an error, and the error output tells them apart.
    if (error) *error = 0;
    const int top = GetStackTop(L);
    // Made absolute before anything is pushed: with 5 values on the stack, -1 becomes 5.
    if (optionsIndex < 0) optionsIndex = top + optionsIndex + 1;
    auto finish = [&](vcErrorCode err, int result) {
        SetStackTop(L, top);
        if (error) *error = err;
        return result;
    };
    const int type = PushField(L, optionsIndex, "filters");
    if (type == VMT_NIL) return finish(0, 0);
    if (type != VMT_TABLE) {
        SetErrorString("filters");
        return finish(ERR_TABEXPECTED2, 0);
    }
    const int list = GetStackTop(L);
    // The list starts at index 0 and ends at the first nil, so entries behind a gap are not seen.
    for (int i = 0;; ++i) {
        GetTableIndexRaw(L, list, i);
        const int entryType = GetValueType(L, -1);
        if (entryType == VMT_NIL) break;
        if (entryType != VMT_TABLE) {
            SetErrorString("filters");
            return finish(ERR_TABEXPECTED2, 0);
        }
        // Entries take effect one by one, so those before a failing one remain in the slots.
        if (vcErrorCode err = ReadFilterEntry(L, GetStackTop(L), i, slots)) return finish(err, 0);
        SetStackTop(L, list);
    }
    // Set for an empty list as well, and not cleared on the other paths, so the caller has to
    // initialise it.
    if (changed) *changed = 1;
    return finish(0, 1);
}

int HasRealtimeFilters(const vcLayerFilter slots[LAYERFILTER_COUNT]) {
    // Only the real-time slots are looked at.
    for (uint32_t bits = LAYERFILTER_REALTIME_MASK; bits; bits &= bits - 1) {
        // The loop clears the lowest set bit each round, and this gives that bit's slot number.
        // Mask bits past the array are skipped before it is read.
        const int i = std::countr_zero(bits);
        if (i < LAYERFILTER_COUNT && slots[i].enabled) return 1;
    }
    return 0;
}

// Leaves a list on the stack, numbered from 0, with the enabled filters in slot order and not in
// the order they run.
void PushLayerFilterList(vcState* L, const vcLayerFilter slots[LAYERFILTER_COUNT]) {
    NewTable(L);
    int entry = 0;
    for (int i = 0; i < LAYERFILTER_COUNT; ++i) {
        const vcLayerFilter& f = slots[i];
        if (!f.enabled) continue;
        NewTable(L);
        SetTableFieldString(L, "name", kFilters[i].name);
        SetTableFieldInt(L, "priority", f.priority);
        PushString(L, "args");
        NewTable(L);
        int ints = 0, floats = 0, n = 0;
        for (const char* k = kFilters[i].kinds; *k; ++k, ++n) {
            // Walks the kinds with the same two counters as the parser, so the list can be parsed
            // again. A percentage comes back as its level: "50%" is returned as 127.
            PushNumber(L, *k == 'n' ? double(f.floatArgs[floats++]) : double(f.intArgs[ints++]));
            SetTableIndexRaw(L, -2, n);
        }
        // Stores the args table under the key pushed before it, in the entry table three down.
        SetTableRaw(L, -3);
        SetTableIndexRaw(L, -2, entry++);
    }
}

int32_t ApplyLayerFilters(const vcLayerFilter slots[LAYERFILTER_COUNT], vcBitMap* bitmap, vcBitMap* mask,
                          vcBitMap* alpha, int32_t width, int32_t height, int realtimeOnly) {
    // A slot qualifies in every round from its own priority downwards, so this record is what
    // keeps it from running again.
    bool done[LAYERFILTER_COUNT] = {};
    int32_t result = 0;
    // Higher priorities run first, and equal ones in slot order. With blur at 0 and invert at 10,
    // invert runs in round 10 and blur works on its result in round 0.
    for (int p = 255; p >= 0; --p) {
        for (int i = 0; i < LAYERFILTER_COUNT; ++i) {
            if (done[i] || !slots[i].enabled || slots[i].priority < p) continue;
            if (realtimeOnly && !IsRealtimeSlot(i)) continue;
            done[i] = true;
            // A driver's return value does not stop the run; the caller gets that of the last
            // filter applied, or 0 when none ran.
            result = drivers.apply[i](slots[i], bitmap, mask, alpha, width, height);
        }
    }
    return result;
}
