// Lists of icon images: the applet's application icon images and the
// window icon images handed to the platform layer and to plugins.
#pragma once

#include <cstdint>

enum : uint32_t {
    IMAGENODE_STANDARD = 0x1,  // the icon's standard size
    IMAGENODE_SELECTED = 0x2,  // the selected variant of an image
    IMAGENODE_NOALPHA = 0x4,
};

struct vcImageNode {
    vcImageNode* next;
    uint32_t* pixels;  // width x height 0xAARRGGBB words, owned
    int32_t width;
    int32_t height;
    uint32_t flags;    // IMAGENODE_*
};

struct vcAppIconState {
    // The applet's application icon images, in the order they were resolved.
    vcImageNode* appIconImages = nullptr;
};
vcAppIconState* GetAppIconState();

// Frees every node with its pixels; null does nothing.
void FreeImageNodeList(vcImageNode* list);
