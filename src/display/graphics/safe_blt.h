// SafeBlt: the one clipped blit through which drawing reaches the current
// output of the current display (its window, its picture, or an off-screen
// selection) or a given bitmap. It clips against the destination and the
// clip region, merges the region's shape into the source's transparency,
// keeps on-screen sprites on top, keeps the output's mask and alpha
// channel in step, mirrors into an autoscaled display's scaled copy and
// presents what changed.
#pragma once

#include <cstdint>

#include "scene/scene_services.h"  // SAFEBLT_* flags

struct vcBitMap;
struct vcClipRegion;
struct vcHardwareBlitInfo;
struct vcState;

// Draws the rectangle (srcX, srcY, w, h) of src, through its mask or alpha
// channel, at (dstX, dstY) of dst (null: the current output). srcW x srcH
// and dstW x dstH are the sizes to clip against; the region is usually the
// current target's. transform: the window's transform with
// SAFEBLT_TRANSFORMED, else null. A negative source position draws nothing.
void SafeBlt(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
             int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, uint32_t flags,
             vcBitMap* mask, vcBitMap* alpha, const vcClipRegion* clipRegion, const vcHardwareBlitInfo* transform);

// SafeBlt to the current output (dst null) of the w x h picture that is
// `under` with src drawn on it through mask (src position srcX + i,
// srcY + j at picture position i, j), without making that picture: the
// picture's rows go straight from both into the display's picture where
// SafeBlt would copy them there. False, having drawn nothing, where it
// would do more (sprites, a shaped region, layers, the window, output
// planes, autoscaling): the caller then makes the picture and SafeBlts it.
bool SafeBltMaskedOver(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* mask, vcBitMap* under, int32_t dstX,
                       int32_t dstY, int32_t w, int32_t h, int32_t dstW, int32_t dstH, uint32_t flags,
                       const vcClipRegion* clipRegion);

// SafeBlt of the unmasked w x h source src (which draw writes instead) at
// (dstX, dstY) of the current output, where SafeBlt would copy it whole,
// pixel for pixel, into the display's picture: draw writes the source's
// pixels into that picture's rectangle (or, false, nothing), then it is
// presented as SafeBlt presents it. False, having drawn nothing, where
// SafeBlt would do more or clip the rectangle, or draw drew nothing: the
// caller then makes the source and SafeBlts it.
bool SafeBltIntoPicture(vcBitMap* src, int32_t dstX, int32_t dstY, int32_t w, int32_t h, int32_t dstW, int32_t dstH,
                        uint32_t flags, const vcClipRegion* clipRegion, bool (*draw)(vcBitMap* picture, void* user),
                        void* user);
