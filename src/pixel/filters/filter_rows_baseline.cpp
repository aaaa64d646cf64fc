// The filter row loops for the baseline processor, and the choice.
#define VC_FILTER_ROWS baseline
#include "pixel/filters/filter_rows.inc"

namespace filter_rows {

const Kernels& GetFilterRows() {
    static const Kernels kernels = [] {
#if defined(__x86_64__) && defined(VC_FILTER_ROWS_AVX2)
        if (__builtin_cpu_supports("avx2")) return Kernels{avx2::WidenRow, avx2::SplitWords, avx2::PackWords, avx2::SquareRow, avx2::SquareWords, avx2::ModulateRow, avx2::SwirlRow, avx2::RippleRow};
#endif
        return Kernels{baseline::WidenRow, baseline::SplitWords, baseline::PackWords, baseline::SquareRow, baseline::SquareWords, baseline::ModulateRow, baseline::SwirlRow, baseline::RippleRow};
    }();
    return kernels;
}

}  // namespace filter_rows
