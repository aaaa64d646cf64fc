// Commands of the vectorgraphics library that build, edit and measure
// paths.
#pragma once

// Each command reads its arguments from the VM state and returns an int that carries either the
// number of results pushed or an error code. Paths are named by object id, so a command can fail
// on an unknown one.
struct vcState;

int CmdStartPath(vcState* L);
int CmdMoveTo(vcState* L);
int CmdRelMoveTo(vcState* L);
int CmdLineTo(vcState* L);
int CmdRelLineTo(vcState* L);
int CmdCurveTo(vcState* L);
int CmdRelCurveTo(vcState* L);
int CmdStartSubPath(vcState* L);
int CmdClosePath(vcState* L);
int CmdAddArcToPath(vcState* L);
int CmdAddCircleToPath(vcState* L);
int CmdAddEllipseToPath(vcState* L);
int CmdAddBoxToPath(vcState* L);
int CmdAddTextToPath(vcState* L);
int CmdClearPath(vcState* L);
int CmdFreePath(vcState* L);
int CmdIsPathEmpty(vcState* L);
int CmdCopyPath(vcState* L);
int CmdAppendPath(vcState* L);
int CmdPathItems(vcState* L);
int CmdGetCurrentPoint(vcState* L);
int CmdGetPathExtents(vcState* L);
int CmdTranslatePath(vcState* L);
int CmdNormalizePath(vcState* L);
