// The distortion row kernels built for AVX-512 (the build gives this file
// -mavx512f on x86-64; elsewhere it is empty and never chosen): the AVX2
// loops, with the compiler's loops eight doubles wide.
#if defined(__AVX512F__)
#define VC_DISTORT_KERNELS avx512
#include "pixel/distort/distort_kernels.inc"
#endif
