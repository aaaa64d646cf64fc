/*
 * Makes the icon commands and icon objects known to the runtime. OpenIconLibrary registers the
 * command table under the name icon, adds the same table with its reference rows as a library
 * entry, and then registers the icon list held by GetIconLibState.
 */
#include "libs/icon/icon_library.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_commands.h"

namespace {

// The null row marks the end, as no count is passed along. A new command needs a row here and one
// at the same place in kIconCommandDocs.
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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kIconCommandDocs[] = {
    {"CreateIcon", "id, table of images from 0", "automatic id when id is Nil", "1237", nullptr},
    {"LoadIcon", "id, file[, options]", "automatic id when id is Nil", "1045, 1358", "loader, adapter"},
    {"SaveIcon", "id, file", "", "1608", nullptr},
    {"FreeIcon", "id", "", "1608", nullptr},
    {"AddIconImage", "id, entry table", "position (1-based) of the new entry", "1608", nullptr},
    {"RemoveIconImage", "id, position (1-based)", "", "1608, 1613", nullptr},
    {"SetStandardIconImage", "id, position (1-based, 0 = none)", "", "1608", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenIconLibrary(vcState* L) {
    RegisterLibrary(L, "icon", kIconCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kIconCommands, "icon", kIconCommandDocs)) return err;
    // The list is part of a function's static state, so the registered address stays valid after
    // this call returns.
    return RegisterObjectList(&GetIconLibState()->iconList);
}
