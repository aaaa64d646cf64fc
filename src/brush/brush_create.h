// Brushes made from scratch: one colour, and copies of other brushes.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBrush;
struct vcDisplay;
struct vcState;

// CreateBrush(id, width, height[, colour[, options]]).
int CmdCreateBrush(vcState* L);
// A copy of the whole image, user data and loader under *destId (an
// automatic id is written back). The copy keeps the image source only
// when it stays a vector brush. hardware asks for an adapter video bitmap
// for display. 0 or the error of copying or adding.
vcErrorCode DuplicateBrush(vcState* L, vcBrush* source, vcObjectId* destId, int hardware, int smoothScale,
                           vcDisplay* display, vcBrush** out);
