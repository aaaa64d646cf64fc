// The filter row loops built for AVX-512 (the build gives this file
// -mavx512f on x86-64; elsewhere it is empty and never chosen): the square
// kernels eight lanes at a time, then the AVX2 loops.
#if defined(__AVX512F__)
#define VC_FILTER_ROWS avx512
#include "pixel/filters/filter_rows.inc"
#endif
