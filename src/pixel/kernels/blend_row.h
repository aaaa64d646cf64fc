// Inside the kernels: the row loop shared by the 8-bit coverage blit and the
// alpha-plane blend in the native 32-bit layout, their hottest path.
#pragma once

#include <cstdint>

// For each of n pixels, with a = alpha[i] and s = src[i] (or `color` when src
// is null): a = 0 keeps dst[i], a = 255 stores s unchanged, any other a
// stores s blended into dst[i] by a with alpha byte 0.
void BlendRowNative32(uint32_t* dst, const uint32_t* src, uint32_t color, const uint8_t* alpha, int64_t n);
// For each of n pixels: out[i] := second[i] (or `color` when second is
// null) blended into first[i] by a (0..255), alpha byte 0; the whole row at
// one level. out may be first or second.
void MixRowNative32(const uint32_t* first, const uint32_t* second, uint32_t color, uint32_t* out, int32_t a,
                    int64_t n);
