// The global text style every text command draws with: style flags,
// colours, shadow and border, and the current font. Main thread only.
#pragma once

#include <cstdint>

struct vcFont;

struct vcTextStyle {
    uint32_t flags;            // FONTSTYLE_* bits; NORMAL alone by default
    uint32_t colour;           // $AARRGGBB, a nonzero top byte is transparency
    uint32_t shadowColour;
    uint32_t borderColour;
    int32_t shadowSize;        // 1..64
    uint32_t shadowDirection;  // SHDWNORTH 0 .. SHDWNORTHWEST 7
    int32_t borderSize;        // 1..64
    vcFont* font;              // the current font
};

// The global record (the layer commands change a layer's style through it).
vcTextStyle* GetTextStyle();
// The font the style draws with: its own, else the default font (null
// when there is none).
vcFont* StyleFont(const vcTextStyle* style);
// Back to the defaults, without a font.
void ResetTextStyle();
// Sizes into 1..64; a direction of 8 or more becomes south-east (3).
void ValidateFontStyle(vcTextStyle* style);

// Offset of a shadow of `size` pixels in a direction; other directions
// fall like south-east.
void GetShadowOffset(uint32_t direction, int32_t size, int32_t* dx, int32_t* dy);
