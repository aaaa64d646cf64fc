// Giving an existing layer a new picture: the layer is made again from its
// object in the same place, with the same name and style.
#pragma once

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;
struct vcLayer;
struct vcState;

// Copies the look of a layer: shadow, border, their fades, hidden,
// transparency, the real-time flag and the filter slots.
void CopyLayerStyle(vcLayer* dst, const vcLayer* src);
// The same but the filter slots.
void CopyLayerLook(vcLayer* dst, const vcLayer* src);
// Gives *layer (a layer of a picture the display may show) the new picture
// image, made on another thread (a video frame), and updates *layer to the
// layer that replaces it (the caller's own word: a video player's layer
// word follows through the layer code). The picture belongs to the layer
// afterwards or is freed on failure. 0, ERR_WRONGUSAGE (a layer of no
// picture) or the error of making the layer.
vcErrorCode RebuildLayerInPlace(vcState* L, vcDisplay* display, vcLayer** layer, vcBitMap* image);
