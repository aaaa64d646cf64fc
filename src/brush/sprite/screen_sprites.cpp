/*
 * Keeps the list of sprites and videos shown on each picture and redraws the display where that
 * list changes. Work on the current target picture needs CheckSpriteDisplayGuard to have passed;
 * an entry is then found by id, changed or relinked, and its rectangle redrawn. Sprite entries
 * stand before video entries, so a sprite's index is also its stacking place. Code that links or
 * unlinks an entry calls ScreenEntriesChanged, which ends the lookups ShownEntryOf keeps in the
 * sprites.
 */
#include "brush/sprite/screen_sprites.h"

#include <algorithm>

#include "brush/sprite/sprite.h"
#include "core/runtime/memory.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/layer_redraw.h"
#include "scene/output_selection.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"

namespace {

vcBGPic* Target() { return GetBGPicState()->currentTarget; }

vcErrorCode NotOnScreen(vcObjectId id) {
    if (id.pointer) return ERR_SPRITEONSCREEN2;
    return ObjectNotFound(id, ERR_SPRITEONSCREEN);
}

void Redraw(vcState* L, const vcScreenEntry* e) { RedrawDisplayRect(L, e->x, e->y, e->width, e->height, 0); }

// Takes the entry out but does not free it, so callers can still read its rectangle or link it in
// elsewhere. Walking by the address of each link means the head needs no case of its own.
void Unlink(vcBGPic* bgpic, vcScreenEntry* entry) {
    ScreenEntriesChanged();
    for (vcScreenEntry** link = &bgpic->screenEntries; *link; link = &(*link)->next)
        if (*link == entry) {
            *link = entry->next;
            return;
        }
}

}  // namespace

// Goes on until an opaque hit, so a later entry can still raise a partly transparent 1 to 2. A
// mask decides before an alpha channel is looked at, and a frame with neither counts as solid.
int SpriteCoverAt(const vcBGPic* bgpic, int32_t x, int32_t y) {
    int cover = 0;
    for (const vcScreenEntry* e = bgpic ? bgpic->screenEntries : nullptr; e && cover < 2; e = e->next) {
        if (!e->sprite || x < e->x || y < e->y || x - int64_t(e->x) >= e->width || y - int64_t(e->y) >= e->height)
            continue;
        vcBitMap *mask = nullptr, *alpha = nullptr;
        // Entries count frames from 1, GetSpriteFrame from 0.
        GetSpriteFrame(static_cast<const vcSprite*>(e->sprite), e->frame - 1, nullptr, &mask, &alpha);
        const int32_t px = x - e->x, py = y - e->y;
        if (mask) {
            if (ReadMaskOrPixel(mask, px, py, 1)) cover = 2;
        } else if (alpha) {
            uint32_t level = 255;
            WithBitMapLock(alpha, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
                level = static_cast<const uint8_t*>(lock.pixels)[int64_t(py) * lock.rowLength + px];
            });
            if (level == 255) cover = 2;
            else if (level) cover = 1;
        } else {
            cover = 2;
        }
    }
    return cover;
}

int CountScreenSprites(const vcBGPic* bgpic) {
    int n = 0;
    for (const vcScreenEntry* e = bgpic ? bgpic->screenEntries : nullptr; e; e = e->next)
        if (!e->video) ++n;
    return n;
}

vcErrorCode AddScreenEntry(vcBGPic* bgpic, int32_t x, int32_t y, int32_t width, int32_t height, int32_t frame,
                           vcSprite* sprite, vcVideo* video, vcClipRegion* clipRegion, vcObjectId id,
                           vcScreenEntry** out) {
    auto* e = static_cast<vcScreenEntry*>(AllocHostMem(sizeof(vcScreenEntry), 1));
    if (!e) return ERR_MEM;
    e->id = id;
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->frame = frame ? frame : 1;
    e->sprite = sprite;
    e->video = video;
    e->clipRegion = clipRegion;
    // A sprite stops at the first video, a video runs to the end: with S1 S2 V1, a new sprite
    // lands between S2 and V1 and a new video after V1.
    vcScreenEntry** link = &bgpic->screenEntries;
    while (*link && !(sprite && (*link)->video)) link = &(*link)->next;
    ScreenEntriesChanged();
    e->next = *link;
    *link = e;
    if (out) *out = e;
    return 0;
}

