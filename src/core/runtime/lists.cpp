/*
 * Links and unlinks nodes by treating the list header as two overlapping nodes, one before the
 * first entry and one after the last. NewList has to run before any other call on a list, as it
 * points these two at each other.
 */
#include "core/runtime/lists.h"

#include "core/text/encoding.h"

namespace {

vcListNode* HeadNode(vcList* list) { return reinterpret_cast<vcListNode*>(&list->head); }
vcListNode* TailNode(vcList* list) { return reinterpret_cast<vcListNode*>(&list->tail); }

void LinkAfter(vcListNode* node, vcListNode* after) {
    node->succ = after->succ;
    node->pred = after;
    after->succ->pred = node;
    after->succ = node;
}

}  // namespace

void NewList(vcList* list) {
    list->head = TailNode(list);
    list->tail = nullptr;
    list->tailPred = HeadNode(list);
}

void AddHead(vcList* list, vcListNode* node) { LinkAfter(node, HeadNode(list)); }

void AddTail(vcList* list, vcListNode* node) { LinkAfter(node, list->tailPred); }

void Remove(vcListNode* node) {
    // Both neighbours exist even for a sole node, as the header stands in for them. The node's own
    // links stay unchanged.
    node->pred->succ = node->succ;
    node->succ->pred = node->pred;
}

vcListNode* RemHead(vcList* list) {
    vcListNode* first = list->head;
    // In an empty list `head` is the tail node, whose succ is the header's null tail word.
    if (!first->succ) return nullptr;
    Remove(first);
    return first;
}

void Insert(vcList* list, vcListNode* node, vcListNode* after) {
    if (!after) {
        AddHead(list, node);
    } else if (!after->succ) {
        AddTail(list, node);
    } else {
        LinkAfter(node, after);
    }
}

vcStringListNode* FindStringListNode(vcStringListNode* list, const char* name) {
    for (vcStringListNode* node = list; node; node = node->next)
        if (node->name && CompareNoCase(node->name, name) == 0) return node;
    return nullptr;
}
