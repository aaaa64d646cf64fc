// Layer transforms: a layer that is scaled, turned or sheared keeps its own
// rendered picture, drawn again from its object by the object's own display
// routine; a display that scales layers gets a third, display-sized copy.
// Also the matrix of a display transform, its reading as a whole-degree
// turn for text, how far a border reaches under a matrix, and rectangles at
// the display's layer scale.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/layer_list.h"  // LAYERRENDER_* modes

struct vcBGPic;
struct vcBitMap;
struct vcDisplay;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerPlacement;
struct vcState;

// Reads the matrix as a uniform scale times a whole-degree turn where it is
// one: generalMatrix 0 then, 1 otherwise, and rotationScaleX/Y the scale
// factors found. A matrix without turn or shear is left as it is.
void DecomposeTransform(vcDisplayTransform* transform);
// A rectangle at scale fx, fy with rounded edges, so that neighbouring
// rectangles stay neighbours; any output may be null.
void ScaleRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* outX, int32_t* outY, int32_t* outW,
               int32_t* outH, double fx, double fy);


// The layer's picture under its transform, drawn anew from its object into
// a new placement: the rendered one, and the display copy after it when
// the display scales layers; with LAYERRENDER_DISPLAY only the display
// copy. The placements it replaces are freed. 0, ERR_MEM or the render's
// error with the layer as it was (a failed display copy keeps the new
// rendered picture).
vcErrorCode RenderLayerTransform(vcState* L, vcLayer* layer, int32_t mode);
// Draws the layer's object again through the routine of its kind: with
// DISPLAYF_RERENDER (16) into `placement`, which is the layer's
// displayPlacement, refreshing `geometry` {x, y, width, height, noRefresh}
// (width -1: nothing was shown); with LAYERADD_REPLACE as a new layer at
// `position` that takes the old one's place. image: a video layer's new
// frame (consumed). The transform must be a copy, not the layer's own.
vcErrorCode RenderLayerObject(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                              vcLayerPlacement* placement, int32_t* geometry, vcDisplayTransform* transform,
                              uint32_t flags);
// The display copy drawn anew (after the display's size or scale changed).
vcErrorCode RerenderLayer(vcState* L, vcLayer* layer);
// RerenderLayer for every layer of the bgpic shown on the display, back to
// front; the first error stops it.
vcErrorCode RebuildDisplayLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic);
// The display stops scaling the bgpic: its current picture becomes the
// scaled one again (with reinitBuffers the display's buffers follow) and
// its layers drop their display copies. 0 or the error of the buffers.
vcErrorCode SetBGPicBitMaps(vcState* L, vcDisplay* display, vcBGPic* bgpic, int reinitBuffers);
