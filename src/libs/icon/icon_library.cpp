#include "libs/icon/icon_library.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_commands.h"

namespace {

const vcCommandRow kIconCommands[] = {
    {"CreateIcon", CmdCreateIcon, "id, table of images from 0", "automatic id when id is Nil", "1237", nullptr},
    {"LoadIcon", CmdLoadIcon, "id, file[, options]", "automatic id when id is Nil", "1045, 1358", "loader, adapter"},
    {"SaveIcon", CmdSaveIcon, "id, file", "", "1608", nullptr},
    {"FreeIcon", CmdFreeIcon, "id", "", "1608", nullptr},
    {"AddIconImage", CmdAddIconImage, "id, entry table", "position (1-based) of the new entry", "1608", nullptr},
    {"RemoveIconImage", CmdRemoveIconImage, "id, position (1-based)", "", "1608, 1613", nullptr},
    {"SetStandardIconImage", CmdSetStandardIconImage, "id, position (1-based, 0 = none)", "", "1608", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenIconLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "icon", kIconCommands)) return err;
    return RegisterObjectList(&GetIconLibState()->iconList);
}
