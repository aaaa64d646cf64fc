// The parallel frame arrays of an anim being built, copied or changed:
// freed with what they hold unless handed over to an anim.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcAnimDecoder;
struct vcBitMap;

struct vcAnimFrameSet {
    int32_t n = 0;  // entries in use (and freed with the set)
    int32_t capacity = 0;
    vcAnimDecoder* decoder = nullptr;  // owns the pending frames when set
    vcBitMap** bitmaps = nullptr;
    vcBitMap** masks = nullptr;
    vcBitMap** alphas = nullptr;
    uint32_t** pending = nullptr;
    int32_t* delays = nullptr;  // only when asked for

    vcAnimFrameSet() = default;
    vcAnimFrameSet(const vcAnimFrameSet&) = delete;
    vcAnimFrameSet& operator=(const vcAnimFrameSet&) = delete;
    ~vcAnimFrameSet();

    // count zeroed entries in each array (delays uninitialised). 0 or
    // ERR_MEM.
    vcErrorCode Alloc(int32_t count, bool withDelays);
    // Room for `count` entries (no delays), kept zeroed past the ones in
    // use: the arrays grow with the frames really made, never by a count
    // read from a file. n becomes count. 0 or ERR_MEM.
    vcErrorCode Grow(int32_t count);
    // The arrays and delays belong to someone else now.
    void Release();
    // Copies of the pictures of one frame, or of its (x, y, w, h) part,
    // into entry k; nothing for an absent bitmap.
    vcErrorCode CopyFrame(int32_t k, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t x, int32_t y,
                          int32_t w, int32_t h);
};
