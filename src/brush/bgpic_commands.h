// The bgpic commands that create, copy, convert, free and show parts of
// background pictures, and CreateTexturedBrush that shares their texture
// routine.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcBGPicFill;
struct vcBitMap;
struct vcState;

// A picture rendered from a fill becomes a plain brush, or a vector bgpic
// that renders the fill anew at every size. Takes the bitmap (freed on
// failure); the result count (the automatic id pushed) or the error.
int AddFillPicture(vcState* L, vcObjectId id, bool brushResult, int32_t width, int32_t height, vcBitMap* bitmap,
                   const vcBGPicFill* fill);

int CmdLoadBGPic(vcState* L);
int CmdCreateBGPic(vcState* L);
int CmdFreeBGPic(vcState* L);
int CmdCopyBGPic(vcState* L);
int CmdBrushToBGPic(vcState* L);
int CmdBGPicToBrush(vcState* L);
int CmdCreateTexturedBGPic(vcState* L);
int CmdCreateTexturedBrush(vcState* L);
int CmdDisplayBGPicPart(vcState* L);
