// The span kernels built for AVX2 (the build gives this file -mavx2 on
// x86-64; elsewhere it is empty and never chosen).
#if defined(__AVX2__)
#define VC_TRANSFORM_SPANS avx2
#include "pixel/kernels/transform_spans.inc"
#endif
