// Path layers: the record a VECTORPATH layer keeps (the placement head and
// a private copy of the render job), drawing it again for the layer
// engine, and its outline picture, from which the layer's border and
// shadow are drawn.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/layer_list.h"
#include "text/vector/path_render.h"

struct vcDrawStyle;

// Render flag of a path layer made again by a style table: the layer's
// object is a new path, whose items it takes.
constexpr uint32_t PATHRENDER_NEWPATH = 128;

struct vcPathPlacement : vcLayerPlacement {
    vcPathJob job;  // own items and dash array
};

// A cleared placement with a copy of the job; null without memory.
vcPathPlacement* NewPathPlacement(const vcPathJob* job);
// The record with the same contents, the head's pictures cleared, and its
// own items and dashes; null without memory.
vcLayerPlacement* CopyPathPlacement(const vcLayerPlacement* record);
// Frees the job a path placement owns (not the head's pictures).
void FreePathPlacementData(vcLayerPlacement* placement);
// The layer's path drawn again under the transform: with DISPLAYF_RERENDER
// into the layer (area: UpdateLayer's words), with LAYERADD_REPLACE as a
// new layer at position. 0 or the renderer's error.
vcErrorCode RenderPathLayerObject(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* area,
                                  int32_t position, vcDisplayTransform* transform, uint32_t flags);
// The job's outline stroked twice `width` wide in the colour under the
// layer's transform (at display scale), filled inside when the path is
// filled: the pictures, their offsets against the draw position and size.
vcErrorCode RenderPathLayer(vcState* L, vcLayer* layer, const vcPathJob* job, uint32_t colour, int32_t width,
                            vcPathResult* out);
// The border picture of a path layer and where the path lies inside it.
vcErrorCode RenderPathLayerBorder(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t colour,
                                  int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                                  vcBitMap** image, vcBitMap** mask, vcBitMap** alpha);
// The job a path layer keeps.
const vcPathJob* GetPathLayerJob(const vcLayer* layer);
// The record a style table makes a path layer again from: the layer's own
// items (none when it shows no path yet) with the id, settings, drawing
// style, colour and engine. Borrowed, valid until the next call; the new
// layer copies what it keeps.
vcLayerPlacement* PreparePathStyleRecord(const vcLayer* layer, vcObjectId id, const vcVectorSettings* settings,
                                         const vcDrawStyle* style, uint32_t colour, vcPluginInfo* engine);
// GetLayerStyle's fields of a path layer.
void PushPathLayerFields(vcState* L, const vcLayer* layer);
// 1 when the path layer is an unfilled outline in that colour.
int IsPathOutlineOfColor(const vcLayer* layer, uint32_t colour);
