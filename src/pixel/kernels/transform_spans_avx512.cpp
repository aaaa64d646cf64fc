// The span kernels built for AVX-512 (the build gives this file -mavx512f
// on x86-64; elsewhere it is empty and never chosen): eight bilinear pixels
// at a time, then the AVX2 loops.
#if defined(__AVX512F__)
#define VC_TRANSFORM_SPANS avx512
#include "pixel/kernels/transform_spans.inc"
#endif
