// Taking back what a drawing command showed: the level-th frontmost layer
// of an object type shown under an id.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcLayer;
struct vcState;

// The level-th layer (1 = the frontmost) of the type shown under the id;
// an id of {0, 0} matches layers made without an object (shapes, text
// output). Null when there is none.
vcLayer* FindLayerToUndo(vcBGPic* target, int32_t type, vcObjectId id, int32_t level);
// Removes that layer (its video stopped), refreshing its area unless
// noRefresh; its full extent goes to the out words when given (left as they
// are when no layer matches). 0 when none matches, the layer-command
// guard's error, or ERR_REMADLAYER while an async draw object uses it.
vcErrorCode UndoLayer(vcState* L, int32_t type, vcObjectId id, int32_t level, int noRefresh, int32_t* x = nullptr,
                      int32_t* y = nullptr, int32_t* width = nullptr, int32_t* height = nullptr);

// Undo(type [, id, level 1, no_refresh 0]).
int CmdUndo(vcState* L);
