// Move lists: a batch of layer operations (moves, hides, inserts,
// removals, frame steps, undos) recorded by AddMove and run together by
// DoMove, which refreshes the display once over the merged areas they
// touched.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcLayer;
struct vcState;

constexpr int32_t MOVELIST_CAPACITY = 512;

// Entry actions (graphics constants).
enum : int32_t {
    MOVE_BRUSH = 3,
    MOVE_TEXTOBJECT = 8,
    MOVE_UNDO = 10,
    MOVE_LAYER = 22,
    MOVE_HIDEBRUSH = 23,
    MOVE_INSERTBRUSH = 24,
    MOVE_HIDELAYER = 25,
    MOVE_REMOVELAYER = 26,
    MOVE_NEXTFRAME = 29,
    MOVE_NEXTFRAME2 = 34,
};

struct vcMoveEntry {
    int32_t action;
    vcObjectId object;  // the layer actions keep a 1-based position in the number
    int32_t x, y;       // UNDO: the object type and the level
    int32_t extra;      // frame, insert position, or LAYER's visibility
    int32_t done;       // found its layer in the current run
    // The area to refresh, inclusive corners; it stays from run to run
    // until it is recomputed or merged into another entry's.
    int32_t hasRect;
    int32_t x1, y1, x2, y2;
};

struct vcMoveList : vcObjectHeader {
    int32_t count;
    vcMoveEntry entries[MOVELIST_CAPACITY];
};

// The move list of the id, or the error for an id none has (ERR_FINDARRAY
// for an automatic id, else ERR_FINDMOVE with the number).
vcErrorCode FindMoveList(vcObjectId id, vcMoveList** out);
// Runs the list on the current target; on an error the areas the entries
// done so far touched are refreshed before the code is returned.
vcErrorCode DoMoveList(vcState* L, vcMoveList* list);
// Merges the rectangles of the entries done in this run: each, in list
// order, takes in every other one it meets as it grows, and those lose
// theirs.
void MergeMoveAreas(vcMoveEntry* entries, int32_t n);
// Moves the layer to its entry's position (shown, or with withVisibility
// hidden as the entry's extra says when it is 0 or 1) and records the
// bounding box of its old and new areas, or the old area alone when the
// new one is off the picture or hidden.
void ApplyMoveToLayer(vcState* L, vcLayer* layer, vcMoveList* list, int32_t index, int withVisibility);

int CmdAddMove(vcState* L);
int CmdDoMove(vcState* L);
int CmdClearMove(vcState* L);
