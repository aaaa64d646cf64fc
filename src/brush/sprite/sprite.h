// Sprites (object type SPRITE): frames of equal size shown over the
// current display's picture through the picture's screen-entry list while
// layers are off. A linked sprite owns no frames: its frames are those of
// the sprites it links, in order.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBitMap;
struct vcScreenEntry;
struct vcState;

struct vcSprite : vcObjectHeader {
    int32_t width, height;
    int32_t frameCount;
    uint32_t lockCount;       // running movers using the sprite
    uint32_t deferredDelete;  // invisible to lookups without FIND_DEFERRED
    vcSprite** linked;        // zero-terminated, or null for an ordinary sprite
    uint32_t linkCount;       // linked sprites made of this one
    uint32_t keyColor;
    void* decoder;
    vcBitMap** bitmaps;       // frameCount entries each
    vcBitMap** masks;
    vcBitMap** alphas;
    uint32_t** pending;       // ARGB frames waiting for the first display
    // The entry ShowSpriteAt last found for the id on the picture (null:
    // none), good while the lists' generation is the one kept.
    struct {
        const vcBGPic* bgpic;
        vcObjectId id;
        vcScreenEntry* entry;
        uint64_t generation;
    } shown;
};

struct vcSpriteState {
    vcObjectList spriteList;
};
vcSpriteState* GetSpriteState();

// *out = the sprite. FIND_MODIFY: ERR_LOCKEDOBJ when locked; FIND_DEFERRED:
// deferred-deleted sprites count. ERR_FINDARRAY or ERR_FINDSPRITE.
vcErrorCode FindSpriteById(vcState* L, vcObjectId id, vcSprite** out, uint32_t flags);
// Appends a record that takes over the arrays (each may be null). An id
// with a pointer word becomes {0, record} and is written back. 0 or ERR_MEM.
vcErrorCode AddSprite(vcObjectId* id, int32_t width, int32_t height, void* decoder, uint32_t** pending,
                      vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas, int32_t frameCount,
                      uint32_t keyColor, vcSprite** linked, vcSprite** out);
// The pictures of 0-based frame n (outputs may be null); a linked sprite
// answers from the sprite that holds the frame.
void GetSpriteFrame(const vcSprite* sprite, int32_t n, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha);
// 1 when another sprite links this one.
int IsSpriteLinked(const vcSprite* sprite);
// FreeSprite; not strict (an id reused) only reports ERR_LOCKEDOBJ. Its
// screen entries go from every picture, redrawn where the current display
// shows them; sprites linking it are deleted too.
vcErrorCode DeleteSprite(vcState* L, vcObjectId id, int strict);
// Shutdown: every sprite.
void FreeAllSprites(vcState* L);
// When the first display opens: sprites loaded before it get their frames
// made from the pixels they kept (masks from the key colour). The first
// error is returned.
vcErrorCode RestoreSpriteBitMaps();
// A copy of the source under dest (number or automatic); *out the copy.
vcErrorCode CopySprite(vcState* L, vcObjectId source, vcObjectId* dest, vcSprite** out);
// Flips every frame in place: mode 0 upside down, else left to right.
vcErrorCode FlipSprite(vcState* L, vcObjectId id, int32_t mode);
// Scales every frame to width x height (already completed).
vcErrorCode ScaleSprite(vcState* L, vcObjectId id, int32_t width, int32_t height, int32_t smooth);
