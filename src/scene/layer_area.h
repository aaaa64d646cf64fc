// The area a layer covers with its shadow and border, the border picture
// and the shadow's alpha channel, and whether a layer lies uncovered.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcBitMap;
struct vcDisplay;
struct vcLayer;
struct vcLayerPlacement;
struct vcState;

// The screen rectangle of the placement grown (bounding box) by the border
// and the shadow when the layer has them.
void GetLayerArea(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* x, int32_t* y, int32_t* w,
                  int32_t* h);
// Where the border picture lies (made first when missing; a border that
// cannot be made covers nothing).
void GetBorderRect(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* x, int32_t* y, int32_t* w,
                   int32_t* h);
// Where the shadow lies: the border (or screen) rectangle grown by the
// blur radius and moved by the shadow size in its direction.
void GetShadowRect(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* x, int32_t* y, int32_t* w,
                   int32_t* h);
// The border picture of the layer in the colour (RGB for the pixels, the
// top byte a transparency) and size: the object's silhouette grown by the
// size, and how far it reaches left of and above the shown image. Only the
// real-time filters apply to it. 0, ERR_MEM, ERR_BITMAP (also a size beyond
// what a bitmap holds), ERR_ALLOCALPHA or the outline renderer's error.
vcErrorCode BuildBorderImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t color, int32_t size,
                             int32_t* offsetX, int32_t* offsetY, int32_t* width, int32_t* height, vcBitMap** image,
                             vcBitMap** mask, vcBitMap** alpha);
// The placement's shadow alpha channel, made when missing from the border
// picture or the layer's image. False when it cannot be made.
bool PrepareShadowAlpha(vcState* L, vcLayer* layer, vcLayerPlacement* placement);
// The display's layer-scale factors (1, 1 unless it scales layers).
void GetLayerScaleFactors(const vcDisplay* display, double* fx, double* fy);
// 1 when a visible layer in front of this one overlaps its screen
// rectangle. IsLayerUncovered (layer_list.h) asks it only for a layer with
// another in front.
int IsLayerCoveredFromFront(const vcLayer* layer);
