// Commands that switch a display's layers on and off, make empty brush and
// anim layers and print the layer list.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// EnableLayers(): layers on for the current display.
int CmdEnableLayers(vcState* L);
// DisableLayers(): layers off; the layers stay in their list.
int CmdDisableLayers(vcState* L);
// CreateLayer(x, y, width, height[, options]): a new brush layer, or with
// "frames" an anim layer, of the size filled with "color" ("mask",
// "alphachannel", "clear"); the object lives as long as layers show it.
int CmdCreateLayer(vcState* L);
// DumpLayers([placement]): the current target's layers on the console,
// with the base (0), rendered (1) or display (2) placement's rectangles.
int CmdDumpLayers(vcState* L);

// The core of CreateLayer once its options are read; optionsIndex is the
// argument of the display options (0: none).
struct vcCreateLayerRequest {
    int32_t x, y, width, height;
    int32_t frames;
    uint32_t color;
    int32_t mask, alpha, clear;
    int optionsIndex;
};
vcErrorCode CreateLayerCore(vcState* L, const vcCreateLayerRequest& request);
