/*
 * Puts a display back to drawing on itself, and when it is the current one makes its own picture
 * the target again.
 */
#include "brush/output_selection.h"

#include "brush/bgpic.h"
#include "display/display.h"

vcErrorCode EndOutputSelection(vcState*, vcDisplay* display) {
    display->outputKind = OUTPUTKIND_DISPLAY;
    display->outputBitMap = display->outputMask = display->outputAlpha = nullptr;
    RestoreDisplayDrawState(display);
    if (GetDisplayListState()->currentDisplay == display) GetBGPicState()->currentTarget = display->bgpic;
    return 0;
}
