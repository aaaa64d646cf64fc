// The distortion row kernels built for AVX2 (the build gives this file
// -mavx2 on x86-64; elsewhere it is empty and never chosen).
#if defined(__AVX2__)
#define VC_DISTORT_KERNELS avx2
#include "pixel/distort/distort_kernels.inc"
#endif
