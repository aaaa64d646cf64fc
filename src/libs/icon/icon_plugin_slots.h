// The icon images the plugin base table hands out (graphics slots 32 to
// 34). Each returns null on any failure; exceptions never leave them.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

// Copies of every entry's normal and selected images, vector entries
// rendered at their size; flags IMAGENODE_STANDARD, _SELECTED, _NOALPHA.
vcImageNode* GetIconImages(const vcPluginObjectId* id);
// One image for the standard entry's size (else the first entry's) times
// the scale (null: the display scale), truncated; none for a zero size.
// Vector icons render at that size; otherwise the entry of the closest
// width (the narrower of two as close) is copied when it has the size,
// else ICONSCALE_EXACT gives none, ICONSCALE_OWNSIZE copies it as it is,
// and without either it is scaled (smooth with ICONSCALE_SMOOTH).
// ICONSCALE_SELECTED takes the selected image (none without one).
vcImageNode* GetIconImagesScaled(const vcPluginObjectId* id, const double* scale, uint32_t flags);
void FreeIconImages(vcImageNode* images);
