// SetDisplayAttributes and ChangeDisplayMode: new settings for a display
// that may be open, reopening its window only when a setting needs it.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// The options of the table at tableIndex for the display. The table is
// parsed into a working copy; only the display's settings (options,
// geometry, regions, mode) are taken over from it, so its locks,
// callbacks, handlers, window and queued video frames stay as they are.
// A parse error leaves the display untouched. noRefresh: no refresh at
// the end.
vcErrorCode SetDisplayAttributesWorker(vcState* L, int tableIndex, vcDisplay* display, int noRefresh);
// ChangeDisplayMode on the display: mode 1 or 2, the screen size of mode 2
// (absent: the display's size; NATIVE: the monitor's), the optional table
// with "monitor" and "backfill" (0: none).
vcErrorCode ChangeDisplayMode(vcState* L, vcDisplay* display, int32_t mode, int32_t screenWidth,
                              int32_t screenHeight, int tableIndex);
