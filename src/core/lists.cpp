/*
 * Links and unlinks caller-owned nodes without allocating. The three header words serve as two
 * overlapping sentinel nodes sharing the null middle word, so a real node has a neighbour on both
 * sides. A list must go through NewList before any other call.
 */
#include "core/lists.h"

namespace {

vcNode* HeadNode(vcList* list) { return reinterpret_cast<vcNode*>(&list->head); }
vcNode* TailNode(vcList* list) { return reinterpret_cast<vcNode*>(&list->tail); }

void LinkAfter(vcNode* node, vcNode* after) {
    // Both neighbours are read through after->succ, so that link is overwritten last.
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

void AddHead(vcList* list, vcNode* node) { LinkAfter(node, HeadNode(list)); }

void AddTail(vcList* list, vcNode* node) { LinkAfter(node, list->tailPred); }

void Remove(vcNode* node) {
    node->pred->succ = node->succ;
    node->succ->pred = node->pred;
}

vcNode* RemHead(vcList* list) {
    vcNode* first = list->head;
    // Only the tail sentinel has a null successor, so the list is empty.
    if (!first->succ) return nullptr;
    Remove(first);
    return first;
}

void Insert(vcList* list, vcNode* node, vcNode* after) {
    if (!after) {
        AddHead(list, node);
    } else if (!after->succ) {
        AddTail(list, node);
    } else {
        LinkAfter(node, after);
    }
}

bool IsListEmpty(const vcList* list) { return list->tailPred == reinterpret_cast<const vcNode*>(&list->head); }