// Without a target the list counts as empty. The index counts all entries passed, which is the
// sprite's stacking place because no video stands before a sprite.
vcErrorCode FindSpriteOnScreen(vcObjectId id, vcScreenEntry** entry, int32_t* index) {
    int32_t i = 0;
    for (vcScreenEntry* e = Target() ? Target()->screenEntries : nullptr; e; e = e->next, ++i) {
        if (!e->sprite || !(e->id == id)) continue;
        if (entry) *entry = e;
        if (index) *index = i;
        return 0;
    }
    return NotOnScreen(id);
}

// Remembers misses as well as hits: a null entry is kept and returned until a list changes. The
// picture and the id are part of the key, as either can differ between calls while the generation
// stays the same.
vcScreenEntry* ShownEntryOf(vcSprite* s, vcObjectId id) {
    const uint64_t generation = ScreenEntriesGeneration();
    if (s->shown.generation == generation && s->shown.bgpic == Target() && s->shown.id == id) return s->shown.entry;
    vcScreenEntry* e = nullptr;
    if (FindSpriteOnScreen(id, &e, nullptr)) e = nullptr;
    s->shown.bgpic = Target();
    s->shown.id = id;
    s->shown.entry = e;
    s->shown.generation = generation;
    return e;
}

int IsSpriteOnAnyScreen(vcObjectId id) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next)
        for (const vcScreenEntry* e = static_cast<vcBGPic*>(h)->screenEntries; e; e = e->next)
            if (e->sprite && e->id == id) return 1;
    return 0;
}

vcErrorCode CheckSpriteDisplayGuard() {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return ERR_WRONGUSAGE;
    switch (d->outputKind) {
    case OUTPUTKIND_BRUSH:
        if (d->doubleBufferActive) return ERR_ENDDOUBLEBUFFER;
        return d->selectionBGPic && d->selectionBGPic->selectedType == OBJTYPE_ANIM ? ERR_SELECTANIM : ERR_SELECTBRUSH;
    case OUTPUTKIND_MASK: return ERR_SELECTMASK;
    case OUTPUTKIND_ALPHA: return ERR_SELECTALPHACHANNEL;
    case OUTPUTKIND_BGPIC: return ERR_SELECTBG;
    default: break;
    }
    const vcBGPic* target = Target();
    if (d->layersOn || (target && target->layers.head)) return ERR_LAYERSOFF;
    if (!target) return ERR_WRONGUSAGE;
    return 0;
}

// The caller must have run CheckSpriteDisplayGuard: a new entry is added through Target() with no
// null test here.
vcErrorCode ShowSpriteAt(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t frame) {
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindSpriteById(L, id, &s, 0)) return err;
    if (frame < 0 || frame > s->frameCount) return ERR_ANIMFRAME;
    x = ResolveSpecialX(x, s->width, 0, 0);
    y = ResolveSpecialY(y, s->height, 0, 0);
    vcScreenEntry* e = ShownEntryOf(s, id);
    if (e) {
        // Frame 0 steps on and wraps: of 4 frames, 3 gives 4 and 4 gives 1. A sprite not yet shown
        // passes its 0 to AddScreenEntry, which stores 1.
        const int32_t next = frame ? frame : (e->frame >= s->frameCount ? 1 : e->frame + 1);
        if (next == e->frame && x == e->x && y == e->y) return 0;
        const int64_t oldRight = int64_t(e->x) + e->width, oldBottom = int64_t(e->y) + e->height;
        const int64_t newRight = int64_t(x) + s->width, newBottom = int64_t(y) + s->height;
        const bool overlap = x < oldRight && e->x < newRight && y < oldBottom && e->y < newBottom;
        const int32_t oldX = e->x, oldY = e->y, oldW = e->width, oldH = e->height;
        e->x = x;
        e->y = y;
        e->width = s->width;
        e->height = s->height;
        e->frame = next;
        // Overlapping places are redrawn as one rectangle: 32 pixels wide moved from x 10 to 14
        // gives left 10, right 46 and a width of 36. Moved to x 100 it shares nothing, and the two
        // places are redrawn one by one.
        if (overlap) {
            const int64_t left = std::min<int64_t>(oldX, x), top = std::min<int64_t>(oldY, y);
            const int64_t right = std::max(oldRight, newRight), bottom = std::max(oldBottom, newBottom);
            RedrawDisplayRect(L, int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top), 0);
        } else {
            RedrawDisplayRect(L, oldX, oldY, oldW, oldH, 0);
            Redraw(L, e);
        }
        return 0;
    }
    if (vcErrorCode err = AddScreenEntry(Target(), x, y, s->width, s->height, frame, s, nullptr,
                                         Target()->clipRegion, id, &e))
        return err;
    Redraw(L, e);
    return 0;
}

