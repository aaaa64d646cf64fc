// Brushes loaded from picture files.
#pragma once

#include <cstdint>

struct vcImageOpenRequest;
struct vcState;

// The options every picture file loader reads: key colour, alpha and
// transparency requests, the area (or grid cell) wanted, the loader and
// adapter lists and the start-up picture cache.
struct vcPictureFileOptions {
    uint32_t key = 0xFFFFFFFF;  // none
    int32_t loadAlpha = 0, loadTransparency = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    char loader[256] = "";
    char adapter[256] = "";
    char cache[512] = "";
    char cachedLoad[512] = "";
    int32_t cacheAlpha = 0;
};
void ReadPictureFileOptions(vcState* L, int tableIndex, vcPictureFileOptions* options);

// The request of a picture loaded by a script: the loader and adapter
// lists, "loadalpha" (the alpha channel is required and handed out),
// "loadtransparency", the wanted size (negative: a percentage) and
// smoothing.
void InitPictureRequest(vcImageOpenRequest* request, const char* file, const char* loader, const char* adapter,
                        int32_t loadAlpha, int32_t loadTransparency, int32_t scaleWidth, int32_t scaleHeight,
                        int32_t smooth);

// LoadBrush(id, file[, colour key | options[, two loader words]]).
int CmdLoadBrush(vcState* L);
