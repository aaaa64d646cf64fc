// Sprites on screen: the entries of a picture's screen-entry list that
// show sprites, and the commands that place, stack and remove them.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcClipRegion;
struct vcScreenEntry;
struct vcSprite;
struct vcState;
struct vcVideo;

// How the sprites on the picture cover the point: 2 an opaque pixel of
// one, 1 a partly transparent one, 0 none (or clear mask bits only).
int SpriteCoverAt(const vcBGPic* bgpic, int32_t x, int32_t y);
// The number of sprites in the picture's on-screen list.
int CountScreenSprites(const vcBGPic* bgpic);
// A new entry, inserted before the first video entry (sprites) or at the
// end (videos). 0 or ERR_MEM.
vcErrorCode AddScreenEntry(vcBGPic* bgpic, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame,
                           vcSprite* sprite, vcVideo* video, vcClipRegion* clipRegion, vcObjectId id,
                           vcScreenEntry** out);
// The sprite's entry in the current target's list and its 0-based index;
// ERR_SPRITEONSCREEN2 (automatic id) or ERR_SPRITEONSCREEN.
vcErrorCode FindSpriteOnScreen(vcObjectId id, vcScreenEntry** entry, int32_t* index);
// FindSpriteOnScreen's entry for the sprite found by the id (null: none),
// without a walk while no list has changed since the sprite's last look.
vcScreenEntry* ShownEntryOf(vcSprite* s, vcObjectId id);
// 1 when some picture shows the sprite.
int IsSpriteOnAnyScreen(vcObjectId id);
// The refusals of the commands that place sprites (output selected,
// layers on).
vcErrorCode CheckSpriteDisplayGuard();
// DisplaySprite's core: frame 0 steps to the next frame.
vcErrorCode ShowSpriteAt(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t frame);
vcErrorCode RemoveSprite(vcState* L, vcObjectId id);
vcErrorCode RemoveSprites(vcState* L, int32_t keep);
vcErrorCode SetSpriteZPos(vcState* L, vcObjectId id, int32_t position);
// Takes the sprite's entries out of every picture; the areas are redrawn
// on the displays that show those pictures.
void RemoveSpriteFromScreens(vcState* L, const vcSprite* sprite);
