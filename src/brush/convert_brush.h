// Brushes made from the current picture of another object (a bgpic, a
// brush, an anim or sprite frame, a text object, a layer, an icon image)
// or, from a list of vector paths, a vector brush.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

// The new brush under dest (number, or pointer word set: automatic) from
// the object of the type. Layers (OBJTYPE_LAYER): source.number is the
// 1-based position on the current target. Vector paths
// (OBJTYPE_VECTORPATH): frame is the argument index of the path list.
// *pushed = 1 when an automatic id was pushed. 0 or an error; nothing made
// survives it.
vcErrorCode ConvertObjectToBrush(vcState* L, int32_t type, vcObjectId source, vcObjectId dest, int32_t frame,
                                 int32_t selected, int* pushed);

// ConvertToBrush(type, source, dest[, frame[, selected]]).
int CmdConvertToBrush(vcState* L);
// GetBrushLink(dest, type, source[, frame]).
int CmdGetBrushLink(vcState* L);
