// Lists of icon images: the applet's application icon images, which the
// icon library fills in, and the window icon images handed to the X11 back
// end and to plugins. The node is the plugin kit's vcImageNode.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

struct vcIconEntry;

struct vcAppIconState {
    // The applet's application icon images, in the order they were resolved.
    vcImageNode* appIconImages = nullptr;
    // The entries read from the applet's icon file; they lend their pixels
    // to the application icon slots until the images are loaded.
    vcIconEntry* appIconEntries = nullptr;
};
vcAppIconState* GetAppIconState();

// Frees every node with its pixels; null does nothing.
void FreeImageNodeList(vcImageNode* list);
// A node holding a copy of width x height words read from rows of
// rowLength words; its next is null. Null without memory.
vcImageNode* CopyImageNode(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength,
                           uint32_t flags);
