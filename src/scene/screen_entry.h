// On-screen entries: the sprites and the videos shown without layers that
// stand on a background picture, kept in the picture's list (sprites
// before videos). The sprite library fills the list; the display code
// reads it to keep those entries on top of what it presents.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBitMap;
struct vcClipRegion;
struct vcVideo;

struct vcScreenEntry {
    vcScreenEntry* next;
    vcObjectId id;  // of the sprite or video
    int32_t x, y, width, height;
    int32_t frame;  // 1-based frame shown
    void* sprite;   // null for a video entry
    vcVideo* video; // null for a sprite entry
    vcClipRegion* clipRegion;  // the target's region when the entry was made
    // 0 normal, 1 tagged while a video frame is redrawn, -1 skipped by
    // redraws.
    int32_t tag;
    vcBitMap* frameBitmap;  // a video entry's current frame, owned by the entry
};

// Counts the changes to the make-up of any picture's list (an entry added,
// removed, moved or freed): what was found in a list stands while the
// count does. Starts at 1.
uint64_t ScreenEntriesGeneration();
void ScreenEntriesChanged();

// 1 when the rectangle (inclusive corners x .. x + w - 1, y .. y + h - 1)
// overlaps the rectangle of an entry of the picture, else 0.
int IsRectUnderSprite(const vcBGPic* bgpic, int32_t x, int32_t y, int32_t w, int32_t h);
// Frees the entries of the picture (and the frames they own).
void FreeScreenEntries(vcBGPic* bgpic);
// Removes the entries of the video from every picture.
void RemoveVideoFromScreen(const vcVideo* video);
