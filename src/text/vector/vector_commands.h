// Commands of the vectorgraphics library for the stroke settings, the
// vector engine and the path-drawing switch of the draw library.
#pragma once

struct vcState;

int CmdSetLineJoin(vcState* L);
int CmdSetLineCap(vcState* L);
int CmdSetFillRule(vcState* L);
int CmdSetMiterLimit(vcState* L);
int CmdGetLineJoin(vcState* L);
int CmdGetLineCap(vcState* L);
int CmdGetFillRule(vcState* L);
int CmdGetMiterLimit(vcState* L);
int CmdSetDash(vcState* L);
int CmdGetDash(vcState* L);
int CmdForcePathUse(vcState* L);
int CmdSetVectorEngine(vcState* L);
// DrawPath(id, x, y[, colour[, options]]) and PathToBrush(brush id or Nil,
// path list).
int CmdDrawPath(vcState* L);
int CmdPathToBrush(vcState* L);
