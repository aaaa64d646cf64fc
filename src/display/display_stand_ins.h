// Least forms of the display services the event system calls before
// displays open windows: each records its call and answers what was set.
// The display issues replace them in place.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

struct vcDisplayStandIns {
    int applyCalls = 0, openCalls = 0;
    vcDisplay* lastDisplay = nullptr;
    int32_t lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
    int32_t lastMode = 0;  // OpenDisplayWindow's flags
    vcErrorCode applyResult = 0, openResult = 0;
    int fullscreenAllowed = 1;
};
vcDisplayStandIns* GetDisplayStandIns();
void ResetDisplayStandIns();

// A new window size for an open display: stores width and height.
vcErrorCode ApplyDisplaySize(vcState* L, vcDisplay* display, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t smooth, int32_t scaledWidth, int32_t scaledHeight,
                             uint32_t applyFlags);
// Reopens the window in the requested mode: the full-screen flag follows it.
vcErrorCode OpenDisplayWindow(vcState* L, vcDisplay* display, uint32_t openFlags);
// Nonzero when the display may switch to full screen.
int CanUseFullscreenMode(vcDisplay* display);
