/*
 * Fills a gradient from a script table. The full reader takes style, colours and angle under fixed
 * keys and then hands on to the colour reader, which gets its key names from the caller and so
 * serves other tables too. The style must be settled before that, because it decides whether
 * centre, balance and border are looked at. Values pushed here are popped on the error paths as
 * well.
 */
#include "brush/gradient_options.h"

#include "core/applet/gradient.h"
#include "core/errors/error_state.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"

namespace {

enum : uint32_t { GRADIENT_RADIAL = 3, GRADIENT_CONICAL = 4 };

// A fraction field: absent keeps the value; outside 0..1 is refused.
vcErrorCode ReadFraction(vcState* L, int tableIndex, const char* key, double* value, int* given) {
    double v;
    if (!GetTableFieldNumber(L, tableIndex, key, &v, nullptr)) return 0;
    // Written as a negated range test so that NaN is refused too; the old value stays on refusal.
    if (!(v >= 0.0 && v <= 1.0)) return ERR_WRONGUSAGE;
    *value = v;
    *given = 1;
    return 0;
}

// Walks the list on the stack top; the stack stays as it was.
vcErrorCode ReadStops(vcState* L, vcGradient* gradient, const char* key, uint32_t* count) {
    // Pair p has its colour at index 2p and its position at 2p + 1. A list with entries 0 to 3
    // ends at the absent index 4 with a count of 2.
    uint32_t pairs = 0;
    for (;; ++pairs) {
        GetTableIndexRaw(L, -1, int(2 * pairs));
        const bool absent = GetValueType(L, -1) == VMT_NIL;
        if (absent) {
            SetStackTop(L, -2);
            break;
        }
        // Tested after the end check, so a list of exactly GRADIENT_MAX_STOPS pairs passes and one
        // more colour is refused before it could be written past the array.
        if (pairs == GRADIENT_MAX_STOPS) {
            SetStackTop(L, -2);
            return ERR_INTERNAL;
        }
        const bool colorOk = IsNumber(L, -1);
        const double color = GetNumber(L, -1);
        SetStackTop(L, -2);
        if (!colorOk) {
            SetErrorString(key);
            return ERR_NUMTABLEARG;
        }
        GetTableIndexRaw(L, -1, int(2 * pairs + 1));
        const int positionType = GetValueType(L, -1);
        const bool positionOk = IsNumber(L, -1);
        const double position = GetNumber(L, -1);
        SetStackTop(L, -2);
        // Tested before the number check so that a missing position gets its own error instead of
        // the one for a wrong type.
        if (positionType == VMT_NIL) return ERR_MISSINGPARAMTR;
        if (!positionOk) {
            SetErrorString(key);
            return ERR_NUMTABLEARG;
        }
        if (!(position >= 0.0 && position <= 1.0)) return ERR_WRONGUSAGE;
        // Stops go straight into the gradient, so an error in a later pair leaves the earlier ones
        // overwritten while stopCount is still the old one.
        gradient->stops[pairs] = {static_cast<uint32_t>(ToInt32Saturated(color)), position};
    }
    *count = pairs;
    return 0;
}

}  // namespace

vcErrorCode ReadGradientColors(vcState* L, int tableIndex, vcGradient* gradient, const char* centerXKey,
                               const char* centerYKey, const char* balanceKey, const char* borderKey,
                               const char* colorsKey, int* given) {
    // The key pushed below would shift a relative index, so it is made absolute: -1 with 5 values
    // on the stack becomes 5.
    if (tableIndex < 0 && tableIndex > -10000) tableIndex = GetStackTop(L) + tableIndex + 1;
    int present = 0;
    if (gradient->style == GRADIENT_RADIAL || gradient->style == GRADIENT_CONICAL) {
        if (vcErrorCode err = ReadFraction(L, tableIndex, centerXKey, &gradient->centerX, &present)) return err;
        if (vcErrorCode err = ReadFraction(L, tableIndex, centerYKey, &gradient->centerY, &present)) return err;
        if (vcErrorCode err = ReadFraction(L, tableIndex, balanceKey, &gradient->balance, &present)) return err;
        if (vcErrorCode err = ReadFraction(L, tableIndex, borderKey, &gradient->border, &present)) return err;
    }
    if (given && present) *given = 1;
    PushString(L, colorsKey);
    GetTable(L, tableIndex);
    const int type = GetValueType(L, -1);
    if (type == VMT_NIL) {
        SetStackTop(L, -2);
        return 0;
    }
    if (type != VMT_TABLE) {
        SetStackTop(L, -2);
        SetErrorString(colorsKey);
        return ERR_TABEXPECTED;
    }
    uint32_t count = 0;
    const vcErrorCode err = ReadStops(L, gradient, colorsKey, &count);
    SetStackTop(L, -2);
    if (err) return err;
    gradient->stopCount = count;
    // An empty list is accepted and sets stopCount to 0; a single pair is refused, but only after
    // its count has been stored.
    if (count == 1) return ERR_WRONGUSAGE;
    if (count && given) *given = 1;
    return 0;
}

vcErrorCode ReadGradientOptions(vcState* L, int tableIndex, vcGradient* gradient, int keep, int init) {
    if (tableIndex < 0 && tableIndex > -10000) tableIndex = GetStackTop(L) + tableIndex + 1;
    if (init) InitGradientOptions(gradient, keep);
    int32_t style;
    if (GetTableFieldInt(L, tableIndex, "gradientstyle", &style, nullptr)) gradient->style = uint32_t(style);
    GetTableFieldUInt(L, tableIndex, "gradientstartcolor", &gradient->startColor, nullptr);
    GetTableFieldUInt(L, tableIndex, "gradientendcolor", &gradient->endColor, nullptr);
    GetTableFieldInt(L, tableIndex, "gradientangle", &gradient->angle, nullptr);
    return ReadGradientColors(L, tableIndex, gradient, "gradientcenterx", "gradientcentery", "gradientbalance",
                              "gradientborder", "gradientcolors", nullptr);
}
