// What the effects that reveal the new picture through a shape mask share:
// one rectangle of old picture with the new one laid over it through the
// shape, reaching the target in a single blit, and the alpha channel that
// keeps the new picture's own transparency inside the shape.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcTransition;

// Draws (sx, sy, w, h) of src (srcW x srcH) through mask and alpha over the
// same rectangle of oldPicture and puts the result at (dx, dy) of dst (null:
// the current output; tgtW x tgtH, bltFlags, the current target's clip
// region). workBitMap holds at least w x h. In layer mode the rectangle goes
// into the layer's transition images instead, with layerFlags (plus "no
// present" while replaying or double-buffered); dx, dy include ctx's x, y.
void CompositeThroughWorkBitMap(vcBitMap* src, int32_t sx, int32_t sy, vcBitMap* dst, int32_t dx, int32_t dy,
                                int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t tgtW, int32_t tgtH,
                                uint32_t bltFlags, uint32_t layerFlags, vcBitMap* oldPicture, vcBitMap* mask,
                                vcBitMap* workBitMap, vcBitMap* alpha, vcTransition* ctx);

// dstAlpha := srcAlpha where the mask bit is set, 0 where it is clear (the
// other way round with invert), over width x height.
void CopyAlphaThroughMask(vcBitMap* mask, vcBitMap* dstAlpha, vcBitMap* srcAlpha, int32_t width, int32_t height,
                          int32_t invert);
