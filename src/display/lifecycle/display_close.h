// Taking displays down: closing a window (remembering its placement when
// asked), CloseDisplay and FreeDisplay, releasing what a record owns, and
// every display at shutdown.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcState;

// Close flags.
enum : uint32_t {
    CLOSE_REOPEN = 0x1,        // the window opens again: keep what a reopen needs
    CLOSE_KEEPMODE = 0x2,      // leave the screen mode as it is
    CLOSE_FREEBACKFILL = 0x4,  // free the backfill objects
};

// Closes the display's window. view, when given, is a copy of the display
// whose window handle is used (null: the display itself). The adapter's
// error leaves the window open.
vcErrorCode CloseDisplayWindow(vcState* L, vcDisplay* display, vcDisplay* view, uint32_t closeFlags);
// CloseDisplay: ERR_WRONGUSAGE for a closed display.
vcErrorCode CloseDisplayById(vcState* L, vcObjectId id);
// FreeDisplay (reportMissing 1) and the replacement of a numbered display
// by CreateDisplay (0: a missing one is no error). Refuses the current
// display (ERR_FREEADISPLAY), one with async draws (ERR_ADFFREEDISP) or
// callbacks (ERR_SATFREEDISP) before changing anything.
vcErrorCode DeleteDisplay(vcState* L, vcObjectId id, int reportMissing);
// Everything the record owns; its own bgpic too unless atShutdown (the
// bgpic library then frees all bgpics itself).
void FreeDisplayResources(vcState* L, vcDisplay* display, int atShutdown);
// Shutdown: async draws, open windows, every record, the menus and the
// desktop grab. 0.
vcErrorCode FreeAllDisplays(vcState* L);
// Frees the backfill display, bgpic and brush a full-screen display made.
void FreeBackfillObjects(vcState* L, vcDisplay* display);
