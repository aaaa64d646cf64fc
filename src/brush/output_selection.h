// Off-screen output selections of the brush library: while one is active
// a display's drawing goes into a brush, bgpic, mask or alpha channel.
#pragma once

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// Ends the display's selection: drawing goes to the display again.
vcErrorCode EndOutputSelection(vcState* L, vcDisplay* display);
