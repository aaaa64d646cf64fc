// What the layer engine asks of the text and vector code for text-object,
// text-output (TEXTOUT, PRINT) and vector-path layers: their pictures,
// drawing them again, their border outlines and freeing their records.
// One table, so that tests can put fakes in.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerPlacement;
struct vcState;

struct vcTextLayerService {
    // The picture of a text object (borrowed): 0 or the lookup's error.
    vcErrorCode (*getTextObjectImage)(vcState* L, vcObjectId id, vcBitMap** image, vcBitMap** mask,
                                      vcBitMap** alpha, int32_t* width, int32_t* height);
    // Draws a TEXTOBJECT, TEXTOUT or PRINT layer's object again into the
    // placement, refreshing the area block {x, y, width, height,
    // noRefresh} (or, with LAYERADD_REPLACE, as a new layer at position)
    // under the transform.
    vcErrorCode (*renderLayer)(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* geometry,
                               int32_t position, vcDisplayTransform* transform, uint32_t flags);
    // The outline picture of a text layer (border sizes below 8) or a path
    // layer, and where the object lies inside it.
    vcErrorCode (*renderBorder)(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t color,
                                int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                                vcBitMap** image, vcBitMap** mask, vcBitMap** alpha);
    // Frees what a TEXTOUT, PRINT or VECTORPATH placement owns beside the
    // pictures of its head (text lines, path items, its path style).
    void (*freePlacementData)(vcState* L, int32_t objectType, vcLayerPlacement* placement);
    // A copy of a TEXTOUT/PRINT (text record) or VECTORPATH (path record)
    // placement with its own text, lines or path items and no pictures;
    // null without memory.
    vcLayerPlacement* (*copyTextRecord)(const vcLayerPlacement* record);
    vcLayerPlacement* (*copyPathRecord)(const vcLayerPlacement* record);
    // 1 when a path layer is an unfilled outline drawn in the colour (its
    // border then stands for it).
    int (*isOutlineOfColor)(const vcLayer* layer, uint32_t color);
    // Frees the text objects the script freed that no layer shows any more.
    void (*freeDeferredTextObjects)(vcState* L);
};
vcTextLayerService* GetTextLayerService();
// The table the player runs with.
const vcTextLayerService& DefaultTextLayerService();
