// The drawing-style keys of shape layers in style tables: read into the
// shape's style (SetLayerStyle) and written into a result table
// (GetLayerStyle).
#pragma once

#include <cstdint>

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
// A thick outline of a shape or path layer is kept as a thin line and a
// layer border of the line's colour: when the drawing colour changes from
// oldColour, such a border (the style's fill is FILLNONE and the border has
// oldColour) takes the new colour too. True when it did.
bool RecolourOutlineBorder(vcLayer* layer, const vcDrawStyle* style, uint32_t oldColour, uint32_t newColour);
