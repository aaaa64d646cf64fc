/*
 * Answers the display services from one static record that calls and callers share. The two window
 * calls note themselves and their arguments there first, then return the preset error or change
 * the display.
 */
#include "display/display_stand_ins.h"

#include "display/display.h"

vcDisplayStandIns* GetDisplayStandIns() {
    static vcDisplayStandIns record;
    return &record;
}

void ResetDisplayStandIns() { *GetDisplayStandIns() = vcDisplayStandIns{}; }

vcErrorCode ApplyDisplaySize(vcState*, vcDisplay* display, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t, int32_t, int32_t, uint32_t) {
    vcDisplayStandIns* s = GetDisplayStandIns();
    s->applyCalls++;
    s->lastDisplay = display;
    s->lastX = x;
    s->lastY = y;
    s->lastWidth = width;
    s->lastHeight = height;
    // A preset error returns before the new size is stored, so the display keeps its old width and
    // height although the call was counted.
    if (s->applyResult) return s->applyResult;
    display->width = width;
    display->height = height;
    return 0;
}

vcErrorCode OpenDisplayWindow(vcState*, vcDisplay* display, uint32_t openFlags) {
    vcDisplayStandIns* s = GetDisplayStandIns();
    s->openCalls++;
    s->lastDisplay = display;
    s->lastMode = int32_t(openFlags);
    s->lastWidth = display->requestedWidth;
    s->lastHeight = display->requestedHeight;
    if (s->openResult) return s->openResult;
    // Requested mode 2 turns the full-screen flag on; another mode turns it off.
    display->fullscreenActive = display->requestedMode == 2;
    return 0;
}

int CanUseFullscreenMode(vcDisplay*) { return GetDisplayStandIns()->fullscreenAllowed; }
