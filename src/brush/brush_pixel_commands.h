// Commands that read, write and fill single pixels of a brush, turn it into
// a table of colours, or save it as a picture file.
#pragma once

struct vcState;

// ReadBrushPixel(id, x, y) pushes 0xRRGGBB and the transparency.
int CmdReadBrushPixel(vcState* L);
int CmdWriteBrushPixel(vcState* L);
// BrushToRGBArray(id[, invert]) pushes {[0] = 0xAARRGGBB, ...} row by row.
int CmdBrushToRGBArray(vcState* L);
// FloodFill(id, x, y, border colour, fill colour).
int CmdFloodFill(vcState* L);
// ReplaceColors(id, {old, new, ..., -1}).
int CmdReplaceColors(vcState* L);
// SaveBrush(id, file[, transparent colour[, format[, options]]]).
int CmdSaveBrush(vcState* L);
