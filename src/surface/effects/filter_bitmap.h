// The image-effect drivers that filter, move or mix pixels: they clamp the
// numbers, lock the bitmap (1152), run the kernel member for the lock's
// bytes per pixel (24-bit pixels pass unchanged with 0) and unlock. Work
// memory that runs out gives 1000 with the pixels unchanged. The filters
// whose work grows with a radius or a count of passes stop when a
// termination signal comes and give 1003 with the pixels put back (a
// caller that hands in its lock puts them back itself). Drivers handed a
// lock use it unchanged and never unlock it. w and h: the area processed,
// from the top-left corner.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcBitMapLock;

int32_t OilPaintBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double radius);
// Wave length below 1 becomes 1; the centre (fractions of the size) is held
// within 0..1.
int32_t WaterRippleBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                          int32_t waveLength, int32_t amplitude, int32_t phase, double centreX, double centreY);
// Angle in degrees, held within -359..359.
int32_t SwirlBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                    int32_t angle);
// count passes of the contrast kernel, more contrast when sharpen is set.
int32_t ContrastBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t sharpen, int32_t count,
                       vcBitMapLock* lock);
// mode 'b' blur, 's' sharpen, 'g' edge, 'e' emboss. A null bitmap filters
// the alpha channel alone. Radius 0 uses sigma 1.0.
int32_t ConvolveBitMap(int32_t mode, vcBitMap* bitmap, vcBitMap* alpha, int32_t width, int32_t height,
                       vcBitMapLock* lock, double radius, double sigma);
// Blocks of blockSize (at most the smaller side) take their top-left pixel.
int32_t PixelateBitMap(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width, int32_t height,
                       int32_t blockSize);
int32_t InvertBitMap(vcBitMap* bitmap, int32_t width, int32_t height, vcBitMapLock* lock);
// mode 0 grey, 1 black and white.
int32_t GrayBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t mode, vcBitMapLock* lock);
int32_t CharcoalBitMap(vcBitMap* bitmap, vcBitMap* alpha, int32_t width, int32_t height, double radius,
                       double sigma);
// The source cross-faded onto the destination by level; through a source
// alpha channel (scaled by the level) when one is given, else through the
// source mask.
int32_t MixBitMaps(vcBitMap* destination, vcBitMap* source, vcBitMap* sourceMask, int32_t destinationX,
                   int32_t destinationY, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                   int32_t level, vcBitMap* sourceAlpha, int32_t alphaWidth, int32_t alphaHeight);
int32_t TintBitMap(vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
                   int32_t level);
// The frames of the fades, each in one pass over native 32-bit pixels
// (other layouts copy first): out := what MixBitMaps makes of a copy of
// second with first mixed in by 255 - level, and what TintBitMap makes of
// a copy of source. The width x height areas at 0, 0 of pictures no smaller.
int32_t CrossFadeBitMaps(vcBitMap* out, vcBitMap* first, vcBitMap* second, int32_t width, int32_t height,
                         int32_t level);
int32_t TintBitMapFrom(vcBitMap* out, vcBitMap* source, int32_t width, int32_t height, uint32_t colour,
                       int32_t level);
// A new alpha channel padded by trunc(radius) on every side holding the
// blurred shape (alpha source, else mask, else the rectangle) at level;
// hard: nonzero values become 255 (and an alpha shape is blurred again by
// half the radius with secondPass). Null when memory runs out.
vcBitMap* RenderShadow(vcBitMap* alphaSource, vcBitMap* maskSource, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t level, int32_t hard, int32_t secondPass, double radius, double sigma);
