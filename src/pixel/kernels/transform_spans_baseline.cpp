// The span kernels for the baseline processor, and the choice.
#define VC_TRANSFORM_SPANS baseline
#include "pixel/kernels/transform_spans.inc"

namespace transform_spans {

const Kernels& GetTransformSpanKernels() {
    static const Kernels kernels = [] {
#if defined(__x86_64__) && defined(VC_TRANSFORM_SPANS_AVX2)
        if (__builtin_cpu_supports("avx512f")) return Kernels{avx512::Nearest32, avx512::Smooth32};
        if (__builtin_cpu_supports("avx2")) return Kernels{avx2::Nearest32, avx2::Smooth32};
#endif
        return Kernels{baseline::Nearest32, baseline::Smooth32};
    }();
    return kernels;
}

}  // namespace transform_spans
