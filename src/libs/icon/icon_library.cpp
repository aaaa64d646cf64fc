#include "libs/icon/icon_library.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_commands.h"

namespace {

const vcCommandEntry kIconCommands[] = {
    {"CreateIcon", CmdCreateIcon},
    {"LoadIcon", CmdLoadIcon},
    {"SaveIcon", CmdSaveIcon},
    {"FreeIcon", CmdFreeIcon},
    {"AddIconImage", CmdAddIconImage},
    {"RemoveIconImage", CmdRemoveIconImage},
    {"SetStandardIconImage", CmdSetStandardIconImage},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenIconLibrary(vcState* L) {
    RegisterLibrary(L, "icon", kIconCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kIconCommands, "icon")) return err;
    return RegisterObjectList(&GetIconLibState()->iconList);
}
