// What the display code asks of the videos that play on a display.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcDisplay;
struct vcState;

// 1 when a video plays, is paused or has ended on the display; skipLayer:
// videos in layers do not count; countLayer: a video in a layer of the
// picture the display shows counts too.
int IsVideoPlayingOnDisplay(const vcDisplay* display, int skipLayer, int countLayer);
// 1 when the point lies on a video shown straight on the display.
int IsPointOnPlayingVideo(const vcDisplay* display, int32_t x, int32_t y);
// The videos shown straight on the display take their places after a size
// change; scaledOnly: only the scaled rectangles of non-native ones. The
// display is refreshed (flags plus 2) when a non-native video was moved.
void RelayoutDisplayVideos(vcState* L, vcDisplay* display, int32_t flags, int scaledOnly);
// While the window is closed no picture of its videos reaches it; on
// reopening they go on in the state they had.
void SuspendDisplayVideos(vcDisplay* display);
void ResumeDisplayVideos(vcDisplay* display);

// A mask of the bitmap's size marking the areas that videos playing
// straight on the display cover, or null when there are none.
vcBitMap* GetVideoAreaMask(const vcBitMap* bitmap, vcDisplay* display);
