// The sprite library's script commands and its attribute row.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

// Declares the ten handlers behind the sprite script commands and the reader of a sprite
// attribute; they need the script state by pointer alone.
struct vcState;

int CmdCreateSprite(vcState* L);
int CmdLoadSprite(vcState* L);
int CmdCopySprite(vcState* L);
int CmdFreeSprite(vcState* L);
int CmdDisplaySprite(vcState* L);
int CmdRemoveSprite(vcState* L);
int CmdRemoveSprites(vcState* L);
int CmdFlipSprite(vcState* L);
int CmdScaleSprite(vcState* L);
int CmdSetSpriteZPos(vcState* L);

int GetSpriteAttribute(vcState* L, vcObjectId id, int32_t attribute);
