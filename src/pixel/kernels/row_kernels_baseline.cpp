// The row kernels for the baseline processor, and the choice.
#define VC_ROW_KERNELS baseline
#include "pixel/kernels/row_kernels.inc"

namespace row_kernels {

const Kernels& GetRowKernels() {
    static const Kernels kernels = [] {
#if defined(__x86_64__) && defined(VC_ROW_KERNELS_AVX2)
        if (__builtin_cpu_supports("avx2")) return Kernels{avx2::Smooth32, avx2::YUVRow};
#endif
        return Kernels{baseline::Smooth32, baseline::YUVRow};
    }();
    return kernels;
}

}  // namespace row_kernels
