// The graphics library's colour commands and its other small commands:
// colour parts and mixes, the pen of a palette picture, rectangle
// intersection, the frame-rate limit and the picture probe.
#pragma once

#include <cstdint>

struct vcState;

// One of the 246 fixed colours GetRandomColor draws from, 0xRRGGBB.
uint32_t GetRandomColorEntry(int index);
constexpr int RANDOM_COLOR_COUNT = 246;

int CmdRGB(vcState* L);
int CmdARGB(vcState* L);
int CmdRed(vcState* L);
int CmdGreen(vcState* L);
int CmdBlue(vcState* L);
int CmdMixRGB(vcState* L);
int CmdGetRealColor(vcState* L);
int CmdGetRandomColor(vcState* L);
int CmdGetPen(vcState* L);
int CmdIntersection(vcState* L);
int CmdSetFPSLimit(vcState* L);
int CmdGetFPSLimit(vcState* L);
int CmdDumpVideoTime(vcState* L);
int CmdIsPicture(vcState* L);
