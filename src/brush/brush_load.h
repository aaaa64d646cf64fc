// Brushes loaded from picture files.
#pragma once

#include <cstdint>

struct vcImageOpenRequest;
struct vcState;

// The request of a picture loaded by a script: the loader and adapter
// lists, "loadalpha" (the alpha channel is required and handed out),
// "loadtransparency", the wanted size (negative: a percentage) and
// smoothing.
void InitPictureRequest(vcImageOpenRequest* request, const char* file, const char* loader, const char* adapter,
                        int32_t loadAlpha, int32_t loadTransparency, int32_t scaleWidth, int32_t scaleHeight,
                        int32_t smooth);

// LoadBrush(id, file[, colour key | options[, two loader words]]).
int CmdLoadBrush(vcState* L);
