// What the display code asks of the videos that play on a display. Until
// the video library plays videos none does.
#pragma once

struct vcBitMap;
struct vcDisplay;

// A mask of the bitmap's size marking the areas that videos playing
// straight on the display cover, or null when there are none.
vcBitMap* GetVideoAreaMask(const vcBitMap* bitmap, vcDisplay* display);
