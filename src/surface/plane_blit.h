// Blits between masks and alpha channels, and between the two kinds. Always
// in software, on the planes' pixel addresses (which adapter-owned planes
// give too). Nothing clips except BltAlphaChannelClipped.
#pragma once

#include <cstdint>

struct vcBitMap;

// Combines a rectangle of the source mask into the destination mask bit by
// bit (s source, d destination bit): 0 and 5 d |= s, 1 d &= ~s, 2 d = s, 3
// d ^= s, 4 d &= s; other modes nothing. srcBits/srcRowBytes replace the
// source's own when nonzero.
void BltMaskBits(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                 int32_t width, int32_t height, int32_t mode, const uint8_t* srcBits, int32_t srcRowBytes);
// Alpha byte := value where the mask bit is set, 0 where it is clear.
void MaskToAlphaChannel(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* alpha, int32_t alphaX,
                        int32_t alphaY, int32_t width, int32_t height, uint32_t value);
// Two alpha channels combined by an AlphaBlitPixels operation (1-9; others
// copy).
void BltAlphaChannelRect(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                         int32_t width, int32_t height, int32_t op, int32_t value);
// The same after clipping to srcW x srcH and dstW x dstH (ClipBlitRect).
void BltAlphaChannelClipped(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                            int32_t width, int32_t height, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                            int32_t op, int32_t value);
// Alpha byte := value where the mask bit is set; others keep theirs.
void BltAlphaChannelMasked(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* alpha, int32_t alphaX,
                           int32_t alphaY, int32_t width, int32_t height, uint32_t value);
// Mask bits from alpha bytes (only 255 is opaque): opaque: modes 0, 2, 5
// set, 1 clears, 3 toggles; not opaque: 0 and 2 clear, 1 sets; else kept.
void CombineAlphaAndMask(vcBitMap* alpha, int32_t alphaX, int32_t alphaY, vcBitMap* mask, int32_t maskX,
                         int32_t maskY, int32_t width, int32_t height, int32_t mode);
// dst byte := src byte * level / 255 over height whole rows; nothing unless
// both channels have the same row size and at least `height` rows.
void CopyAlphaChannelBytes(vcBitMap* src, vcBitMap* dst, int32_t height, int32_t level);
