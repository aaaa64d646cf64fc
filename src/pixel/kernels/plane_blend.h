// The pixel routines of modes 1 and 2 of the pixel-routine selector (mode 0
// is BlendAlphaPlane in alpha_blend.h, which also holds their job record).
// Only the destination colour buffer is written.
#pragma once

#include "pixel/kernels/alpha_blend.h"

// Copies the source pixel unchanged wherever the first plane's byte is
// nonzero (the alpha plane as a hard mask).
void CopyThroughPlane16(const vcPixelRoutineJob* job);
void CopyThroughPlane32(const vcPixelRoutineJob* job);

// Source over a destination with its own alpha plane (the second plane):
// the colour is weighted by both alphas and normalised by the combined alpha.
// a = 0 keeps, a = 255 copies the source pixel unchanged.
void BlendAlphaOver16(const vcPixelRoutineJob* job);
void BlendAlphaOver32(const vcPixelRoutineJob* job);
