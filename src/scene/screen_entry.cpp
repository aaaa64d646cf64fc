/*
 * Tests a rectangle against the sprite and video entries on a background picture, and unlinks and
 * frees those entries. Both ways of removal advance one counter shared by all pictures, so a
 * result kept from an earlier walk of a list can be checked against ScreenEntriesGeneration.
 */
#include "scene/screen_entry.h"

#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "surface/bitmap.h"

int IsRectUnderSprite(const vcBGPic* bgpic, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!bgpic) return 0;
    // 64-bit corners: a rectangle at the end of the range cannot wrap.
    const int64_t right = int64_t(x) + w - 1, bottom = int64_t(y) + h - 1;
    for (const vcScreenEntry* e = bgpic->screenEntries; e; e = e->next) {
        const int64_t eRight = int64_t(e->x) + e->width - 1, eBottom = int64_t(e->y) + e->height - 1;
        if (!(e->x > right || eRight < x || e->y > bottom || eBottom < y)) return 1;
    }
    return 0;
}

namespace {

uint64_t entriesGeneration = 1;

void FreeEntry(vcScreenEntry* e) {
    if (e->frameBitmap) FreeColorBitMap(e->frameBitmap);
    FreeHostMem(e);
}

}  // namespace

uint64_t ScreenEntriesGeneration() { return entriesGeneration; }
void ScreenEntriesChanged() { ++entriesGeneration; }

void FreeScreenEntries(vcBGPic* bgpic) {
    ScreenEntriesChanged();
    while (vcScreenEntry* e = bgpic->screenEntries) {
        bgpic->screenEntries = e->next;
        FreeEntry(e);
    }
}

void RemoveVideoFromScreen(const vcVideo* video) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
        vcScreenEntry** link = &static_cast<vcBGPic*>(h)->screenEntries;
        // link is the field that led to e, so the head needs no case of its own. After a removal
        // it stays put, since it already leads to the next entry.
        while (vcScreenEntry* e = *link) {
            if (e->video == video) {
                ScreenEntriesChanged();
                *link = e->next;
                FreeEntry(e);
            } else {
                link = &e->next;
            }
        }
    }
}
