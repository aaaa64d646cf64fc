// The "graphics" command library: colours, pointers, clip regions, async
// draws, refresh brackets, the frame-rate limit and snapshots, and the
// constant table other libraries share (object types, positions, formats,
// attribute codes).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcState;

// Runtime-attribute tags the library answers.
enum : uint32_t { GRAPHICSTAG_MASKMODE = 4, GRAPHICSTAG_ALPHAINTENSITY = 6 };
constexpr int32_t ALPHAINTENSITY_VANILLACOPY = -1;
// The frame-rate limit at start and for SetFPSLimit of 0 or less.
constexpr int32_t DEFAULT_FPS_LIMIT = 60;

struct vcGraphicsLibState {
    // Made current by SafeBlt for a call without a current display.
    vcDisplay* pseudoDisplay = nullptr;
    int32_t maskMode = 0;
    int32_t alphaIntensity = 128;
    vcObjectList clipRegionList;
    vcObjectList pointerList;
};
vcGraphicsLibState* GetGraphicsLibState();

// Allocates the pseudo display (ERR_MEM), sets the defaults, registers the
// commands, the constants, the object lists (clip regions, async draws,
// pointers) and the tag handlers.
vcErrorCode OpenGraphicsLibrary(vcState* L);
// Shutdown: the picture cache, every clip region, every pointer image, the
// shape-merge buffer and the pseudo display.
void FreeGraphicsObjects(vcState* L);

// The runtime-attribute handlers of tags 4 and 6: 1 when they took the tag.
int GetGraphicsTag(void* context, uint32_t tag, uint32_t* value);
int SetGraphicsTag(void* context, uint32_t tag, uint32_t value);
