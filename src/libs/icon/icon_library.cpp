#include "libs/icon/icon_library.h"

#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "display/graphics/attributes.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_commands.h"
#include "libs/icon/icon_lookup.h"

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

// The GetAttribute row of icons: ATTRWIDTH, ATTRHEIGHT and ATTRNUMFRAMES of
// the entry the fourth argument numbers (ERR_ICONENTRY outside the list);
// ATTRNUMENTRIES, ATTRSTANDARD.
int GetIconAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcIcon* icon;
    if (vcErrorCode err = FindIconById(id, &icon)) return err;
    if (attribute == ATTRNUMENTRIES) return PushAttributeNumber(L, CountIconEntries(icon));
    if (attribute == ATTRSTANDARD) {
        int32_t position = 1;
        for (const vcIconEntry* e = icon->entries; e; e = e->next, ++position)
            if (e->standard) return PushAttributeNumber(L, position);
        return PushAttributeNumber(L, 0);
    }
    if (attribute != ATTRWIDTH && attribute != ATTRHEIGHT && attribute != ATTRNUMFRAMES) return ERR_UNKNOWNATTR;
    const vcIconEntry* e = GetIconEntry(icon, ToInt32Saturated(CheckNumber(L, 4)));
    if (!e) return ERR_ICONENTRY;
    if (attribute == ATTRWIDTH) return PushAttributeNumber(L, e->width);
    if (attribute == ATTRHEIGHT) return PushAttributeNumber(L, e->height);
    return PushAttributeNumber(L, e->selected || e->vectorSelected ? 2 : 1);
}

}  // namespace

vcErrorCode OpenIconLibrary(vcState* L) {
    SetIconImageFinder(FindIconImageById);
    SetAttributeReader(OBJTYPE_ICON, GetIconAttribute);
    if (vcErrorCode err = OpenCommandTable(L, "icon", kIconCommands)) return err;
    return RegisterObjectList(&GetIconLibState()->iconList);
}
