// Mouse pointer images: standard pointers (the system arrow, the busy
// pointer) and custom ones made from a brush or a sprite frame. A display
// records which image it shows; an image freed while shown stays alive,
// nameless, until a later SetPointer finds no display showing it.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

enum : uint32_t { POINTERKIND_SYSTEM = 0, POINTERKIND_BUSY = 1, POINTERKIND_CUSTOM = 2 };
// Find flags.
enum : uint32_t { FINDPOINTER_MODIFY = 1, FINDPOINTER_DEFERRED = 2 };

struct vcPointer : vcObjectHeader {
    int32_t width, height;  // 16 x 16 for standard pointers
    void* host;             // the back end's pointer (custom pointers), or null
    uint32_t kind;          // POINTERKIND_*
    uint32_t locked;
    uint32_t deferred;      // freed by the script while a display shows it
};

// 0, ERR_LOCKEDOBJ, ERR_FINDARRAY or ERR_FINDPOINTER (number as argument).
vcErrorCode FindPointer(vcObjectId id, vcPointer** out, uint32_t flags);
// Unlinks and frees the record and its host pointer.
void DeletePointer(vcState* L, vcPointer* pointer);
// Frees the image of the id, or keeps it deferred while a display shows
// it. Errors only with report.
vcErrorCode FreePointerById(vcState* L, vcObjectId id, int report);
// Shutdown: every image, shown or not.
void FreeAllPointers(vcState* L);

int CmdCreatePointer(vcState* L);
int CmdSetPointer(vcState* L);
int CmdMovePointer(vcState* L);
int CmdShowPointer(vcState* L);
int CmdHidePointer(vcState* L);
int CmdFreePointer(vcState* L);
