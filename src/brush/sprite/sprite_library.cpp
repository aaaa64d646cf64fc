#include "brush/sprite/sprite_library.h"

#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_commands.h"
#include "core/runtime/libraries.h"

namespace {

const vcCommandEntry kSpriteCommands[] = {
    {"CreateSprite", CmdCreateSprite},
    {"LoadSprite", CmdLoadSprite},
    {"CopySprite", CmdCopySprite},
    {"FreeSprite", CmdFreeSprite},
    {"DisplaySprite", CmdDisplaySprite},
    {"RemoveSprite", CmdRemoveSprite},
    {"RemoveSprites", CmdRemoveSprites},
    {"FlipSprite", CmdFlipSprite},
    {"ScaleSprite", CmdScaleSprite},
    {"SetSpriteZPos", CmdSetSpriteZPos},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenSpriteLibrary(vcState* L) {
    RegisterLibrary(L, "sprite", kSpriteCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kSpriteCommands, "sprite")) return err;
    return RegisterObjectList(&GetSpriteState()->spriteList);
}
