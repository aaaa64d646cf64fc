// The rasteriser module, loaded on first use from the copy the player
// carries in its own image (so an installed, a linked and a test-built
// player all find the one that matches them). Loading maps OpenCV and its
// libraries; runs that never draw a coverage mask never pay for that.
#pragma once

#include "pixel/coverage/coverage_raster.h"

// The module's table, or null when it cannot be loaded.
const vcCoverageRaster* GetCoverageRaster();
// Why it cannot be loaded (the system's own words), or null when it can.
const char* GetCoverageRasterError();
