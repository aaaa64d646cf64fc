// The current drawing style of the draw library: how shapes and paths are
// filled, their form flags, border, shadow and line width. One global
// record; shapes and paths take copies. Main thread only.
#pragma once

#include <cstdint>

#include "core/applet/gradient.h"
#include "core/runtime/object_registry.h"

enum : uint32_t { FORMSTYLE_NORMAL = 1, FORMSTYLE_ANTIALIAS = 16, FORMSTYLE_SHADOW = 32, FORMSTYLE_EDGE = 64 };

struct vcDrawStyle {
    int32_t fillStyle;  // FILLNONE .. FILLTEXTURE (brush/bgpic.h)
    uint32_t formStyle;
    vcGradient gradient;
    vcObjectId textureBrush;
    int32_t borderSize;
    uint32_t borderColor;
    int32_t shadowSize;
    int32_t shadowDir;
    uint32_t shadowColor;
    int32_t lineWidth;
    int32_t textureX;
    int32_t textureY;
};

vcDrawStyle* GetDrawStyle();
// Zeroed, then the defaults: outline only, NORMAL, linear gradient from
// blue to black, border 2 in 0x0093DD, shadow 4 south-east in black, line
// width 1.
void ResetDrawStyle();
