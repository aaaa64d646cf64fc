/*
 * Keeps the names of files to delete in one process-wide list, appended at the tail and removed
 * from the head, so the files go in the order they were added.
 */
#include "core/startup/temp_files.h"

#include <cstddef>
#include <cstring>

#include "platform/host_fileops.h"
#include "platform/memory.h"

vcTempFileState* GetTempFileState() {
    static vcTempFileState state;
    return &state;
}

int AddTempFileName(const char* name) {
    size_t length = std::strlen(name);
    // next is not set below, so the block must come zeroed for the tail loop to stop.
    auto* node = static_cast<vcTempFileNode*>(AllocHostMem(offsetof(vcTempFileNode, name) + length + 1, 1));
    if (!node) return 0;
    std::memcpy(node->name, name, length + 1);
    vcTempFileNode** tail = &GetTempFileState()->tempFileList;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return 1;
}

void DeleteTempFiles() {
    vcTempFileNode* node = GetTempFileState()->tempFileList;
    GetTempFileState()->tempFileList = nullptr;
    while (node) {
        vcTempFileNode* next = node->next;
        DeleteHostFile(node->name);
        FreeHostMem(node);
        node = next;
    }
}
