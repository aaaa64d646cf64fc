// Gradient arguments of commands and the commands that render a gradient
// into a new bgpic or brush.
#pragma once

#include "core/errors/error_codes.h"

struct vcGradient;
struct vcState;

// For the style already in the gradient: the defaults, the angle argument
// at index (styles 2 and 4; style 1 is linear at 90 degrees, 0 at 0) and
// the optional table at index + 1 ("centerx", "centery", "balance",
// "border", "colors"). 0 or the readers' error.
vcErrorCode ReadGradientArgs(vcState* L, int index, vcGradient* gradient);
// CreateGradientBGPic / CreateRainbowBGPic(id, style, start, end[, width,
// height[, angle][, table]]).
int CmdCreateGradientBGPic(vcState* L);
// CreateGradientBrush(id, width, height, style, start, end[, angle][, table]).
int CmdCreateGradientBrush(vcState* L);
