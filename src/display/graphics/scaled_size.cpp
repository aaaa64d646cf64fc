#include "display/graphics/scaled_size.h"

#include <cmath>

#include "core/vm/args.h"

namespace {

// The integer part, plus 1 when the fraction (in single precision) reaches
// one half.
int32_t RoundScaled(double v) {
    const double whole = std::floor(v);
    const float fraction = float(v - whole);
    return ToInt32Saturated(fraction >= 0.5f ? whole + 1 : whole);
}

}  // namespace

vcErrorCode ComputeScaledSize(int32_t srcW, int32_t srcH, int32_t* w, int32_t* h) {
    if (*w < 1 || *h < 1) return ERR_BADDIMENSIONS;
    const bool keepW = *w == KEEPASPRAT, keepH = *h == KEEPASPRAT;
    if (keepW && keepH) return ERR_WRONGUSAGE;
    if (!keepW && !keepH) return 0;
    // A source without a side has no proportions to keep (and would divide
    // by zero).
    if (srcW < 1 || srcH < 1) return ERR_BADDIMENSIONS;
    if (keepW) *w = RoundScaled(double(*h) * srcW / srcH);
    else *h = RoundScaled(double(*w) / (double(srcW) / srcH));
    return 0;
}
