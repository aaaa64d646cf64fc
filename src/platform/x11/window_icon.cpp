/*
 * Turns the built-in icon block into a list of image nodes, letting the applet's own images of
 * equal size overwrite the block on the way. X11PrepareFirstDisplay wants only that overwriting,
 * so it frees the list at once.
 */
#include "platform/x11/window_icon.h"

#include <bit>
#include <cstring>

#include "core/runtime/memory.h"
#include "platform/image_nodes.h"

namespace {

bool& WordsInHostOrder() {
    static bool inHostOrder = false;
    return inHostOrder;
}

const vcImageNode* AppImageOfSize(int32_t width, int32_t height) {
    for (const vcImageNode* n = GetAppIconState()->appIconImages; n; n = n->next)
        if (n->width == width && n->height == height && n->pixels && !(n->flags & IMAGENODE_SELECTED)) return n;
    return nullptr;
}

}  // namespace

void SwapIconWords() {
    // A second swap would undo the first.
    if (WordsInHostOrder()) return;
    WordsInHostOrder() = true;
    if constexpr (std::endian::native == std::endian::big)
        for (uint32_t& w : builtinIconBlock.words) w = __builtin_bswap32(w);
}

// Sizes are read straight from the words, which must already be in host order.
vcImageNode* BuildIconImages() {
    vcImageNode* list = nullptr;
    vcImageNode** tail = &list;
    uint32_t* words = builtinIconBlock.words;
    size_t at = 0;
    while (at + 2 <= size_t(ICONBLOCK_WORDS)) {
        const int32_t width = int32_t(words[at]), height = int32_t(words[at + 1]);
        uint32_t* image = words + at + 2;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        auto* node = static_cast<vcImageNode*>(AllocHostMem(sizeof(vcImageNode), 1));
        auto* pixels = node ? static_cast<uint32_t*>(AllocHostMem(bytes, 0)) : nullptr;
        // The current node is not linked yet, so it is freed apart from the finished ones.
        if (!pixels) {
            FreeHostMem(node);
            FreeImageNodeList(list);
            return nullptr;
        }
        if (const vcImageNode* app = AppImageOfSize(width, height)) std::memcpy(image, app->pixels, bytes);
        std::memcpy(pixels, image, bytes);
        *node = {nullptr, pixels, width, height, 0};
        *tail = node;
        tail = &node->next;
        // A 16 x 16 image takes 2 + 1024 / 4 = 258 words, so the next header is at 258.
        at += 2 + bytes / 4;
    }
    return list;
}

vcErrorCode X11PrepareFirstDisplay() {
    // The event pipe already exists: X11 start-up made it.
    if (GetAppIconState()->appIconImages) FreeImageNodeList(BuildIconImages());
    return 0;
}
