// What the layers library keeps while it is open: the move lists, the
// work arrays of the style engine and the shared rectangle list in which
// commands that change several layers collect the areas for one merged
// redraw.
#pragma once

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/rect_list.h"

struct vcLayerGlobals {
    vcObjectList moveLists;  // MOVELIST records, registered as an object list
    void* styleWork[3] = {};              // the style engine's work arrays, null until used
    vcRectList sharedRects = {};
};
vcLayerGlobals* GetLayerGlobals();

// At the library's opening: the move-list list registered and the shared
// list given room for 1024 entries (1000 when that fails). 0 or ERR_MEM.
vcErrorCode InitLayerGlobals();
// At shutdown: the move lists, the work arrays and the shared list's array.
void FreeLayerGlobals(vcState* L);
