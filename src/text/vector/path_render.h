// Drawing vector paths with the drawing style: the render record of one
// path, the renderer that turns it into a picture (fill, outline, border
// and shadow) and puts it on the output, into a layer or into a result
// record, and DrawPath's entry. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "text/vector/vector_settings.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcState;

// One path to draw: its items (with the end marker; capacity counts those
// bytes), the style, the colour (the top byte a transparency), the engine
// (null: the built-in one) and the id a layer of it records (none: 0).
struct vcPathJob {
    uint8_t* items;
    size_t capacity;
    vcPathStyle style;
    uint32_t colour;
    vcPluginInfo* engine;
    vcObjectId id;
};

// The layer a re-render updates (with its refresh area) or the position a
// replacement goes to.
struct vcPathLayerRef {
    vcLayer* layer;
    int32_t* area;
    int32_t position;
};

// The picture handed back instead of drawn (vector brushes, layer
// outlines): its pictures (the caller's), where it lies against the draw
// position and its size. addFill: the fill's coverage joins the outline's.
struct vcPathResult {
    int32_t addFill;
    vcBitMap* bitmap;
    vcBitMap* alpha;
    int32_t offsetX, offsetY;
    int32_t width, height;
};

// Draws the job at (x, y): into the result record when given; with
// DISPLAYF_RERENDER into ref's layer; with layers on as a new path layer
// (LAYERADD_REPLACE: at ref's position); else onto the output. transform
// and options null: the defaults, or the options table at optionsIndex
// (0: none). 0, ERR_EMPTYPATH, ERR_DRAWPATH, ERR_BITMAP, ERR_ALLOCALPHA,
// ERR_MEM or an error of the output, the options or the layer; nothing
// stays behind on an error.
vcErrorCode RenderVectorPath(vcState* L, const vcPathLayerRef* ref, int32_t x, int32_t y, vcPathJob* job,
                             vcDisplayTransform* transform, vcLayerOptions* options, uint32_t flags,
                             vcPathResult* result, int optionsIndex);
// The colour bitmap of a fill: the colour (FILLNONE and FILLCOLOR), the
// style's gradient or its texture brush. 0 or the texture's error.
vcErrorCode FillShapeBitMap(vcState* L, vcBitMap* bitmap, int32_t width, int32_t height, const vcDrawStyle* style,
                            uint32_t colour, const vcDisplayTransform* transform);
// The path drawn at (x, y) in the colour with the current settings and
// drawing style; the options table at optionsIndex. A layer made of it
// records the path's id unless anonymous (a temporary path). 0, the
// lookup's or the renderer's error.
vcErrorCode DrawPathAt(vcState* L, vcObjectId id, int32_t x, int32_t y, uint32_t colour, int optionsIndex,
                       bool anonymous = false);

// A deep copy (items and dash array); false without memory (to cleared).
bool CopyPathJob(vcPathJob* to, const vcPathJob* from);
// Frees what a copied job owns.
void FreePathJob(vcPathJob* job);
