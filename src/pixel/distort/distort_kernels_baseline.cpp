// The distortion row kernels for the baseline processor, and the choice.
#define VC_DISTORT_KERNELS baseline
#include "pixel/distort/distort_kernels.inc"

namespace distort_kernels {

const Kernels& GetDistortKernels() {
    // The lambda runs once, on the first call, and later calls return the same table.
    static const Kernels kernels = [] {
#if defined(__x86_64__) && defined(VC_DISTORT_AVX2)
        // Tested before AVX2, because a processor with AVX-512F supports AVX2 as well and would
        // otherwise stop at the narrower kernels.
        if (__builtin_cpu_supports("avx512f"))
            return Kernels{avx512::MapPerspective, avx512::BilinearNative32, avx512::Nearest32};
        if (__builtin_cpu_supports("avx2")) return Kernels{avx2::MapPerspective, avx2::BilinearNative32, avx2::Nearest32};
#endif
        return Kernels{baseline::MapPerspective, baseline::BilinearNative32, baseline::Nearest32};
    }();
    return kernels;
}

}  // namespace distort_kernels
