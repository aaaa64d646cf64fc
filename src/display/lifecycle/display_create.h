// Making display records: CreateDisplay's defaults, options and own
// picture, and the scaling set up once a display can show something.
#pragma once

#include <cstdint>

#include "core/applet/applet.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcDisplay;
struct vcState;

// Display modes: the applet's (DISPMODE_*), with the script's name for
// mode 1.
enum : uint32_t { DISPMODE_WINDOWED = DISPMODE_WINDOW };

// Fills a zeroed record with the defaults of a new display: 640 x 480,
// centred on its monitor, closed, titled "Vellacort", unscaled, windowed.
void InitDisplayDefaults(vcDisplay* display);
// A new display of the id (automatic when automatic is set) from the
// option table at tableIndex (0: none), linked at the list's tail. A
// display of that number is freed first. On failure nothing is left.
vcErrorCode CreateDisplayFromTable(vcState* L, int32_t number, int automatic, int tableIndex, vcDisplay** out);
// The backfill display of a full-screen display: a borderless, fixed
// window of the backfill picture on the owner's monitor, pointer hidden.
vcErrorCode CreateBackfillDisplay(vcState* L, const vcDisplay* owner, vcBGPic* bgpic, int32_t titleHeight,
                                  vcDisplay** out);
// Mode FULLSCREENSCALE: the monitor's size as the scaled (or restore)
// size, then a borderless fixed window flagged as real full screen.
vcErrorCode ApplyFullscreenScaleMode(vcDisplay* display);
// The background buffers, then under autoscale or layerscale the fitted or
// scaled window size.
vcErrorCode InitDisplayScaling(vcState* L, vcDisplay* display);
