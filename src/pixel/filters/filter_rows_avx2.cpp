// The filter row loops built for AVX2 (the build gives this file -mavx2 on
// x86-64; elsewhere it is empty and never chosen).
#if defined(__AVX2__)
#define VC_FILTER_ROWS avx2
#include "pixel/filters/filter_rows.inc"
#endif
