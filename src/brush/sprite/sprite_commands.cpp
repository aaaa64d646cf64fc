/*
 * Reads the script arguments of the sprite commands, checks them and passes the work to the sprite
 * and screen-entry functions. A command returns either an error code or the number of values it
 * pushed, so a plain 0 from those functions serves as success with no results. Creating and
 * loading go through the anim builder and loader with a sprite as the target kind, while
 * GetSpriteAttribute answers queries from the sprite's record and its screen entry.
 */
#include "brush/sprite/sprite_commands.h"

#include <cmath>
#include <vector>

#include "brush/object_args.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/attributes.h"
#include "display/graphics/scaled_size.h"
#include "media/anim/anim_builder.h"
#include "media/anim/anim_file.h"
#include "scene/bgpic.h"
#include "scene/screen_entry.h"

namespace {

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

}  // namespace

int CmdCreateSprite(vcState* L) {
    CheckArgCount(L, 3, -1, 0, 0);
    const int top = GetStackTop(L);
    vcAnimSource source{};
    source.id = CheckNewObjectId(L, 1);
    source.sourceKind = IntArg(L, 2);
    source.targetKind = ANIMTARGET_SPRITE;
    source.argumentCount = top;
    source.transparentColour = 0xFFFFFFFF;
    std::vector<vcObjectId> sprites;
    if (source.sourceKind == OBJTYPE_SPRITE) {
        for (int i = 3; i <= top; ++i) sprites.push_back(CheckObjectId(L, i));
        // This is a bare pointer into the vector, so it is taken after the last push_back, which
        // could move the storage, and the vector has to live until CreateAnimFromObject returns.
        source.spriteIds = sprites.data();
        source.spriteCount = int32_t(sprites.size());
    } else {
        source.sourceId = CheckObjectId(L, 3);
        if (source.sourceKind == OBJTYPE_BRUSH && top > 9) return ERR_TOOMANYARGS;
        if (source.sourceKind == OBJTYPE_BRUSH && top > 3) {
            // Missing grid arguments count as 0.
            source.argumentCount = 9;
            // Arguments 4 to 9 fill these six fields in order; with 5 arguments only the frame
            // width and height are given and the other four become 0.
            int32_t* grid[] = {&source.frameWidth, &source.frameHeight, &source.frames,
                               &source.framesPerRow, &source.x, &source.y};
            for (int i = 0; i < 6; ++i) *grid[i] = OptInteger(L, 4 + i, 0);
        }
    }
    // A given number may already be in use: its sprite goes first, an unused number is fine, and a
    // locked sprite ends the command.
    if (!source.id.pointer)
        if (vcErrorCode err = DeleteSprite(L, source.id, 0)) return err;
    int pushed = 0;
    if (vcErrorCode err = CreateAnimFromObject(L, &source, &pushed)) return err;
    return pushed;
}

int CmdLoadSprite(vcState* L) {
    int pushed = 0;
    if (vcErrorCode err = LoadAnimFile(L, ANIMTARGET_SPRITE, &pushed)) return err;
    return pushed;
}

int CmdCopySprite(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId source = CheckObjectId(L, 1);
    vcObjectId dest = CheckNewObjectId(L, 2);
    vcSprite* copy = nullptr;
    if (vcErrorCode err = CopySprite(L, source, &dest, &copy)) return err;
    return PushNewObjectId(L, copy);
}

int CmdFreeSprite(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return DeleteSprite(L, CheckObjectId(L, 1), 1);
}

int CmdDisplaySprite(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t x = IntArg(L, 2), y = IntArg(L, 3), frame = OptInteger(L, 4, 0);
    // ShowSpriteAt relies on this check having found a target picture.
    if (vcErrorCode err = CheckSpriteDisplayGuard()) return err;
    return ShowSpriteAt(L, id, x, y, frame);
}

int CmdRemoveSprite(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return RemoveSprite(L, CheckObjectId(L, 1));
}

int CmdRemoveSprites(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    return RemoveSprites(L, OptInteger(L, 1, 0));
}

int CmdFlipSprite(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    return FlipSprite(L, CheckObjectId(L, 1), IntArg(L, 2));
}

int CmdScaleSprite(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    // Tested here as well as in ScaleSprite, so that these errors come before those of the size
    // arguments, which need the sprite's present size.
    if (IsSpriteOnAnyScreen(id)) return ERR_MODIFYSPRITE;
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindSpriteById(L, id, &s, FIND_MODIFY)) return err;
    int32_t width = 0, height = 0;
    if (vcErrorCode err = SideFromArg(L, 2, s->width, &width)) return err;
    if (vcErrorCode err = SideFromArg(L, 3, s->height, &height)) return err;
    if (vcErrorCode err = ComputeScaledSize(s->width, s->height, &width, &height)) return err;
    return ScaleSprite(L, id, width, height, OptInteger(L, 4, 0));
}

int CmdSetSpriteZPos(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    return SetSpriteZPos(L, CheckObjectId(L, 1), IntArg(L, 2));
}

int GetSpriteAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindSpriteById(L, id, &s, 0)) return err;
    vcScreenEntry* e = nullptr;
    int32_t index = 0;
    // The result is kept, not returned, since size, colour and frame count queries also work for a
    // sprite that is not shown; just the position, current frame and stacking queries pass the
    // error on.
    const vcErrorCode onScreen = FindSpriteOnScreen(id, &e, &index);
    vcBitMap *mask = nullptr, *alpha = nullptr;
    // Frame 0 alone decides the mask and alpha answers; both stay null when the sprite has no
    // frames.
    GetSpriteFrame(s, 0, nullptr, &mask, &alpha);
    switch (attribute) {
    case ATTRWIDTH: return PushAttributeNumber(L, s->width);
    case ATTRHEIGHT: return PushAttributeNumber(L, s->height);
    case ATTRTRANSPARENTCOLOR: return PushAttributeNumber(L, s->keyColor);
    case ATTRNUMFRAMES: return PushAttributeNumber(L, s->frameCount);
    case ATTRHASMASK: return PushAttributeNumber(L, mask ? 1 : 0);
    case ATTRHASALPHA: return PushAttributeNumber(L, alpha ? 1 : 0);
    case ATTRONSCREEN: return PushAttributeNumber(L, onScreen ? 0 : 1);
    case ATTRXPOS: return onScreen ? onScreen : PushAttributeNumber(L, e->x);
    case ATTRYPOS: return onScreen ? onScreen : PushAttributeNumber(L, e->y);
    case ATTRCURFRAME: return onScreen ? onScreen : PushAttributeNumber(L, e->frame);
    // Index 0 is reported as 1, the same count SetSpriteZPos takes.
    case ATTRZPOS: return onScreen ? onScreen : PushAttributeNumber(L, index + 1);
    default: return ERR_UNKNOWNATTR;
    }
}
