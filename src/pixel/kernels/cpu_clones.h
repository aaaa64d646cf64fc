// Functions built twice, for AVX2 and for any processor, the loader picking
// the one this machine runs. ThreadSanitizer instruments the clones'
// resolver, which the loader runs before the sanitizer is up, so that build
// (and other processors) keep one plain version.
#pragma once

#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define VC_AVX2_CLONES
#else
#define VC_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
