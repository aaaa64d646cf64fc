/*
 * Makes the sprite commands known to the script runtime. Opening the library hands over a constant
 * table of handlers and texts, then registers the sprite list together with a test that picks out
 * sprites whose deletion is deferred.
 */
#include "brush/sprite/sprite_library.h"

#include "brush/sprite/sprite.h"
#include "brush/sprite/sprite_commands.h"
#include "core/runtime/libraries.h"

namespace {

// No row count is passed along with the table, so the row of null pointers marks its end and new
// commands go above it.
const vcCommandRow kSpriteCommands[] = {
    {"CreateSprite", CmdCreateSprite, "id, type, source, ...", "automatic id when id is Nil", "", nullptr},
    {"LoadSprite", CmdLoadSprite, "id, file[, options]", "automatic id when id is Nil", "1045, 1356", "as LoadAnim"},
    {"CopySprite", CmdCopySprite, "source, destination", "automatic id when destination is Nil", "1219", nullptr},
    {"FreeSprite", CmdFreeSprite, "id", "", "1219", nullptr},
    {"DisplaySprite", CmdDisplaySprite, "id, x, y[, frame = 0]", "", "1219", nullptr},
    {"RemoveSprite", CmdRemoveSprite, "id", "", "1219", nullptr},
    {"RemoveSprites", CmdRemoveSprites, "[keep = 0]", "", "", nullptr},
    {"FlipSprite", CmdFlipSprite, "id, mode", "", "1219", nullptr},
    {"ScaleSprite", CmdScaleSprite, "id, width, height[, smooth = 0]", "", "1219", nullptr},
    {"SetSpriteZPos", CmdSetSpriteZPos, "id, position", "", "1055, 1220", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenSpriteLibrary(vcState* L) {
    // When the table cannot be opened its error is returned at once and the sprite list stays
    // unregistered.
    if (vcErrorCode err = OpenCommandTable(L, "sprite", kSpriteCommands)) return err;
    return RegisterObjectList(&GetSpriteState()->spriteList,
                              [](const vcObjectHeader* h) { return static_cast<const vcSprite*>(h)->deferredDelete != 0; });
}
