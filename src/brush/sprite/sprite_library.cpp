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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kSpriteCommandDocs[] = {
    {"CreateSprite", "id, type, source, ...", "automatic id when id is Nil", "", nullptr},
    {"LoadSprite", "id, file[, options]", "automatic id when id is Nil", "1045, 1356", "as LoadAnim"},
    {"CopySprite", "source, destination", "automatic id when destination is Nil", "1219", nullptr},
    {"FreeSprite", "id", "", "1219", nullptr},
    {"DisplaySprite", "id, x, y[, frame = 0]", "", "1219", nullptr},
    {"RemoveSprite", "id", "", "1219", nullptr},
    {"RemoveSprites", "[keep = 0]", "", "", nullptr},
    {"FlipSprite", "id, mode", "", "1219", nullptr},
    {"ScaleSprite", "id, width, height[, smooth = 0]", "", "1219", nullptr},
    {"SetSpriteZPos", "id, position", "", "1055, 1220", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenSpriteLibrary(vcState* L) {
    RegisterLibrary(L, "sprite", kSpriteCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kSpriteCommands, "sprite", kSpriteCommandDocs)) return err;
    return RegisterObjectList(&GetSpriteState()->spriteList);
}
