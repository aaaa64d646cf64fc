// Stand-ins for services of the layer library that are being written
// beside the style engine; each goes when its own form lands.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcDrawStyle;
struct vcLayer;
struct vcRectList;
struct vcState;

vcErrorCode LayerStyleGuard(vcState* L);
vcRectList* LayerStyleDirtyList();
void FreeFilterCopies(vcLayer* layer);
void FreeLayerAlphaCaches(vcLayer* layer);
void FreeBorderImages(vcLayer* layer);
int MoveLayerToPosition(vcLayer* layer, int32_t position);
vcErrorCode RebuildLayerObject(vcState* L, vcLayer* layer, int32_t position, vcBitMap* image,
                               vcDisplayTransform* transform, uint32_t flags);
void ComputeLayerMatrix(vcDisplayTransform* transform, int32_t width, int32_t height);
vcErrorCode RenderLayerTransform(vcState* L, vcLayer* layer, int mode);
vcErrorCode ParseLayerDrawStyle(vcState* L, vcLayer* layer, int table, vcDrawStyle* style, int* styleChanged,
                                int* layerChanged);
void PushDrawStyleFields(vcState* L, const vcDrawStyle* style);
