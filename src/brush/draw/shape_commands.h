// The drawing commands of the draw library: Box, Circle, Ellipse, Arc,
// Polygon, Line, Plot, ReadPixel and Cls.
#pragma once

struct vcState;

int CmdBox(vcState* L);
int CmdCircle(vcState* L);
int CmdEllipse(vcState* L);
int CmdArc(vcState* L);
int CmdPolygon(vcState* L);
int CmdLine(vcState* L);
int CmdPlot(vcState* L);
int CmdReadPixel(vcState* L);
int CmdCls(vcState* L);
