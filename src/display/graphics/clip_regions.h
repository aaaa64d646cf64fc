// Clip regions: a rectangle of the render target, optionally shaped by a
// brush's mask, that drawing is restricted to. The current region belongs
// to the current render target. Regions that layers still use outlive
// FreeClipRegion, nameless, until no layer refers to them.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcClipRegion;
struct vcState;

// Find flags.
enum : uint32_t { FINDCLIP_MODIFY = 1, FINDCLIP_DEFERRED = 2 };

// 0, ERR_LOCKEDOBJ, ERR_FINDARRAY or ERR_FINDCLIPREGION (number as argument).
vcErrorCode FindClipRegion(vcObjectId id, vcClipRegion** out, uint32_t flags);
// Unlinks and frees the region and its shape.
void DeleteClipRegion(vcState* L, vcClipRegion* region);
// Takes the region off the current target (and off the shown picture while
// the output is an off-screen selection), then frees it, or keeps it
// deferred while layers use it. Errors only with report.
vcErrorCode FreeClipRegionById(vcState* L, vcObjectId id, int report);
// Deletes every deferred region no layer uses any more.
void FreeLayerClipRegions(vcState* L);
// Shutdown: every region.
void FreeAllClipRegions(vcState* L);

// Moves a negative x (y) to 0, shrinking the width (height) alike. A mask
// is cut to match: with a move, a new mask of the new size takes the part
// from the shifted offset; without one, copyAlways makes a plain copy. The
// replaced mask is freed with freeOld. 0 or ERR_ALLOCMASK (nothing changed).
vcErrorCode CropMaskToOrigin(int32_t* x, int32_t* y, int32_t* width, int32_t* height, vcBitMap** mask,
                             int copyAlways, int freeOld);

// The shape-merge buffer SafeBlt builds shaped transparencies in: made by
// the first shaped region, grown on demand, freed at shutdown.
struct vcShapeMergeBuffer {
    uint8_t* bytes = nullptr;
    int64_t size = 0;
};
vcShapeMergeBuffer* GetShapeMergeBuffer();
// At least `bytes` bytes (contents not kept when it grows). 0 or ERR_MEM.
vcErrorCode EnsureShapeMergeBuffer(int64_t bytes);
void FreeShapeMergeBuffer();
constexpr int64_t SHAPEMERGE_INITIAL_BYTES = 240000;

int CmdCreateClipRegion(vcState* L);
int CmdSetClipRegion(vcState* L);
int CmdFreeClipRegion(vcState* L);
