// Commands that give a brush a new picture of another size: the four
// distortions, cropping and trimming to the visible pixels. The new
// bitmaps replace the old ones only once they are made.
#pragma once

struct vcState;

int CmdBarrelDistortBrush(vcState* L);
int CmdPolarDistortBrush(vcState* L);
int CmdArcDistortBrush(vcState* L);
// PerspectiveDistortBrush(id, x1, y1, ..., x4, y4[, flag]): the new places
// of the corners (0, 0), (w, 0), (w, h), (0, h).
int CmdPerspectiveDistortBrush(vcState* L);
// CropBrush(id, x, y, width, height).
int CmdCropBrush(vcState* L);
// TrimBrush(id) pushes the left and top of the kept area.
int CmdTrimBrush(vcState* L);
