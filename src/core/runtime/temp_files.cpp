/*
 * Keeps a linked list of files to delete later. Entries are added at the tail, found by their
 * source, and removed for one owner or all together, which also deletes the files.
 */
#include "core/runtime/temp_files.h"

#include <cstddef>
#include <cstring>

#include "core/host/host_fileops.h"
#include "core/runtime/memory.h"

vcTempFileState* GetTempFileState() {
    static vcTempFileState state;
    return &state;
}

int AddTempFileName(const char* name) { return AddTempFileEntry(name, nullptr, TEMPFILE_RUNTIME); }

int AddTempFileEntry(const char* name, const char* source, uint32_t owner) {
    size_t length = std::strlen(name);
    size_t sourceLength = source ? std::strlen(source) + 1 : 0;
    // One block holds the node and both strings, so one free releases everything. Name "a" with
    // source "bc" needs 1 + 1 + 3 bytes from the name field on. The block must come zeroed, since
    // next, and source when there is none, are not set here.
    auto* node =
        static_cast<vcTempFileNode*>(AllocHostMem(offsetof(vcTempFileNode, name) + length + 1 + sourceLength, 1));
    if (!node) return 0;
    std::memcpy(node->name, name, length + 1);
    if (source) {
        char* copy = node->name + length + 1;
        std::memcpy(copy, source, sourceLength);
        node->source = copy;
    }
    node->owner = owner;
    vcTempFileNode** tail = &GetTempFileState()->tempFileList;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return 1;
}

// The returned name lies inside the node and is valid only until that entry is deleted.
const char* FindTempFileBySource(const char* source) {
    for (vcTempFileNode* node = GetTempFileState()->tempFileList; node; node = node->next)
        if (node->source && std::strcmp(node->source, source) == 0) return node->name;
    return nullptr;
}

void DeleteTempFilesOf(uint32_t owner) {
    vcTempFileNode** link = &GetTempFileState()->tempFileList;
    // link is the pointer that leads to the node, so the head and later nodes are unlinked alike.
    // After a removal it stays where it is and already leads to the next node.
    while (vcTempFileNode* node = *link) {
        if (node->owner != owner) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        DeleteHostFile(node->name);
        FreeHostMem(node);
    }
}

void DeleteTempFiles() {
    vcTempFileNode* node = GetTempFileState()->tempFileList;
    // Detached first, so the list never leads to a freed node.
    GetTempFileState()->tempFileList = nullptr;
    while (node) {
        vcTempFileNode* next = node->next;
        DeleteHostFile(node->name);
        FreeHostMem(node);
        node = next;
    }
}
