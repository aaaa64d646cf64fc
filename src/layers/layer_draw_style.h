// The drawing-style keys of shape layers in style tables: read into the
// shape's style (SetLayerStyle) and written into a result table
// (GetLayerStyle).
#pragma once

#include "core/errors/error_codes.h"

struct vcDrawStyle;
struct vcLayer;
struct vcState;

// Reads "formstyle", "formstyleclear", the fill, gradient and texture keys
// of the table at tableIndex into the style. SHADOW and EDGE in the form
// style switch the layer's own shadow and border (*layerChanged = 1);
// other changes set *styleChanged = 1. 0 or the gradient reader's error.
vcErrorCode ParseLayerDrawStyle(vcState* L, vcLayer* layer, int tableIndex, vcDrawStyle* style, int* styleChanged,
                                int* layerChanged);
// Writes the form, fill, gradient and texture fields of the style into the
// table on top of the stack.
void PushDrawStyleFields(vcState* L, const vcDrawStyle* style);
