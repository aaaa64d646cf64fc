/*
 * Keeps registered error names in a linked list in which a node's place is its code. Taking out or
 * moving a single node would therefore change the codes of others.
 */
#include "core/errors/error_names.h"

#include <cstring>

#include "core/runtime/memory.h"

namespace {

struct vcErrorNameState {
    vcErrorNameNode* head = nullptr;
};

vcErrorNameState& NameState() {
    static vcErrorNameState state;
    return state;
}

}  // namespace

vcErrorCode RegisterErrorName(const char* name) {
    if (!name) name = "";
    size_t length = strlen(name);
    size_t bytes = 0;
    if (!CheckedAddSize(sizeof(vcErrorNameNode), length + 1, &bytes)) return ERR_MEM;
    // One block holds the node and the text right behind it, so both are freed together.
    auto* node = static_cast<vcErrorNameNode*>(AllocHostMem(bytes, 1));
    if (!node) return ERR_MEM;
    char* copy = reinterpret_cast<char*>(node + 1);
    memcpy(copy, name, length + 1);
    node->name = copy;
    vcErrorCode code = ERR_FIRSTNAMED;
    // Points at the link to fill, so an empty list needs no special case. With two names present
    // the loop steps twice and the new code is 1632.
    vcErrorNameNode** link = &NameState().head;
    while (*link) {
        link = &(*link)->next;
        ++code;
    }
    *link = node;
    return code;
}

const char* FindErrorName(vcErrorCode code) {
    if (code < ERR_FIRSTNAMED) return nullptr;
    vcErrorCode at = ERR_FIRSTNAMED;
    for (vcErrorNameNode* node = NameState().head; node; node = node->next, ++at) {
        if (at == code) return node->name;
    }
    return nullptr;
}

void FreeErrorNames() {
    FreeHostList(NameState().head);
}
