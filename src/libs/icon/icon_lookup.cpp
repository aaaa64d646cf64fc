/*
 * Resolves an icon id through the icon library's object list and copies out one entry's size,
 * alpha flag and pixel fields; the combined finder chains both steps and passes on the first
 * error.
 */
#include "libs/icon/icon_lookup.h"

#include "libs/icon/icon.h"

vcErrorCode FindIconById(vcObjectId id, vcIcon** out) {
    *out = static_cast<vcIcon*>(FindObjectInList(&GetIconLibState()->iconList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDICON);
}

vcErrorCode GetIconImage(const vcIcon* icon, int32_t n, vcIconImage* out) {
    *out = {};
    const vcIconEntry* e = GetIconEntry(icon, n);
    if (!e) return ERR_ICONENTRY;
    *out = {e->width, e->height, int32_t(e->hasAlpha), e->normal, e->selected};
    return 0;
}

vcErrorCode FindIconImageById(vcObjectId id, int32_t n, vcIconImage* out) {
    vcIcon* icon = nullptr;
    if (vcErrorCode err = FindIconById(id, &icon)) return err;
    // Tested after the id lookup, so a bad id is reported before a bad image number.
    if (n < 1) return ERR_ICONENTRY;
    return GetIconImage(icon, n, out);
}
