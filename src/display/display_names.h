// Names of display modes and backfill kinds as display options use them.
#pragma once

#include <cstdint>

// "windowed" 1, "fullscreen" 2, "ask" 3, "moderequester" 4,
// "fakefullscreen" 6, "fullscreenscale" 7, "systemscale" 8; else "(not found)".
const char* GetDisplayOptionName(uint32_t mode);
// "color" 1, "gradient" 2, "texture" 3, "picture" 4; else "(not found)".
const char* GetBackfillTypeName(uint32_t kind);
// The number of a name (any case), or -1.
int32_t ParseDisplayModeName(const char* text);
int32_t ParseBackfillTypeName(const char* text);
