// Commands that scale, rotate and transform a brush's picture.
#pragma once

struct vcState;

// ScaleBrush(id, width, height[, smooth]): sides in pixels or "N%" of the
// present ones; one side may be KEEPASPRAT.
int CmdScaleBrush(vcState* L);
// RotateBrush(id, angle[, scalex[, scaley[, smooth]]]).
int CmdRotateBrush(vcState* L);
// TransformBrush(id, sx, rx, ry, sy[, smooth]).
int CmdTransformBrush(vcState* L);
