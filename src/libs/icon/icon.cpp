/*
 * Owns the icon records and their entry lists: creation, sorted insertion, checks, removal and
 * teardown. An icon is built unlinked by NewIcon, filled through InsertIconEntry, and joins the
 * shared list of GetIconLibState only with LinkIcon. CheckNewIconSize and CheckNewIconStandard
 * change nothing, so callers run them before inserting, which itself checks nothing. Entries own
 * their pixels and hold references on their pictures, and FreeIconEntry gives both back.
 */
#include "libs/icon/icon.h"

#include "core/applet/applet_body.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "media/codecs/image_source.h"
#include "platform/image_nodes.h"

vcIconLibState* GetIconLibState() {
    static vcIconLibState state = {};
    return &state;
}

uint64_t IconImageBytes(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    // The product of two int32 sides and 4 stays below 2^64, so it cannot wrap before the limit is
    // tested. 23170 x 23170 gives 2147395600 and passes; 23171 x 23171 gives 2147580964 and
    // returns 0.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    return bytes > uint64_t(INT32_MAX) ? 0 : bytes;
}

void FreeIconEntry(vcIconEntry* entry) {
    if (!entry) return;
    FreeHostMem(entry->normal);
    FreeHostMem(entry->selected);
    if (entry->vectorSource) ReleaseImageSource(entry->vectorSource);
    if (entry->vectorSelected) ReleaseImageSource(entry->vectorSelected);
    FreeHostMem(entry);
}

void FreeIconEntryList(vcIconEntry* list) {
    while (list) {
        vcIconEntry* next = list->next;
        FreeIconEntry(list);
        list = next;
    }
}

int32_t CountIconEntries(const vcIcon* icon) {
    int32_t n = 0;
    for (const vcIconEntry* e = icon->entries; e; e = e->next) ++n;
    return n;
}

vcIconEntry* GetIconEntry(const vcIcon* icon, int32_t n) {
    if (n < 1) return nullptr;
    vcIconEntry* e = icon->entries;
    while (e && --n > 0) e = e->next;
    return e;
}

int32_t InsertIconEntry(vcIcon* icon, vcIconEntry* entry) {
    int32_t position = 1;
    vcIconEntry** at = &icon->entries;
    // Equal widths are stepped over, so a new entry lands behind those of its own width. Adding
    // width 32 to 16, 32, 48 passes two entries and returns position 3.
    while (*at && (*at)->width <= entry->width) {
        at = &(*at)->next;
        ++position;
    }
    entry->next = *at;
    *at = entry;
    return position;
}

vcErrorCode CheckNewIconSize(const vcIcon* icon, int32_t width, int32_t height, bool vector) {
    if (vector) return icon->entries ? ERR_ICONVECTOR : 0;
    for (const vcIconEntry* e = icon->entries; e; e = e->next) {
        // Only the pair of sides must be unique: 16 x 32 may join an icon that has 16 x 16.
        if (e->width == width && e->height == height) return ERR_ICONSIZE;
        if (e->vectorSource) return ERR_ICONVECTOR;
    }
    return 0;
}

vcErrorCode CheckNewIconStandard(const vcIcon* icon, bool standard) {
    if (!standard) return 0;
    for (const vcIconEntry* e = icon->entries; e; e = e->next)
        if (e->standard) return ERR_ICONSTANDARD;
    return 0;
}

vcErrorCode RemoveIconEntry(vcIcon* icon, int32_t position) {
    vcIconEntry* e = GetIconEntry(icon, position);
    if (!e) return ERR_ICONENTRY;
    // Keeps a filled icon from becoming empty. When the standard entry is removed, no other entry
    // takes over its flag.
    if (icon->entries == e && !e->next) return ERR_WRONGUSAGE;
    vcIconEntry** at = &icon->entries;
    while (*at != e) at = &(*at)->next;
    *at = e->next;
    FreeIconEntry(e);
    return 0;
}

vcErrorCode SetStandardIconEntry(vcIcon* icon, int32_t position) {
    vcIconEntry* chosen = nullptr;
    if (position != 0 && !(chosen = GetIconEntry(icon, position))) return ERR_ICONENTRY;
    // With position 0 chosen stays null, which equals no entry, so the same loop clears each flag.
    for (vcIconEntry* e = icon->entries; e; e = e->next) e->standard = e == chosen;
    return 0;
}

vcIcon* NewIcon(int32_t number, int automatic) {
    auto* icon = static_cast<vcIcon*>(AllocHostMem(sizeof(vcIcon), 1));
    if (icon) SetObjectHeaderId(icon, OBJTYPE_ICON, number, automatic);
    return icon;
}

void LinkIcon(vcIcon* icon) { AppendObjectToList(&GetIconLibState()->iconList, icon); }

void FreeIconRecord(vcState* L, vcIcon* icon) {
    FreeIconEntryList(icon->entries);
    FreeObjectDataEntries(L, icon->dataList);
    FreeHostMem(icon);
}

vcErrorCode FreeIconById(vcState* L, vcObjectId id) {
    vcIcon* icon;
    if (vcErrorCode err = FindIconById(id, &icon)) return err;
    // FreeIconRecord does not touch the list, so the icon has to leave it first.
    UnlinkObjectFromList(&GetIconLibState()->iconList, icon);
    FreeIconRecord(L, icon);
    return 0;
}

void FreeAllIcons(vcState* L) {
    vcIconLibState* s = GetIconLibState();
    while (vcObjectHeader* h = TakeFirstObject(&s->iconList)) FreeIconRecord(L, static_cast<vcIcon*>(h));
    vcAppIconState* app = GetAppIconState();
    FreeImageNodeList(app->appIconImages);
    app->appIconImages = nullptr;
    // The slots borrow pixels of the application icon entries, so their links are cleared before
    // those entries are freed.
    for (vcAppIconSlot& slot : GetAppletBodyState()->appIconTable) slot.image = nullptr;
    FreeIconEntryList(app->appIconEntries);
    app->appIconEntries = nullptr;
}
