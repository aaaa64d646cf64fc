// The brush library's commands that work on the brush list and the blit
// modes: FreeBrush, SetMaskMode, SetAlphaIntensity, and the brush rows of
// GetAttribute.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcState;

int CmdFreeBrush(vcState* L);
int CmdSetMaskMode(vcState* L);
int CmdSetAlphaIntensity(vcState* L);
// GetAttribute of a brush: the number of values pushed, the lookup's
// error or ERR_UNKNOWNATTR.
int GetBrushAttribute(vcState* L, vcObjectId id, int32_t attribute);
