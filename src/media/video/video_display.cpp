/*
 * Supplies a GetVideoAreaMask that answers null for every display.
 */
#include "media/video/video_display.h"

vcBitMap* GetVideoAreaMask(const vcBitMap*, vcDisplay*) { return nullptr; }
