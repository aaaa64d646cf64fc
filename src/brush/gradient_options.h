// Gradient settings read from option tables: the gradient keys of
// background pictures and display options, and the colour-stop lists.
#pragma once

#include "core/errors/error_codes.h"

struct vcGradient;
struct vcState;

// With init, first InitGradientOptions(gradient, keep); then the fields
// "gradientstyle" (unchecked), "gradientstartcolor", "gradientendcolor",
// "gradientangle", and through ReadGradientColors "gradientcenterx",
// "gradientcentery", "gradientbalance", "gradientborder", "gradientcolors".
// Absent fields keep their values. 0 or an error code.
vcErrorCode ReadGradientOptions(vcState* L, int tableIndex, vcGradient* gradient, int keep, int init);
// Radial and conical styles read the centre, balance and border (each 0..1,
// else ERR_WRONGUSAGE); then the stop list {colour, position, ...} from
// index 0 until the first absent colour: 2..64 pairs, positions 0..1.
// ERR_TABEXPECTED, ERR_INTERNAL (65 pairs), ERR_NUMTABLEARG,
// ERR_MISSINGPARAMTR (no position) or ERR_WRONGUSAGE (one pair). *given
// (may be null) becomes 1 when any of these fields was present.
vcErrorCode ReadGradientColors(vcState* L, int tableIndex, vcGradient* gradient, const char* centerXKey,
                               const char* centerYKey, const char* balanceKey, const char* borderKey,
                               const char* colorsKey, int* given);
