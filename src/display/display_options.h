// The option tables of CreateDisplay, SetDisplayAttributes, OpenDisplay and
// ChangeDisplayMode: every key read into the display record and checked.
// Table readers raise on values of the wrong type; the checks here return
// their codes. Fields read before a failing key keep their new values.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcDisplayRegion;
struct vcState;

// creating: 1 for CreateDisplay, 0 for SetDisplayAttributes (which parses
// into a working copy of the current display). The out flags may be null.
vcErrorCode ParseDisplayAttrTable(vcState* L, int tableIndex, vcDisplay* display, int creating,
                                  int* scaleSizeGiven, int* orientationGiven);
// "mode", "scrwidth", "scrheight", "scrdepth", "desktop" and the
// "backfill" sub-table (reset to its defaults first).
vcErrorCode ReadModeOptions(vcState* L, vcDisplay* display, int tableIndex);
// The "backfill" sub-table alone.
vcErrorCode ReadBackfillTable(vcState* L, vcDisplay* display, int tableIndex);
// A list of region tables under key (absent: nothing changes): at most 64
// boxes with x, y >= 0 and width, height >= 1.
vcErrorCode ReadDisplayRegions(vcState* L, int tableIndex, const char* key, vcDisplayRegion* regions,
                               int32_t* count, uint32_t* given);
// NATIVE sides become the size of the display's monitor.
vcErrorCode ResolveNative(vcDisplay* display, int32_t* width, int32_t* height);
// "monitor" of OpenDisplay and ChangeDisplayMode, 1 up to the number of
// monitors: another monitor than the display's centres the display there
// and sets *moved.
vcErrorCode ReadMonitorOption(vcState* L, int tableIndex, vcDisplay* display, bool* moved);
// "xserver" (applets of 6.0 and later).
vcErrorCode ReadXServerOption(vcState* L, int tableIndex, vcDisplay* display);
