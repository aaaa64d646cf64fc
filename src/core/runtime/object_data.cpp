/*
 * Stores named script values as a singly linked list whose nodes hold registry reference numbers,
 * not the values themselves. Each node owns its own reference, which is released when the node is
 * freed or its value replaced. Lookups walk from the head, so the earliest entry with a matching
 * name wins, while new entries and copies join at the tail.
 */
#include "core/runtime/object_data.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"

namespace {

// One block holds the node and its name, so a single FreeHostMem releases both: with a 24-byte
// node, "speed" takes 24 + 5 + 1 = 30 bytes. next is not assigned here, yet AppendEntry and the
// list walks need it null, so they depend on how the block is allocated.
vcObjectDataEntry* AllocEntry(const char* name, int ref) {
    size_t length = std::strlen(name);
    size_t size = 0;
    if (!CheckedAddSize(sizeof(vcObjectDataEntry), length + 1, &size)) return nullptr;
    auto* e = static_cast<vcObjectDataEntry*>(AllocHostMem(size, 1));
    if (!e) return nullptr;
    char* text = reinterpret_cast<char*>(e + 1);
    std::memcpy(text, name, length + 1);
    e->name = text;
    e->ref = ref;
    return e;
}

void AppendEntry(vcObjectDataEntry** head, vcObjectDataEntry* e) {
    if (!*head) {
        *head = e;
        return;
    }
    vcObjectDataEntry* last = *head;
    while (last->next) last = last->next;
    last->next = e;
}

// Unlinks e and everything behind it.
void CutListAt(vcObjectDataEntry** head, vcObjectDataEntry* e) {
    if (*head == e) {
        *head = nullptr;
        return;
    }
    for (vcObjectDataEntry* n = *head; n; n = n->next) {
        if (n->next == e) {
            n->next = nullptr;
            return;
        }
    }
}

// A second reference to the value behind ref.
int DuplicateRef(vcState* L, int ref) {
    if (ref == VM_NOREF) return VM_NOREF;
    GetTableIndexRaw(L, VM_REGISTRYINDEX, ref);
    return CreateRef(L, VM_REGISTRYINDEX);
}

}  // namespace

vcObjectDataEntry* FindObjectDataEntry(vcObjectDataEntry* list, const char* name) {
    for (vcObjectDataEntry* e = list; e; e = e->next) {
        if (CompareNoCase(e->name, name) == 0) return e;
    }
    return nullptr;
}

vcErrorCode PutObjectDataEntry(vcState* L, const char* name, int valueIndex, vcObjectDataEntry** head) {
    PushValue(L, valueIndex);
    int ref = CreateRef(L, VM_REGISTRYINDEX);
    if (vcObjectDataEntry* e = FindObjectDataEntry(*head, name)) {
        ReleaseRef(L, VM_REGISTRYINDEX, e->ref);
        e->ref = ref;
        return 0;
    }
    vcObjectDataEntry* e = AllocEntry(name, ref);
    if (!e) {
        // No node took over the new reference, so it is given back here; otherwise the registry
        // would keep the value alive.
        ReleaseRef(L, VM_REGISTRYINDEX, ref);
        return ERR_MEM;
    }
    AppendEntry(head, e);
    return 0;
}

int RemoveObjectDataEntry(vcState* L, vcObjectDataEntry** head, const char* name) {
    vcObjectDataEntry* e = FindObjectDataEntry(*head, name);
    if (!e) return 0;
    // CutListAt drops the successors along with e, so they are saved first and appended again:
    // removing b from a, b, c leaves a, then a, c.
    vcObjectDataEntry* rest = NextObjectDataEntry(e);
    CutListAt(head, e);
    if (rest) AppendEntry(head, rest);
    ReleaseRef(L, VM_REGISTRYINDEX, e->ref);
    FreeHostMem(e);
    return 1;
}

vcErrorCode CopyObjectDataEntries(vcState* L, vcObjectDataEntry* source, vcObjectDataEntry** destHead) {
    // Copies are appended as they are made, so a VM error while referencing
    // leaves them owned by the destination rather than leaked.
    // The count is taken first so copying a list onto itself ends.
    size_t count = 0;
    for (vcObjectDataEntry* s = source; s; s = NextObjectDataEntry(s)) ++count;
    vcObjectDataEntry* first = nullptr;
    vcObjectDataEntry* s = source;
    for (size_t i = 0; i < count; ++i, s = NextObjectDataEntry(s)) {
        vcObjectDataEntry* e = AllocEntry(s->name, VM_NOREF);
        if (!e) {
            if (first) {
                // The copies form one run at the tail starting at first, so cutting there gives
                // the destination back as it was, even when source and destination are the same
                // list.
                CutListAt(destHead, first);
                FreeObjectDataEntries(L, first);
            }
            return ERR_MEM;
        }
        AppendEntry(destHead, e);
        if (!first) first = e;
        e->ref = DuplicateRef(L, s->ref);
    }
    return 0;
}

void FreeObjectDataEntries(vcState* L, vcObjectDataEntry* list) {
    while (list) {
        vcObjectDataEntry* next = NextObjectDataEntry(list);
        ReleaseRef(L, VM_REGISTRYINDEX, list->ref);
        FreeHostMem(list);
        list = next;
    }
}
