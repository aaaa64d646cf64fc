// The picture around a full-screen display: a colour, a gradient, a
// texture or a picture as big as the display's monitor, and the brush a
// texture or picture is made from.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBackfillOptions;
struct vcDisplay;
struct vcState;

// Makes the backfill bgpic (and brush) and records their ids in the
// display; *titleHeight gets the title bar's height taken off the picture
// (0 here). The lookups', loaders' and allocations' errors; what was made
// before an error stays recorded for FreeBackfillObjects.
vcErrorCode CreateBackfillObjects(vcState* L, vcDisplay* d, const vcBackfillOptions* backfill,
                                  int32_t* titleHeight);
// Frees the backfill brush, if any.
void FreeBackfillBrush(vcState* L, vcDisplay* d);
