// The filter row loops for the baseline processor, and the choice.
#define VC_FILTER_ROWS baseline
#include "pixel/filters/filter_rows.inc"

namespace filter_rows {

const Kernels& GetFilterRows() {
#if defined(__x86_64__) && defined(VC_FILTER_ROWS_AVX2)
    static const Kernels& kernels = __builtin_cpu_supports("avx512f") ? avx512::kRows
                                    : __builtin_cpu_supports("avx2") ? avx2::kRows
                                                                     : baseline::kRows;
    return kernels;
#else
    return baseline::kRows;
#endif
}

}  // namespace filter_rows
