// Doubly linked lists with a sentinel header: the header acts as a node at
// both ends, so insertion and removal never test for an empty list.
//
// Walk a list with: for (n = list->head; n->succ; n = n->succ).
#pragma once

// The header's words are read through node pointers (the header's head word
// is the first node's predecessor, its tail word the last node's successor),
// so nodes may alias the header.
struct __attribute__((may_alias)) vcNode {
    vcNode* succ;
    vcNode* pred;
};

// {head, tail (always null), tail predecessor}.
struct __attribute__((may_alias)) vcList {
    vcNode* head;
    vcNode* tail;
    vcNode* tailPred;
};

// Makes the list empty.
void NewList(vcList* list);
void AddHead(vcList* list, vcNode* node);
void AddTail(vcList* list, vcNode* node);
// Unlinks the node from whatever list holds it.
void Remove(vcNode* node);
// Unlinks and returns the first node; null when the list is empty.
vcNode* RemHead(vcList* list);
// Inserts after `after`; null inserts at the head; the header's tail word
// (a node without successor) appends.
void Insert(vcList* list, vcNode* node, vcNode* after);
// True when the list holds no node.
bool IsListEmpty(const vcList* list);

