/*
 * Builds and frees image nodes that own their pixel blocks, and keeps one process-wide icon state.
 */
#include "platform/image_nodes.h"

#include <cstring>

#include "core/runtime/memory.h"

vcAppIconState* GetAppIconState() {
    static vcAppIconState state;
    return &state;
}

void FreeImageNodeList(vcImageNode* list) {
    while (list) {
        vcImageNode* next = list->next;
        FreeHostMem(list->pixels);
        FreeHostMem(list);
        list = next;
    }
}

vcImageNode* CopyImageNode(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength,
                           uint32_t flags) {
    if (width < 1 || height < 1 || rowLength < width) return nullptr;
    // Widening before the product avoids overflow: 32768 x 32768 gives 4294967296 bytes, which the
    // next check refuses.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > uint64_t(INT32_MAX)) return nullptr;
    auto* node = static_cast<vcImageNode*>(AllocHostMem(sizeof(vcImageNode), 1));
    auto* copy = node ? static_cast<uint32_t*>(AllocHostMem(size_t(bytes), 0)) : nullptr;
    if (!copy) {
        FreeHostMem(node);
        return nullptr;
    }
    // Drops the row padding: with width 3 and rowLength 4, row 2 is read from word 8 and written
    // at word 6.
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(copy + y * width, pixels + y * int64_t(rowLength), size_t(width) * 4);
    *node = {nullptr, copy, width, height, flags};
    return node;
}
