// The built-in window icon: program data that the build draws, found in
// the executable by its signature so that the reserved space can be
// replaced. Five images {width, height, width x height 0xAARRGGBB words}
// of 16, 24, 32, 48 and 256 pixels: exactly the item list of _NET_WM_ICON.
// The words are stored little-endian and brought into host order once.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcImageNode;

constexpr int ICONBLOCK_SIGNATURE_SIZE = 20;
constexpr int ICONBLOCK_WORDS = 69706;

struct vcIconBlock {
    char signature[ICONBLOCK_SIGNATURE_SIZE];  // "___VCSICONRESERVED__", no terminating zero
    uint32_t words[ICONBLOCK_WORDS];
};
// Defined by the generated source.
extern vcIconBlock builtinIconBlock;

// Brings the block's words into host order; later calls do nothing.
void SwapIconWords();
// One node per image of the block, in block order (flags 0). An image of
// the same size among the applet's icon images (not a selected variant)
// replaces the block's image, in the node and in the block. Null when
// memory runs out (nothing left allocated).
vcImageNode* BuildIconImages();
// Before the first window opens: puts the applet's icon images into the
// block. 0.
vcErrorCode X11PrepareFirstDisplay();