vcErrorCode RemoveSprite(vcState* L, vcObjectId id) {
    if (vcErrorCode err = CheckSpriteDisplayGuard()) return err;
    vcSprite* s = nullptr;
    if (vcErrorCode err = FindSpriteById(L, id, &s, FIND_MODIFY)) return err;
    vcScreenEntry* e = nullptr;
    if (vcErrorCode err = FindSpriteOnScreen(id, &e, nullptr)) return err;
    // Unlinked first so the redraw leaves the sprite out, freed last because Redraw reads the
    // entry.
    Unlink(Target(), e);
    Redraw(L, e);
    FreeHostMem(e);
    return 0;
}

vcErrorCode RemoveSprites(vcState* L, int32_t keep) {
    if (vcErrorCode err = CheckSpriteDisplayGuard()) return err;
    vcBGPic* target = Target();
    // All locks are tested before the first removal, so one locked sprite leaves the whole list as
    // it was.
    for (const vcScreenEntry* e = target->screenEntries; e; e = e->next)
        if (e->sprite && static_cast<const vcSprite*>(e->sprite)->lockCount) return ERR_LOCKEDOBJ;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // With keep the redraw runs while the sprites are still listed; they then leave the list with
    // no redraw of their own.
    if (keep && CountScreenSprites(target)) {
        RedrawDisplayRect(L, 0, 0, target->width, target->height, 0);
        if (d->compositionBuffer && d->backgroundBuffer)
            BltColorBitMap(d->compositionBuffer, 0, 0, d->backgroundBuffer, 0, 0,
                           std::min(d->compositionBuffer->width, d->backgroundBuffer->width),
                           std::min(d->compositionBuffer->height, d->backgroundBuffer->height));
    }
    vcScreenEntry** link = &target->screenEntries;
    while (vcScreenEntry* e = *link) {
        if (!e->sprite) {
            link = &e->next;
            continue;
        }
        ScreenEntriesChanged();
        *link = e->next;
        if (!keep) Redraw(L, e);
        FreeHostMem(e);
    }
    return 0;
}

vcErrorCode SetSpriteZPos(vcState* L, vcObjectId id, int32_t position) {
    if (vcErrorCode err = CheckSpriteDisplayGuard()) return err;
    vcScreenEntry* e = nullptr;
    int32_t index = 0;
    if (vcErrorCode err = FindSpriteOnScreen(id, &e, &index)) return err;
    // Positions count from 1 and the index from 0, so asking for the place already held is
    // refused. 0 means the last place among the sprites, refused below when no sprite follows.
    if (position < 0 || int64_t(position) - 1 == index) return ERR_WRONGUSAGE;
    vcBGPic* target = Target();
    if (position == 0 && !(e->next && e->next->sprite)) return ERR_WRONGUSAGE;
    Unlink(target, e);
    // Sprites stay before the video entries.
    vcScreenEntry** link = &target->screenEntries;
    // The entry is already out, so position 3 passes two others and lands at index 2; a position
    // past the last sprite ends up behind it and before the first video.
    for (int32_t n = 1; *link && (*link)->sprite && (position == 0 || n < position); ++n) link = &(*link)->next;
    e->next = *link;
    *link = e;
    Redraw(L, e);
    return 0;
}

// Entries hold a plain pointer to their sprite, so DeleteSprite and FreeAllSprites call this
// before freeing the record. The scan goes on after a match and covers pictures on no display,
// where there is nothing to redraw.
void RemoveSpriteFromScreens(vcState* L, const vcSprite* sprite) {
    for (vcObjectHeader* h = GetBGPicState()->bgpicList.head; h; h = h->next) {
        auto* bgpic = static_cast<vcBGPic*>(h);
        vcScreenEntry** link = &bgpic->screenEntries;
        while (vcScreenEntry* e = *link) {
            if (e->sprite != sprite) {
                link = &e->next;
                continue;
            }
            ScreenEntriesChanged();
            *link = e->next;
            for (vcObjectHeader* dh = GetDisplayListState()->displayList; dh; dh = dh->next) {
                auto* d = static_cast<vcDisplay*>(dh);
                if (d->bgpic == bgpic) RedrawDisplayRectOn(L, d, e->x, e->y, e->width, e->height);
            }
            FreeHostMem(e);
        }
    }
}
