// Opening display windows: the mode a display asks for (requesters, full
// screen with a backfill around it, desktop displays), the window itself
// through the display adapter or the X11 back end, and the displays the
// applet declares, opened once at start-up.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcApplet;
struct vcBackfillOptions;
struct vcDisplay;
struct vcStartup;
struct vcState;

// Open flags of OpenDisplayWindow.
enum : uint32_t {
    OPEN_TAKEMONITOR = 0x1,     // a window turning full screen takes the monitor it overlaps
    OPEN_FIRSTWINDOW = 0x2,     // the run's first window: do the first-window work
    OPEN_CHANGEMODE = 0x4,      // an open display changes its mode
    OPEN_MONITORCHANGED = 0x8,  // and its monitor
};

// Opens the display's window in the display's mode. A toggle request
// (requested mode set, with OPEN_TAKEMONITOR) becomes the mode first.
// ERR_USERABORT when a mode requester is cancelled; after a failure the
// desktop mode is back and the window closed.
vcErrorCode OpenDisplayWindow(vcState* L, vcDisplay* display, uint32_t openFlags);
// Opens the window of a display whose geometry is settled.
vcErrorCode RealizeDisplayWindow(vcState* L, vcDisplay* display, int active, int restore);
// OpenDisplay: the options at argument 2 (a table, or a number that keeps
// the current display when nonzero; 0 for none).
vcErrorCode OpenDisplayById(vcState* L, vcObjectId id, int optionsIndex);
// The declared displays after the preload: all that are not hidden open,
// the first active one becomes current.
vcErrorCode OpenStartupDisplays(vcState* L, vcApplet* applet, vcStartup* startup);
// Work done once before the first window: the screen connection, the
// progress line's end, a desktop display's grab and every display's
// scaling.
vcErrorCode PrepareFirstDisplay(vcState* L, vcStartup* startup, vcDisplay* display, const vcBackfillOptions* backfill);
// Where PrepareFirstDisplay turns the fonts loaded before it into the
// display's format (the text code sets it).
void SetFontBitMapRestorer(vcErrorCode (*restore)());
// Runs the compiled main function on the stack top in protected mode: in
// the adapter's own main loop when it has one, else directly.
vcErrorCode RunAdapterMainLoop(vcState* L);
